// The page around the emulated PC (mapwalk.js and mapwalk.wasm): the data
// files into the PC's file system, the picture into the canvas, the keys, the
// touch pad and gamepads to the PC's keyboard, the buttons, and the text
// screen at the end. window.mapwalk tells tests and the curious how the run
// goes.
'use strict';

var Module = {
  printErr: function (line) { mapwalkPage.message(line); },
  onRuntimeInitialized: function () { mapwalkPage.start(); },
};

var mapwalkPage = (function () {
  const kDataFiles = ['gwmap.001', 'gwpic.dat'];
  const kDataDir = 'data';
  const kRawBytes = 64000 + 768;
  const keysUrl = new URLSearchParams(location.search).get('keys');
  const $ = (id) => document.getElementById(id);
  const view = $('view'), prompt = $('prompt'), end = $('end'), endText = $('endtext');
  const main = $('main'), stage = $('stage'), pad = $('pad');

  // The 320 x 200 picture as shown; the view is it enlarged.
  const frame = document.createElement('canvas');
  frame.width = 320;
  frame.height = 200;
  const frameContext = frame.getContext('2d');
  frameContext.fillRect(0, 0, 320, 200);
  const image = frameContext.createImageData(320, 200);
  const viewContext = view.getContext('2d');

  const api = (window.mapwalk = {
    status: 'loading',
    exitCode: null,
    output: '',
    shots: [],
    firstViewAt: null,  // performance.now() when the first picture that is not all black was drawn
    runMs: null,        // how long the last run took, in the page's time
    shot: function () {
      const at = Module._mapwalk_shot();
      return Module.HEAPU8.slice(at, at + kRawBytes);
    },
    // The canvas's picture: red, green, blue, alpha for each pixel.
    picture: function () { return frameContext.getImageData(0, 0, 320, 200).data; },
  });

  let keysText = '';
  let messages = [];
  let live = false;          // a run with the page's keys is on
  let restartWanted = false;
  let started = false;       // the prompt has been answered
  let screenshots = 0;
  let padRequested = null;   // null: the pad shows on touch screens only
  const held = new Set();       // codes down on the keyboard: the browser's repeats are not passed on
  const pcKeys = new Set();     // codes the PC keyboard has, as found
  const swallowed = new Set();  // hotkeys down: their release is not the PC's either
  const touches = new Map();    // pointer -> pad button it holds

  // --- the picture ---------------------------------------------------------

  // The rectangle x, y, width, height of the picture changed: only its rows'
  // spans are copied out of rgba (the whole picture, 4 bytes a pixel) and put
  // into the canvas.
  function draw(rgba, x, y, width, height) {
    const data = image.data;
    for (let row = y; row < y + height; ++row) {
      const from = (row * 320 + x) * 4;
      data.set(rgba.subarray(from, from + width * 4), from);
    }
    frameContext.putImageData(image, 0, 0, x, y, width, height);
    viewContext.drawImage(frame, 0, 0, view.width, view.height);
    if (api.firstViewAt === null) {
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] | data[i + 1] | data[i + 2]) {
          api.firstViewAt = performance.now();
          break;
        }
      }
    }
  }

  // The widths of a monospaced character per pixel of font size.
  const charWidth = (function () {
    const probe = document.createElement('pre');
    probe.style.cssText = 'position:absolute;visibility:hidden;margin:0;font-size:100px';
    probe.style.fontFamily = getComputedStyle(endText).fontFamily;
    probe.textContent = 'M'.repeat(80);
    document.body.appendChild(probe);
    const width = probe.getBoundingClientRect().width / 8000;
    probe.remove();
    return width || 0.6;
  })();

  // The picture at 4:3 (320 x 240), enlarged by the largest whole factor
  // that fits, in device pixels, centred on black. As in the window, the
  // screen is first enlarged by whole multiples on each axis with sharp
  // pixels, and only the last fraction of the height is smoothed.
  function layout() {
    const padShown = padRequested === null ? matchMedia('(pointer: coarse)').matches : padRequested;
    pad.classList.toggle('shown', padShown);
    main.classList.toggle('under', innerWidth < innerHeight);
    const dpr = devicePixelRatio || 1;
    const width = stage.clientWidth, height = stage.clientHeight;
    const k = Math.max(1, Math.floor(Math.min((width * dpr) / 320, (height * dpr) / 240)));
    const backing = [320 * k, 200 * Math.floor((240 * k) / 200)];
    if (view.width !== backing[0] || view.height !== backing[1]) {
      view.width = backing[0];
      view.height = backing[1];
    }
    viewContext.imageSmoothingEnabled = false;
    viewContext.drawImage(frame, 0, 0, view.width, view.height);
    // On whole device pixels, so that the picture's pixels stay sharp.
    const w = (320 * k) / dpr, h = (240 * k) / dpr;
    const left = Math.round((width * dpr - 320 * k) / 2) / dpr, top = Math.round((height * dpr - 240 * k) / 2) / dpr;
    const box = { left: left + 'px', top: top + 'px', width: w + 'px', height: h + 'px' };
    Object.assign(view.style, box);
    Object.assign(end.style, box);
    endText.style.fontSize = w / 80 / charWidth + 'px';
    endText.style.lineHeight = h / 25 + 'px';
  }
  addEventListener('resize', layout);

  // --- runs ----------------------------------------------------------------

  async function run() {
    api.status = 'running';
    api.exitCode = null;
    api.output = '';
    api.shots = [];
    messages = [];
    end.style.display = 'none';
    prompt.style.display = keysUrl || started ? 'none' : '';
    prompt.textContent = 'click or press a key to start';
    const began = performance.now();
    let status;
    if (keysUrl) {
      status = await Module.ccall('mapwalk_run_script', 'number', ['string', 'string'], [keysText, keysUrl],
                                  { async: true });
    } else {
      live = true;
      // The run goes on until the program first waits; then the gamepads held already count.
      const running = Module.ccall('mapwalk_run_live', 'number', [], [], { async: true });
      pollPads();
      status = await running;
      live = false;
      releaseAll();
    }
    api.runMs = performance.now() - began;
    if (restartWanted) {
      restartWanted = false;
      run();
      return;
    }
    api.output = Module.UTF8ToString(Module._mapwalk_output());
    api.exitCode = status;
    api.status = 'ended';
    prompt.style.display = 'none';
    // What the program printed, then what the host said about the run.
    endText.textContent = [api.output, messages.join('\n')].filter((text) => text).join('\n\n');
    end.style.display = 'block';
  }

  function restart() {
    if (api.status === 'running') {
      restartWanted = true;
      Module._mapwalk_stop();
      wakeNow();
    } else if (api.status === 'ended') {
      run();
    }
  }
  $('restart').addEventListener('click', restart);

  // A file of the site, as served now (a rebuilt site is not hidden by the browser's cache).
  async function fetchFresh(url) {
    const response = await fetch(url, { cache: 'no-cache' });
    if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
    return response;
  }

  async function start() {
    Module.FS.mkdir(kDataDir);
    // A data file that cannot be had stays missing: the check before the run says so.
    await Promise.all(kDataFiles.map(async (name) => {
      try {
        const bytes = new Uint8Array(await (await fetchFresh(name)).arrayBuffer());
        Module.FS.writeFile(kDataDir + '/' + name, bytes);
      } catch (e) {
        console.warn(e);
      }
    }));
    if (keysUrl) {
      try {
        keysText = await (await fetchFresh(keysUrl)).text();
      } catch (e) {
        api.status = 'ended';
        api.exitCode = 2;
        endText.textContent = 'mapwalk: cannot read the key script ' + keysUrl + ' (' + e.message + ')';
        end.style.display = 'block';
        return;
      }
    }
    layout();
    run();
  }

  // --- the keyboard --------------------------------------------------------

  // Passes a key to the PC; true if the PC received it.
  function sendKey(code, down) {
    if (!live) return false;
    Module.stringToUTF8(code, Module._mapwalk_key_code(), 32);
    const received = Module._mapwalk_key(down ? 1 : 0) !== 0;
    if (received) {
      pcKeys.add(code);
      wakeNow();
    }
    return received;
  }

  function releaseAll() {
    held.clear();
    swallowed.clear();
    for (const button of touches.values()) button.classList.remove('held');
    touches.clear();
    padsSent.clear();
    if (live) Module._mapwalk_release_all();
    wakeNow();
  }
  addEventListener('blur', () => {
    focused = false;
    releaseAll();
  });
  addEventListener('focus', () => {
    focused = true;
    pollPads();
  });
  document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAll(); });

  function begin() {
    if (started) return;
    started = true;
    prompt.style.display = 'none';
  }

  addEventListener('keydown', (e) => {
    if (swallowed.has(e.code)) {
      e.preventDefault();
      return;
    }
    if (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      e.preventDefault();
      swallowed.add(e.code);
      toggleFullscreen();
      return;
    }
    if (e.code === 'F12') {
      e.preventDefault();
      swallowed.add(e.code);
      screenshot();
      return;
    }
    begin();
    if (e.repeat || held.has(e.code)) {
      if (live && pcKeys.has(e.code)) e.preventDefault();
      return;
    }
    if (sendKey(e.code, true)) {
      held.add(e.code);
      e.preventDefault();
      if (padRequested === null && pad.classList.contains('shown')) {
        padRequested = false;  // a keyboard after all
        layout();
      }
    }
  });

  addEventListener('keyup', (e) => {
    if (swallowed.delete(e.code)) {
      e.preventDefault();
      return;
    }
    held.delete(e.code);
    if (sendKey(e.code, false)) e.preventDefault();
  });

  stage.addEventListener('pointerdown', begin);

  // --- the touch pad -------------------------------------------------------

  // A button is a held key while a finger (or the mouse) is on it: until it
  // lifts or slides off. Each finger holds its own button.
  pad.addEventListener('pointerdown', (e) => {
    const button = e.target.closest('button');
    if (!button) return;
    e.preventDefault();
    begin();
    // A touch is captured by the element it began on; without that, sliding off is seen.
    if (button.hasPointerCapture(e.pointerId)) button.releasePointerCapture(e.pointerId);
    const already = [...touches.values()].includes(button);
    touches.set(e.pointerId, button);
    button.classList.add('held');
    if (!already) sendKey(button.dataset.code, true);
  });
  function lift(e) {
    const button = touches.get(e.pointerId);
    if (!button) return;
    touches.delete(e.pointerId);
    if ([...touches.values()].includes(button)) return;
    button.classList.remove('held');
    sendKey(button.dataset.code, false);
  }
  pad.addEventListener('pointerup', lift);
  pad.addEventListener('pointercancel', lift);
  pad.addEventListener('pointerout', (e) => { if (touches.get(e.pointerId) === e.target) lift(e); });
  pad.addEventListener('contextmenu', (e) => e.preventDefault());
  $('padtoggle').addEventListener('click', () => {
    padRequested = !pad.classList.contains('shown');
    layout();
  });

  // --- game controllers ----------------------------------------------------

  // Gamepads in the standard layout (the one the browser knows the buttons
  // of), looked at once an animation frame while one is connected and the
  // page has the focus; nothing looks while none is. A change of one's
  // buttons or left stick goes to the PC, which holds the keys they are, as
  // the window does with its controllers.
  const kPadButtons = 17;
  const padsSent = new Map();  // gamepad index -> the controls last passed on
  let focused = true;
  let padFrame = 0;            // the animation frame asked for, if any

  function padControls(pad) {
    let buttons = 0;
    for (let b = 0; b < Math.min(kPadButtons, pad.buttons.length); ++b) {
      if (pad.buttons[b].pressed) buttons |= 1 << b;
    }
    return { buttons: buttons, x: pad.axes[0] || 0, y: pad.axes[1] || 0 };
  }

  function padGone(index) {
    padsSent.delete(index);
    if (live && Module._mapwalk_pad_gone(index)) wakeNow();
  }

  function pollPads() {
    cancelAnimationFrame(padFrame);
    padFrame = 0;
    if (!live || !focused || !navigator.getGamepads) return;
    const seen = new Set();
    for (const pad of navigator.getGamepads()) {
      if (!pad || !pad.connected || pad.mapping !== 'standard') continue;
      seen.add(pad.index);
      const now = padControls(pad), sent = padsSent.get(pad.index);
      if (sent && sent.buttons === now.buttons && sent.x === now.x && sent.y === now.y) continue;
      padsSent.set(pad.index, now);
      if (Module._mapwalk_pad(pad.index, now.buttons, now.x, now.y)) {
        begin();
        wakeNow();
      }
    }
    for (const index of [...padsSent.keys()]) if (!seen.has(index)) padGone(index);
    if (seen.size) padFrame = requestAnimationFrame(pollPads);
  }
  addEventListener('gamepadconnected', pollPads);
  addEventListener('gamepaddisconnected', (e) => { if (e.gamepad) padGone(e.gamepad.index); });

  // --- the buttons ---------------------------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch((e) => console.warn(e));
  }
  $('fullscreen').addEventListener('click', toggleFullscreen);

  // The screen as shown, exactly 320 x 200, as mapwalk-0001.png, mapwalk-0002.png, ...
  function screenshot() {
    const name = 'mapwalk-' + String(++screenshots).padStart(4, '0') + '.png';
    frame.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }
  $('screenshot').addEventListener('click', screenshot);

  // A map and/or a picture sheet of the user's: known by name, or else a
  // file of at most 4 KB is the map and a larger one the picture sheet. They
  // replace the data files and the PC starts again; the check before the run
  // finds what is wrong with them, as the host's check finds it.
  async function useFiles(files, entries) {
    if (!files.length) return;
    for (let i = 0; i < files.length; ++i) {
      const file = files[i];
      const lower = file.name.toLowerCase();
      const name = kDataFiles.includes(lower) ? lower : file.size <= 4096 ? 'gwmap.001' : 'gwpic.dat';
      const path = kDataDir + '/' + name;
      if (Module.FS.analyzePath(path).exists) {
        if (Module.FS.isDir(Module.FS.stat(path).mode)) Module.FS.rmdir(path);
        else Module.FS.unlink(path);
      }
      const entry = entries && entries[i];
      if (entry && entry.isDirectory) {
        Module.FS.mkdir(path);
        continue;
      }
      try {
        Module.FS.writeFile(path, new Uint8Array(await file.arrayBuffer()));
      } catch (e) {
        Module.FS.writeFile(path, new Uint8Array(0));
        Module.FS.chmod(path, 0);  // the check finds it unreadable
      }
    }
    restart();
  }
  const input = $('files');
  $('own').addEventListener('click', () => input.click());
  input.addEventListener('change', () => {
    useFiles([...input.files]);
    input.value = '';
  });
  addEventListener('dragover', (e) => e.preventDefault());
  addEventListener('drop', (e) => {
    e.preventDefault();
    const items = [...e.dataTransfer.items].filter((item) => item.kind === 'file');
    useFiles([...e.dataTransfer.files], items.map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()));
  });

  // --- what the machine calls ----------------------------------------------

  // The machine goes on in a task of its own, through a message rather than
  // a timer: browsers hold timers back while a touch begins.
  const channel = new MessageChannel();
  let woken = null;
  channel.port1.onmessage = () => {
    const wake = woken;
    woken = null;
    wake();
  };
  function wakeSoon(wake) {
    woken = wake;
    channel.port2.postMessage(null);
  }

  // A machine asleep on a timer (its picture standing still) goes on at once
  // when the page has something for it.
  let asleep = null;
  function wakeNow() {
    if (!asleep) return;
    clearTimeout(asleep.timer);
    const wake = asleep.wake;
    asleep = null;
    wakeSoon(wake);
  }

  return {
    start: start,
    draw: draw,
    message: function (line) { messages.push(line); console.log(line); },
    shot: function (name, bytes) { api.shots.push({ name: name, bytes: bytes }); },
    nextFrame: function (wake) { requestAnimationFrame(() => wake()); },
    sleep: function (ms, wake) {
      asleep = { wake: wake, timer: setTimeout(() => { asleep = null; wake(); }, ms) };
    },
    yieldNow: wakeSoon,
  };
})();
