// SPDX-License-Identifier: GPL-3.0-or-later
// The browser's side of the web backend: the canvas, Web Audio, downloads and the page's
// notices. The page's script sets Module.canvas and the Module.ot* hooks.
mergeInto(LibraryManager.library, {
  web_canvas_width: function () {
    const c = Module.canvas;
    return c ? Math.max(1, Math.round(c.clientWidth * (window.devicePixelRatio || 1))) : 0;
  },
  web_canvas_height: function () {
    const c = Module.canvas;
    return c ? Math.max(1, Math.round(c.clientHeight * (window.devicePixelRatio || 1))) : 0;
  },
  web_screen_size: function (size) {
    const ratio = window.devicePixelRatio || 1;
    HEAP32[size >> 2] = Math.round(screen.width * ratio);
    HEAP32[(size >> 2) + 1] = Math.round(screen.height * ratio);
  },
  web_canvas_resize: function (width, height) {
    const c = Module.canvas;
    if (!c) return;
    c.width = width;
    c.height = height;
  },
  // `rgba`: the whole picture, width x height pixels of red, green, blue, alpha; the rectangle
  // given is put on the canvas.
  web_canvas_put: function (rgba, width, height, x, y, w, h) {
    const c = Module.canvas;
    if (!c || c.width !== width || c.height !== height) return;
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    c.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0, x, y, w, h);
  },
  web_cursor_visible: function (visible) {
    if (Module.canvas) Module.canvas.style.cursor = visible ? '' : 'none';
  },
  web_show_error: function (text) {
    const message = UTF8ToString(text);
    if (Module.otShowError) {
      Module.otShowError(message);
    } else {
      console.error(message);
    }
  },
  web_offer_download: function (path) {
    const name = UTF8ToString(path);
    const bytes = FS.readFile(name);
    FS.unlink(name);
    if (Module.otDownload) Module.otDownload(name.substring(name.lastIndexOf('/') + 1), bytes);
  },
  web_file_replaced: function (path) {
    if (Module.otFileReplaced) Module.otFileReplaced(UTF8ToString(path));
  },

  // Opens the node on the page's audio context; the sample rate, or 0 when the browser has no
  // Web Audio. Until the context runs (after the user's first click or key), the samples due are
  // taken on a timer and dropped. The context outlives a closed device: a device closed for
  // silence only suspends it, and one opened again resumes it without waiting for another click.
  web_audio_open: function (blockFrames) {
    let kept = Module.otAudioContext;
    if (!kept) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return 0;
      try {
        kept = {context: new Context(), started: false};
      } catch (e) {
        return 0;
      }
      const start = () => {
        kept.started = true;
        if (kept.context.state !== 'closed' && Module.otAudio) kept.context.resume();
      };
      for (const kind of ['pointerdown', 'keydown', 'touchend']) {
        document.addEventListener(kind, start, {once: true, capture: true});
      }
      Module.otAudioContext = kept;
    }
    const context = kept.context;
    const pull = (frames) => {
      const at = Module['_ot_web_audio_fill'](frames);
      return at ? new Float32Array(HEAPF32.buffer, at, frames * 2) : null;
    };
    const node = context.createScriptProcessor(blockFrames, 0, 2);
    node.onaudioprocess = (event) => {
      const out = event.outputBuffer;
      const left = out.getChannelData(0);
      const right = out.getChannelData(1);
      const samples = pull(out.length);
      for (let i = 0; i < out.length; ++i) {
        left[i] = samples ? samples[2 * i] : 0;
        right[i] = samples ? samples[2 * i + 1] : 0;
      }
    };
    node.connect(context.destination);
    // A context started before is resuming: the first samples wait for it rather than dropped.
    if (kept.started && context.state !== 'closed') context.resume();
    let last = performance.now();
    let owed = 0;
    const idle = setInterval(() => {
      const now = performance.now();
      if (context.state === 'running' || kept.started) {
        owed = 0;
      } else {
        owed += ((now - last) * context.sampleRate) / 1000;
        for (; owed >= blockFrames; owed -= blockFrames) pull(blockFrames);
      }
      last = now;
    }, 50);
    Module.otAudio = {context: context, node: node, idle: idle};
    return context.sampleRate | 0;
  },
  web_audio_close: function () {
    const audio = Module.otAudio;
    if (!audio) return;
    clearInterval(audio.idle);
    audio.node.onaudioprocess = null;
    audio.node.disconnect();
    if (audio.context.state !== 'closed') audio.context.suspend();
    Module.otAudio = null;
  },
});
