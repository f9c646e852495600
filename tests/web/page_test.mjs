// The page in headless Chromium, driven through its remote-debugging protocol:
//   demo         index.html?demo plays the demo: after the intro the canvas shows the island's
//                colours, those that cover the tool's headless render of the same local time
//   placeholder  a real TOBELUND.SCR and RESOURCE.MAP with a 1,023-byte RESOURCE.001, chosen in
//                the file input, give the console program's error text on the page
// Usage: node --experimental-websocket page_test.mjs DEBUG_PORT PAGE_URL FIXTURES [SHOT.png]
// FIXTURES holds placeholder/ (the three files) and island.png (the tool's render of the demo
// after the intro at this local time). The waits are hang guards only: each ends as soon as its
// condition holds.
import {readFileSync, writeFileSync} from 'node:fs';
import {inflateSync} from 'node:zlib';

const [debugPort, pageUrl, fixtures, shotPath] = process.argv.slice(2);
const kGuardMs = 180000;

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
  await cdp.send('Page.navigate', {url});
  const probe = `location.href === ${JSON.stringify(url)} && document.readyState === 'complete' &&
                 document.getElementById('status').textContent !== 'Loading…'`;
  await until(() => evaluate(cdp, probe).catch(() => false), (ready) => ready === true);
}

async function demoPlays(cdp) {
  const island = islandColours();
  await open(cdp, pageUrl + '?demo');
  const missing = (state) => island.filter((c) => !state.colours.includes(c));
  const first = await until(() => evaluate(cdp, canvasState), (state) => missing(state).length === 0);
  const status = await evaluate(cdp, `document.getElementById('status').textContent`);
  check('demo: the page plays the demo', status === 'Playing the demo.', status);
  check('demo: the island is shown', missing(first).length === 0,
        `${island.length - missing(first).length} of its ${island.length} colours`);
  // The picture moves on (the waves, the clouds, the character): the show runs, it is not a still.
  const later = await until(() => evaluate(cdp, canvasState), (state) => state.sum !== first.sum);
  check('demo: the picture moves on', later.sum !== first.sum);
  const errorShown = await evaluate(cdp, `!document.getElementById('error').hidden`);
  check('demo: no error on the page', !errorShown);
  if (shotPath) {
    const shot = await cdp.send('Page.captureScreenshot', {format: 'png'});
    writeFileSync(shotPath, Buffer.from(shot.data, 'base64'));
  }
}

// The settings file's keys are local storage's keys, written by the program's settings code.
async function settingsKept(cdp) {
  const start = await until(() => evaluate(cdp, `localStorage.getItem('StartTime')`), (v) => v !== null);
  check('settings: local storage holds StartTime', /^[0-9]+$/.test(start ?? ''), start);
  const before = await evaluate(cdp, `localStorage.getItem('Dedither')`);
  await evaluate(cdp, `document.querySelector('#switches input[data-bit="4"]').click()`);
  const want = before === '1' ? '0' : '1';
  const after = await until(() => evaluate(cdp, `localStorage.getItem('Dedither')`), (v) => v === want);
  check('settings: the Dedither box is kept as Dedither', after === want, `${before} -> ${after}`);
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

const cdp = await connect();
await cdp.send('Page.enable');
await cdp.send('Runtime.enable');
try {
  await demoPlays(cdp);
  await settingsKept(cdp);
  await placeholderShown(cdp);
} catch (e) {
  check('the page test ran', false, e.message);
}
cdp.close();
process.exit(failures ? 1 : 0);
