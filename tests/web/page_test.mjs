// SPDX-License-Identifier: GPL-3.0-or-later
// The page in headless Chromium, driven through its remote-debugging protocol:
//   layout       at the browser windows of 1280 x 800 and 1366 x 768 screens, every control and
//                the whole 4:3 picture lie inside the viewport, before and after the demo starts;
//                before, the picture shows what the page is and the two ways to start
//   demo         index.html?demo plays the demo: after the intro the canvas shows the island's
//                colours, those that cover the tool's headless render of the same local time
//   screenshot   S takes the screenshot (two PNG downloads), F12 (the browser's) does not
//   settings     the settings file's keys in local storage carry the program's prefix; values
//                under the bare keys of earlier pages are moved there once
//   links        the licence, the source archive and the icon the page links to are served
//   placeholder  a real TOBELUND.SCR and RESOURCE.MAP with a 1,023-byte RESOURCE.001, chosen in
//                the file input, give the console program's error text on the page
//   on demand    scene= outside the catalog is said on the page; at= and scene= play
//   audio        after a click the page's audio runs; silence closes the device and suspends
//                the context, and the next sound resumes it without another click
// Usage: node --experimental-websocket page_test.mjs DEBUG_PORT PAGE_URL FIXTURES [SHOT_DIR]
// FIXTURES holds placeholder/ (the three files) and island.png (the tool's render of the demo
// after the intro at this local time). SHOT_DIR gets web-page-WxH.png of each viewport: the
// first before the start, the second playing the demo. The waits are hang guards only: each
// ends as soon as its condition holds.
import {readFileSync, writeFileSync} from 'node:fs';
import {inflateSync} from 'node:zlib';

const [debugPort, pageUrl, fixtures, shotDir] = process.argv.slice(2);
const kGuardMs = 180000;
const kViewports = [[1280, 680], [1366, 650]];
const kPrefix = 'open-tobelund.';

let failures = 0;
function check(name, ok, detail) {
  console.log(`${ok ? 'PASS' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
  if (!ok) failures++;
}

// The colours of an 8-bit PNG (grey, RGB, indexed or RGBA; not interlaced), each with its count.
function pngColours(bytes) {
  let at = 8;
  let width = 0, height = 0, type = 0;
  let palette = null;
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const kind = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      type = data[9];
      if (data[8] !== 8 || data[12] !== 0) throw new Error('unsupported PNG');
    } else if (kind === 'PLTE') {
      palette = data;
    } else if (kind === 'IDAT') {
      idat.push(data);
    }
    at += 12 + length;
  }
  const channels = {0: 1, 2: 3, 3: 1, 6: 4}[type];
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c)
          ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      rows[y * stride + x] = (v + [0, a, b, (a + b) >> 1, paeth][filter]) & 0xFF;
    }
  }
  const counts = new Map();
  for (let i = 0; i < width * height; ++i) {
    const o = i * channels;
    let rgb;
    if (type === 3) {
      rgb = palette.readUIntBE(rows[o] * 3, 3);
    } else if (type === 0) {
      rgb = rows[o] * 0x10101;
    } else {
      rgb = (rows[o] << 16) | (rows[o + 1] << 8) | rows[o + 2];
    }
    counts.set(rgb, (counts.get(rgb) || 0) + 1);
  }
  return {counts, pixels: width * height};
}

// The island's colours: those that cover at least 1% of the render (the sea, the sand, the sky
// and the palm, whatever the scene of the moment draws on them).
function islandColours() {
  const {counts, pixels} = pngColours(readFileSync(`${fixtures}/island.png`));
  return Array.from(counts).filter(([, n]) => n >= pixels / 100).map(([rgb]) => rgb);
}

async function connect() {
  const targets = await (await fetch(`http://127.0.0.1:${debugPort}/json/list`)).json();
  const page = targets.find((t) => t.type === 'page');
  const socket = new WebSocket(page.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => {
    socket.onopen = resolve;
    socket.onerror = reject;
  });
  let next = 1;
  const waiting = new Map();
  socket.onmessage = (message) => {
    const reply = JSON.parse(message.data);
    if (reply.id && waiting.has(reply.id)) {
      const {resolve, reject} = waiting.get(reply.id);
      waiting.delete(reply.id);
      if (reply.error) reject(new Error(JSON.stringify(reply.error)));
      else resolve(reply.result);
    }
  };
  const send = (method, params = {}) =>
    new Promise((resolve, reject) => {
      const id = next++;
      waiting.set(id, {resolve, reject});
      socket.send(JSON.stringify({id, method, params}));
    });
  return {send, close: () => socket.close()};
}

async function evaluate(cdp, expression) {
  const result = await cdp.send('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
  if (result.exceptionDetails) throw new Error(JSON.stringify(result.exceptionDetails));
  return result.result.value;
}

// Polls until `probe` gives a value `done` accepts, or the guard runs out; the last value.
async function until(probe, done) {
  const end = Date.now() + kGuardMs;
  let value;
  for (;;) {
    value = await probe();
    if (done(value) || Date.now() > end) return value;
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

// The canvas's colours, and a checksum of its pixels.
const canvasState = `(() => {
  const c = document.getElementById('show');
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const seen = new Set();
  let sum = 0;
  for (let i = 0; i < data.length; i += 4) {
    const rgb = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    seen.add(rgb);
    sum = (sum * 31 + rgb) >>> 0;
  }
  return {colours: Array.from(seen), sum};
})()`;

// Loads the page and waits until its program is ready (or already playing).
async function open(cdp, url) {
  // The page left behind is marked, so that loading the same address again is told from it.
  await evaluate(cdp, `window.otLeft = true`).catch(() => {});
  await cdp.send('Page.navigate', {url});
  const probe = `window.otLeft === undefined && location.href === ${JSON.stringify(url)} &&
                 document.readyState === 'complete' &&
                 document.getElementById('status').textContent !== 'Loading…'`;
  await until(() => evaluate(cdp, probe).catch(() => false), (ready) => ready === true);
}

async function setViewport(cdp, [width, height]) {
  await cdp.send('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: 1, mobile: false});
}

async function saveShot(cdp, [width, height]) {
  if (!shotDir) return;
  const shot = await cdp.send('Page.captureScreenshot', {format: 'png'});
  writeFileSync(`${shotDir}/web-page-${width}x${height}.png`, Buffer.from(shot.data, 'base64'));
}

const pageState = `document.getElementById('status').textContent`;

// What lies outside the viewport (controls, links, the picture), whether the page scrolls, and
// the picture's box.
const layoutState = `(() => {
  const [w, h] = [innerWidth, innerHeight];
  const outside = [];
  for (const e of document.querySelectorAll('button, a[href], label, input, select, #stage, #show')) {
    const r = e.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;  // not shown
    if (r.left < -0.5 || r.top < -0.5 || r.right > w + 0.5 || r.bottom > h + 0.5) {
      outside.push(e.tagName + (e.id ? '#' + e.id : '') + ' "' + e.textContent.trim().slice(0, 24) + '" ' +
                   [r.left, r.top, r.right, r.bottom].map(Math.round).join(','));
    }
  }
  const root = document.scrollingElement;
  const stage = document.getElementById('stage').getBoundingClientRect();
  return {outside, scrolls: root.scrollWidth > w || root.scrollHeight > h,
          stage: [stage.width, stage.height], viewport: [w, h]};
})()`;

function checkLayout(name, state) {
  const [w, h] = state.viewport;
  const [sw, sh] = state.stage;
  check(`${name}: every control and the picture inside the viewport`, state.outside.length === 0,
        state.outside.join('; '));
  check(`${name}: the page does not scroll`, !state.scrolls);
  // The window's height is what limits a 4:3 picture beside the controls at these sizes.
  check(`${name}: the picture is 4:3 and nearly as high as the window`,
        Math.abs(sw / sh - 4 / 3) < 0.01 && sh >= 0.9 * h, `${sw} x ${sh} in ${w} x ${h}`);
}

// The intro over the picture: what the page is and both ways to start, visible and on top.
const introState = `(() => {
  const intro = document.getElementById('intro');
  const stage = document.getElementById('stage').getBoundingClientRect();
  const r = intro.getBoundingClientRect();
  const onTop = (e) => {
    const b = e.getBoundingClientRect();
    return e.contains(document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2));
  };
  const ways = Array.from(intro.querySelectorAll('.choose, button.demo'));
  return {hidden: intro.hidden || r.height === 0, text: intro.innerText,
          inside: r.left >= stage.left && r.top >= stage.top && r.right <= stage.right && r.bottom <= stage.bottom,
          ways: ways.map((e) => e.textContent.trim()), waysOnTop: ways.length > 0 && ways.every(onTop)};
})()`;

async function layoutFits(cdp, viewport) {
  const name = `layout ${viewport.join('x')}`;
  await setViewport(cdp, viewport);
  await open(cdp, pageUrl);
  checkLayout(`${name} before the start`, await evaluate(cdp, layoutState));
  const intro = await evaluate(cdp, introState);
  check(`${name}: the intro is shown in the picture`, !intro.hidden && intro.inside,
        JSON.stringify(intro.text.slice(0, 60)));
  check(`${name}: the intro says what the page is and both ways to start`,
        /1992 Windows screensaver/.test(intro.text) && /TOBELUND\.SCR/.test(intro.text) &&
            intro.ways.join('|') === 'Choose the three files…|Play the demo' && intro.waysOnTop,
        intro.ways.join('|'));
  if (viewport === kViewports[0]) await saveShot(cdp, viewport);

  await evaluate(cdp, `document.querySelector('#intro button.demo').click()`);
  await until(() => evaluate(cdp, pageState), (s) => s === 'Playing the demo.');
  // The program sizes the canvas's pixels to its box once it runs.
  const sized = await until(
      () => evaluate(cdp, `(() => { const c = document.getElementById('show');
                                    return c.width === Math.round(c.clientWidth) && c.height === Math.round(c.clientHeight); })()`),
      (ok) => ok === true);
  check(`${name}: the canvas's pixels follow its box`, sized === true);
  checkLayout(`${name} playing`, await evaluate(cdp, layoutState));
  check(`${name}: the intro is gone while the show plays`, (await evaluate(cdp, introState)).hidden);
}

async function demoPlays(cdp, viewport) {
  const island = islandColours();
  await setViewport(cdp, viewport);
  await open(cdp, pageUrl + '?demo');
  const missing = (state) => island.filter((c) => !state.colours.includes(c));
  const first = await until(() => evaluate(cdp, canvasState), (state) => missing(state).length === 0);
  const status = await evaluate(cdp, pageState);
  check('demo: the page plays the demo', status === 'Playing the demo.', status);
  check('demo: the island is shown', missing(first).length === 0,
        `${island.length - missing(first).length} of its ${island.length} colours`);
  // The picture moves on (the waves, the clouds, the character): the show runs, it is not a still.
  const later = await until(() => evaluate(cdp, canvasState), (state) => state.sum !== first.sum);
  check('demo: the picture moves on', later.sum !== first.sum);
  const errorShown = await evaluate(cdp, `!document.getElementById('error').hidden`);
  check('demo: no error on the page', !errorShown);
  await saveShot(cdp, viewport);
}

// S takes a screenshot, F12 none. F12 is pressed first: had it taken one, its two files would
// be offered before those of S.
async function screenshotKey(cdp) {
  await evaluate(cdp, `window.offered = []; Module.otDownload = (name) => window.offered.push(name)`);
  const press = async (key, code, keyCode) => {
    for (const type of ['keyDown', 'keyUp']) {
      await cdp.send('Input.dispatchKeyEvent', {type, key, code, windowsVirtualKeyCode: keyCode,
                                                text: type === 'keyDown' && key.length === 1 ? key : undefined});
    }
  };
  await press('F12', 'F12', 123);
  await press('s', 'KeyS', 83);
  const offered = await until(() => evaluate(cdp, `window.offered`), (names) => names.length >= 2);
  check('screenshot: S offers the two PNG files and F12 nothing',
        offered.length === 2 && offered.every((n) => n.endsWith('.png')), offered.join(', '));
  const label = await evaluate(cdp, `document.getElementById('screenshot').textContent`);
  check('screenshot: the button names its key', label === 'Screenshot (S)', label);
}

const stored = (key) => `localStorage.getItem(${JSON.stringify(key)})`;

// The settings file's keys under the prefix, written by the program's settings code; bare keys
// of an earlier page are moved there once, an unrelated key of the site is left alone.
async function settingsKept(cdp) {
  const cases = [
    // bare key, its value, the prefixed value already kept (or null), the value it ends with
    ['Clouds', '0', null, '0'],
    ['Waves', '0', '1', '1'],
  ];
  await open(cdp, pageUrl);
  await evaluate(cdp, `localStorage.clear(); localStorage.setItem('Unrelated', 'x');` +
                      cases.map(([key, old, kept]) => `localStorage.setItem('${key}', '${old}');` +
                                (kept === null ? '' : `localStorage.setItem('${kPrefix}${key}', '${kept}');`)).join(''));
  await open(cdp, pageUrl + '?demo');
  for (const [key, old, kept, want] of cases) {
    const [bare, prefixed] = await evaluate(cdp, `[${stored(key)}, ${stored(kPrefix + key)}]`);
    check(`settings: bare ${key}=${old} (kept ${kept}) is moved once`, bare === null && prefixed === want,
          `${key}=${bare}, ${kPrefix}${key}=${prefixed}`);
  }
  const cloudsBox = await evaluate(cdp, `document.querySelector('#switches input[data-bit="1"]').checked`);
  check('settings: the carried-over Clouds=0 is the box shown', cloudsBox === false);
  check('settings: an unrelated key stays', (await evaluate(cdp, stored('Unrelated'))) === 'x');

  const start = await until(() => evaluate(cdp, stored(kPrefix + 'StartTime')), (v) => v !== null);
  check(`settings: local storage holds ${kPrefix}StartTime and no bare key`,
        /^[0-9]+$/.test(start ?? '') && (await evaluate(cdp, stored('StartTime'))) === null, start);
  const before = await evaluate(cdp, stored(kPrefix + 'Dedither'));
  await evaluate(cdp, `document.querySelector('#switches input[data-bit="4"]').click()`);
  const want = before === '1' ? '0' : '1';
  const after = await until(() => evaluate(cdp, stored(kPrefix + 'Dedither')), (v) => v === want);
  check(`settings: the Dedither box is kept as ${kPrefix}Dedither`, after === want, `${before} -> ${after}`);
  await evaluate(cdp, `localStorage.clear()`);
}

// The licence, the source archive and the icon are served beside the page, the archive named
// with the version the page shows.
async function linksServed(cdp) {
  await open(cdp, pageUrl);
  const links = await evaluate(cdp, `(async () => {
    const head = async (url, n) => {
      const r = await fetch(url);
      const bytes = r.ok ? new Uint8Array(await r.arrayBuffer()) : new Uint8Array();
      return {ok: r.ok, size: bytes.length, head: Array.from(bytes.slice(0, n))};
    };
    const version = document.querySelector('h1 .version').textContent;
    const source = document.getElementById('source').getAttribute('href');
    return {version, source,
            licence: await head(document.getElementById('licence').href, 200),
            archive: await head(source, 2),
            icons: await Promise.all(Array.from(document.querySelectorAll('link[rel=icon]'),
                                                async (l) => ({sizes: l.sizes.value, ...(await head(l.href, 24))})))};
  })()`);
  const text = (bytes) => String.fromCharCode(...bytes);
  check('links: the licence is served', links.licence.ok && /GNU GENERAL PUBLIC LICENSE/.test(text(links.licence.head)));
  check('links: the source archive is served, named with the version',
        /^[0-9]+\.[0-9]+\.[0-9]+$/.test(links.version) &&
            links.source === `open-tobelund-${links.version}-source.tar.gz` && links.archive.ok &&
            links.archive.head[0] === 0x1f && links.archive.head[1] === 0x8b,
        `${links.version} ${links.source}`);
  // PNGs of the sizes the page states (the width in the header).
  const iconSizes = links.icons.map((i) => {
    const png = Buffer.from(i.head);
    return i.ok && png.length === 24 && png.toString('latin1', 1, 4) === 'PNG' ? `${png.readUInt32BE(16)}x${png.readUInt32BE(20)}` : 'none';
  });
  check('links: the icons are served at their sizes',
        iconSizes.length > 0 && iconSizes.join() === links.icons.map((i) => i.sizes).join(), iconSizes.join());
}

async function placeholderShown(cdp) {
  await open(cdp, pageUrl);
  const {root} = await cdp.send('DOM.getDocument');
  const {nodeId} = await cdp.send('DOM.querySelector', {nodeId: root.nodeId, selector: '#choose'});
  const dir = `${fixtures}/placeholder`;
  await cdp.send('DOM.setFileInputFiles',
                 {nodeId, files: ['tobelund.scr', 'Resource.Map', 'RESOURCE.001'].map((n) => `${dir}/${n}`)});
  const expected =
      'invalid screensaver data: RESOURCE.001 is the installer placeholder; install the screensaver first';
  const text = await until(
      () => evaluate(cdp, `(() => { const e = document.getElementById('error');
                                    return e.hidden ? '' : e.textContent; })()`),
      (t) => t !== '');
  check('placeholder: the error text is on the page', text === expected, JSON.stringify(text));
}

// The show on demand from the address: a scene the catalog lacks is said on the page, and a
// moment plays.
async function onDemand(cdp) {
  await open(cdp, pageUrl + '?demo&scene=99');
  const errorText = () => evaluate(cdp, `(() => { const e = document.getElementById('error');
                                                  return e.hidden ? '' : e.textContent; })()`);
  const text = await until(errorText, (t) => t !== '');
  check('on demand: scene=99 names the catalog\'s range',
        /^scene= takes a catalog entry from 1 to \d+, not 99$/.test(text), JSON.stringify(text));
  await open(cdp, pageUrl + '?demo&at=2026-12-24T10:00&scene=1');
  const state = await until(() => evaluate(cdp, pageState), (s) => s === 'Playing the demo.');
  check('on demand: at= and scene= play', state === 'Playing the demo.', state);
}

// The page's audio context and whether a device is open on it.
const audioState = `(() => {
  const kept = Module.otAudioContext;
  return {open: !!Module.otAudio, state: kept ? kept.context.state : 'none'};
})()`;

async function audioSleeps(cdp) {
  await open(cdp, pageUrl + '?demo');
  for (const type of ['mousePressed', 'mouseReleased']) {
    await cdp.send('Input.dispatchMouseEvent', {type, x: 2, y: 2, button: 'left', clickCount: 1});
  }
  const playing = (s) => s.open && s.state === 'running';
  const started = await until(() => evaluate(cdp, audioState), playing);
  check('audio: after a click the audio runs', playing(started), JSON.stringify(started));
  const slept = await until(() => evaluate(cdp, audioState), (s) => !s.open && s.state === 'suspended');
  check('audio: silence closes the device and suspends the context',
        !slept.open && slept.state === 'suspended', JSON.stringify(slept));
  const woke = await until(() => evaluate(cdp, audioState), playing);
  check('audio: the next sound runs the context again', playing(woke), JSON.stringify(woke));
}

const cdp = await connect();
await cdp.send('Page.enable');
await cdp.send('Runtime.enable');
try {
  for (const viewport of kViewports) await layoutFits(cdp, viewport);
  await demoPlays(cdp, kViewports[1]);
  await screenshotKey(cdp);
  await settingsKept(cdp);
  await linksServed(cdp);
  await placeholderShown(cdp);
  await onDemand(cdp);
  await audioSleeps(cdp);
} catch (e) {
  check('the page test ran', false, e.message);
}
cdp.close();
process.exit(failures ? 1 : 0);
