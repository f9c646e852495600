// The page in headless Chromium, driven through its remote-debugging protocol:
//   demo         index.html?demo plays the demo: after the intro the canvas shows the island's
//                colours, those that cover the tool's headless render of the same local time
//   placeholder  a real TOBELUND.SCR and RESOURCE.MAP with a 1,023-byte RESOURCE.001, chosen in
//                the file input, give the console program's error text on the page
// Usage: node --experimental-websocket page_test.mjs DEBUG_PORT PAGE_URL FIXTURES [SHOT.png]
// FIXTURES holds demo/ (make-demo), placeholder/ (the three files) and island.json (the colours
// that must be there). The waits are hang guards only: each ends as soon as its condition holds.
import {readFileSync, writeFileSync} from 'node:fs';

const [debugPort, pageUrl, fixtures, shotPath] = process.argv.slice(2);
const kGuardMs = 180000;

let failures = 0;
function check(name, ok, detail) {
  console.log(`${ok ? 'PASS' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
  if (!ok) failures++;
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

const canvasColours = `(() => {
  const c = document.getElementById('show');
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const seen = new Set();
  for (let i = 0; i < data.length; i += 4) seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
  return Array.from(seen);
})()`;

async function open(cdp, url) {
  await cdp.send('Page.navigate', {url});
  await until(() => evaluate(cdp, `document.getElementById('status').textContent`),
              (text) => text !== 'Loading…');
}

async function demoPlays(cdp) {
  const island = JSON.parse(readFileSync(`${fixtures}/island.json`, 'utf8'));
  await open(cdp, pageUrl + '?demo');
  const missing = (colours) => island.filter((c) => !colours.includes(c));
  const colours = await until(() => evaluate(cdp, canvasColours), (c) => missing(c).length === 0);
  const status = await evaluate(cdp, `document.getElementById('status').textContent`);
  check('demo: the page plays the demo', status === 'Playing the demo.', status);
  check('demo: the island is shown', missing(colours).length === 0,
        `missing ${missing(colours).map((c) => c.toString(16)).join(', ')} of ${island.length}`);
  const errorShown = await evaluate(cdp, `!document.getElementById('error').hidden`);
  check('demo: no error on the page', !errorShown);
  if (shotPath) {
    const shot = await cdp.send('Page.captureScreenshot', {format: 'png'});
    writeFileSync(shotPath, Buffer.from(shot.data, 'base64'));
  }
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
  await placeholderShown(cdp);
} catch (e) {
  check('the page test ran', false, e.message);
}
cdp.close();
process.exit(failures ? 1 : 0);
