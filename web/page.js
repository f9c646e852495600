// SPDX-License-Identifier: GPL-3.0-or-later
// The page around the show: it puts the chosen files (or the demo) in the program's folder,
// keeps the settings file in local storage, and hands the page's events to the running show.
'use strict';

const kDataDirectory = '/data';
const kSettingsPath = kDataDirectory + '/TOBELUND.INI';
const kSettingsSection = '[ScreenSaver.Driftrevel]';
const kDataFiles = ['TOBELUND.SCR', 'RESOURCE.MAP', 'RESOURCE.001'];
// Local storage is shared by every page of the site: our keys carry the program's name.
const kStoragePrefix = 'open-tobelund.';

const element = (id) => document.getElementById(id);
const errorBox = element('error');
const statusLine = element('status');
// The settings' check boxes, made by makeSwitchBoxes from the program's table.
let switchBoxes = [];
const intro = element('intro');
const screenshotButton = element('screenshot');

function log(text) {
  const pre = element('log');
  pre.textContent += text + '\n';
  pre.scrollTop = pre.scrollHeight;
}

function showError(text) {
  errorBox.textContent = text;
  errorBox.hidden = false;
  intro.hidden = false;
}

var Module = {
  canvas: element('show'),
  print: log,
  printErr: log,
  otShowError: showError,
  // What the program writes for the user (the screenshots) arrives as a download.
  otDownload(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], {type: 'image/png'}));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  },
  // Local storage keeps each of the settings file's keys under the prefixed key
  // ("open-tobelund.Background", ..., "open-tobelund.StartTime"), with its value as the file
  // holds it.
  otFileReplaced(path) {
    if (path !== kSettingsPath) return;
    try {
      for (const line of Module.FS.readFile(path, {encoding: 'utf8'}).split(/\r?\n/)) {
        const equals = line.indexOf('=');
        if (equals > 0) {
          localStorage.setItem(kStoragePrefix + line.slice(0, equals).trim(), line.slice(equals + 1).trim());
        }
      }
    } catch (e) {
      log('warning: cannot keep the settings in local storage: ' + e.message);
    }
  },
  onRuntimeInitialized: ready,
};

// The settings file made again from local storage, for the program's own reader: it takes the
// keys it knows, checks their ranges and ignores everything else.
function restoreSettings() {
  const FS = Module.FS;
  let text = null;
  try {
    const lines = [kSettingsSection];
    for (let i = 0; i < localStorage.length; ++i) {
      const stored = localStorage.key(i);
      if (!stored.startsWith(kStoragePrefix)) continue;
      const key = stored.slice(kStoragePrefix.length);
      const value = localStorage.getItem(stored);
      if (/^[A-Za-z]+$/.test(key) && !/[\r\n]/.test(value)) lines.push(key + '=' + value);
    }
    text = lines.length > 1 ? lines.join('\n') + '\n' : null;
  } catch (e) {
    text = null;
  }
  try {
    FS.unlink(kSettingsPath);
  } catch (e) {}
  if (text !== null) FS.writeFile(kSettingsPath, text);
}

// Earlier pages kept the settings under the file's bare keys ("Background", ...). Those of the
// settings file are moved under the prefix once; a value already kept there wins.
function carryOverOldKeys() {
  try {
    for (const key of Module.UTF8ToString(Module._ot_web_settings_keys()).split('\n')) {
      const old = key ? localStorage.getItem(key) : null;
      if (old === null) continue;
      if (localStorage.getItem(kStoragePrefix + key) === null) localStorage.setItem(kStoragePrefix + key, old);
      localStorage.removeItem(key);
    }
  } catch (e) {
    log('warning: cannot carry the old settings over: ' + e.message);
  }
}

// Empties the program's folder but for the settings file.
function clearDataFiles() {
  const FS = Module.FS;
  for (const name of FS.readdir(kDataDirectory)) {
    const path = kDataDirectory + '/' + name;
    if (name === '.' || name === '..' || path === kSettingsPath) continue;
    FS.unlink(path);
  }
}

let running = null;  // the promise of the run in progress
let lastPrepare = null;

async function stop() {
  if (!running) return;
  Module._ot_web_close();
  await running;
}

// Ends the run in progress, prepares the folder and plays it.
async function play(prepare, what) {
  await stop();
  errorBox.hidden = true;
  restoreSettings();
  if (!(await prepare())) return;
  lastPrepare = {prepare, what};
  statusLine.textContent = 'Playing ' + what + '.';
  intro.hidden = true;
  screenshotButton.disabled = false;
  // at= and scene= in the address: a chosen moment, or one scene again and again.
  const address = new URLSearchParams(location.search);
  const scene = address.has('scene') ? Number.parseInt(address.get('scene'), 10) : 0;
  running = Module.ccall('ot_web_play', 'number', ['string', 'number'],
                         [address.get('at') || '', Number.isFinite(scene) ? scene : -1],
                         {async: true});
  const result = await running;
  running = null;
  screenshotButton.disabled = true;
  statusLine.textContent = result === 0 ? 'Stopped.' : 'Not playing.';
  // The data could not be loaded: the error shows over the picture, with the ways to start.
  if (result !== 0) intro.hidden = false;
}

async function prepareDemo() {
  clearDataFiles();
  if (Module._ot_web_write_demo() !== 0) {
    showError('cannot write the demo data set');
    return false;
  }
  return true;
}

function filesPreparer(files) {
  // Read now: a later restart (a switch changed) writes the same bytes again.
  const reads = Promise.all(
      Array.from(files).map(async (file) => [file.name, new Uint8Array(await file.arrayBuffer())]));
  return async () => {
    const chosen = await reads;
    clearDataFiles();
    for (const [name, bytes] of chosen) {
      if (!kDataFiles.includes(name.toUpperCase())) {
        log('ignored ' + name + ': not one of ' + kDataFiles.join(', '));
        continue;
      }
      Module.FS.writeFile(kDataDirectory + '/' + name, bytes);
    }
    return true;
  };
}

function switchBits() {
  return switchBoxes.reduce((bits, box) => bits | (box.checked ? 1 << Number(box.dataset.bit) : 0), 0);
}

// A box for each of the program's switches, its bit the row's number.
function makeSwitchBoxes() {
  const fieldset = element('switches');
  const rows = Module.UTF8ToString(Module._ot_web_switch_rows()).split('\n').filter((row) => row);
  switchBoxes = rows.map((row, bit) => {
    const [label, note] = row.split('\t');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.dataset.bit = String(bit);
    const line = document.createElement('label');
    line.append(box, ' ' + label);
    if (note) {
      const small = document.createElement('small');
      small.textContent = note;
      line.append(small);
    }
    fieldset.append(line);
    return box;
  });
}

function showSwitches() {
  restoreSettings();
  const bits = Module._ot_web_switches();
  for (const box of switchBoxes) box.checked = (bits >> Number(box.dataset.bit)) & 1;
}

async function changeSwitches() {
  const again = running ? lastPrepare : null;
  await stop();
  restoreSettings();
  Module._ot_web_set_switches(switchBits());
  if (again) play(again.prepare, again.what);
}

// Keys typed into a text field are the field's, not the show's.
function typingInto(target) {
  return target instanceof HTMLElement &&
      (target.isContentEditable || target.tagName === 'TEXTAREA' || target.tagName === 'SELECT' ||
       (target.tagName === 'INPUT' && !['checkbox', 'radio', 'button', 'file'].includes(target.type)));
}

function ready() {
  try {
    Module.FS.mkdir(kDataDirectory);
  } catch (e) {}
  carryOverOldKeys();
  makeSwitchBoxes();
  showSwitches();
  statusLine.textContent = 'Not playing yet.';
  for (const button of document.querySelectorAll('button.demo')) {
    button.addEventListener('click', () => play(prepareDemo, 'the demo'));
  }
  element('choose').addEventListener('change', (event) => {
    if (event.target.files.length) play(filesPreparer(event.target.files), 'your files');
    // Choosing the same files again is a change too.
    event.target.value = '';
  });
  // Files may be dropped anywhere on the page; the picture shows where they go.
  const stage = element('stage');
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    stage.classList.add('over');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) stage.classList.remove('over');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    stage.classList.remove('over');
    if (event.dataTransfer.files.length) play(filesPreparer(event.dataTransfer.files), 'your files');
  });
  for (const box of switchBoxes) box.addEventListener('change', changeSwitches);
  screenshotButton.addEventListener('click', () => Module._ot_web_key(1));
  element('fullscreen').addEventListener('click', () => {
    if (stage.requestFullscreen) stage.requestFullscreen().catch((e) => log(e.message));
  });
  // S takes the screenshot: F12 belongs to the browser (its developer tools).
  document.addEventListener('keydown', (event) => {
    if (event.key.toLowerCase() !== 's' || event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.repeat || typingInto(event.target)) return;
    event.preventDefault();
    Module._ot_web_key(1);
  });
  document.addEventListener('fullscreenchange', () => Module._ot_web_resized());
  new ResizeObserver(() => Module._ot_web_resized()).observe(Module.canvas);
  if (new URLSearchParams(location.search).has('demo')) play(prepareDemo, 'the demo');
}
