// SPDX-License-Identifier: GPL-3.0-or-later
// Plays a page's <video> in headless Chromium through its remote-debugging protocol and prints
// the page's title once the page has set it to "ended" or "error ...". The wait is a hang guard.
// Usage: node --experimental-websocket video_play.mjs DEBUG_PORT PAGE_URL
const [debugPort, pageUrl] = process.argv.slice(2);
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
    waiting.get(reply.id)(reply.result);
    waiting.delete(reply.id);
  }
};
const send = (method, params = {}) =>
  new Promise((resolve) => {
    const id = next++;
    waiting.set(id, resolve);
    socket.send(JSON.stringify({id, method, params}));
  });
await send('Page.navigate', {url: pageUrl});
const end = Date.now() + 120000;
let title = '';
while (Date.now() < end) {
  const result = await send('Runtime.evaluate', {expression: 'document.title', returnByValue: true});
  title = result?.result?.value ?? '';
  if (title === 'ended' || title.startsWith('error')) break;
  await new Promise((resolve) => setTimeout(resolve, 200));
}
console.log(title || 'no end');
socket.close();
process.exit(0);
