// The page around the emulated PC and its program (PROGRAM.js and
// PROGRAM.wasm): the program's data files into the PC's file system, its
// touch pad, the runs, the buttons, the status line and the text screen at
// the end. The session under it (page_api.h) says
// what keys mean and what happens; view.js draws, input.js forwards the
// input, files.js takes the user's own files, editor.js is the map editor
// (the PC stands still while it is open). window.mapwalk (so named for
// every program's page) tells tests and the curious how the run goes.
'use strict';

// The page in one file (PROGRAM.html, made by single_page.py) carries the
// site's files itself, each in a <script type="application/octet-stream"
// data-file="NAME"> of base64 before the scripts: the module's code and the
// data files, which it takes from there instead of fetching them.
const embeddedFiles = new Map(Array.from(document.querySelectorAll('script[data-file]'), (element) => {
  const text = atob(element.textContent.trim());
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return [element.dataset.file, bytes];
}));

var Module = {
  printErr: function (line) { page.message(line); },
  // After main, which hands the program to the page (page_main.cpp).
  postRun: function () { page.start(); },
  wasmBinary: embeddedFiles.get(document.documentElement.dataset.program + '.wasm'),
};
// Opened from the file system, the page of many files cannot fetch its
// module's code: it says what to do instead, and the module waits for ever.
if (location.protocol === 'file:' && !Module.wasmBinary) {
  Module.instantiateWasm = function () {
    page.needsServer();
    return {};
  };
}

// What the C++ calls back (page_api.h), under the same names.
var pageCalls;

const page = (function () {
  let dataFiles = [], dataDir = '';  // the program's, from page_data_files and page_data_dir
  const keysUrl = new URLSearchParams(location.search).get('keys');
  const editAtStart = new URLSearchParams(location.search).has('edit');
  const $ = (id) => document.getElementById(id);
  const prompt = $('prompt'), end = $('end'), endText = $('endtext'), pad = $('pad'), status = $('status');
  const program = document.documentElement.dataset.program;

  const api = (window.mapwalk = {
    status: 'loading',
    exitCode: null,
    output: '',
    shots: [],
    downloads: [],      // the files the session offered: {name, bytes}
    firstViewAt: null,  // performance.now() when the first picture that is not all black was drawn
    runMs: null,        // how long the last run took, in the page's time
    statusLine: '',
    shot: function () {
      const at = Module._page_shot_bytes();
      return Module.HEAPU8.slice(at, at + Module._page_shot_size());
    },
    // The canvas's picture: red, green, blue, alpha for each pixel.
    picture: view.picture,
    // The map editor: bytes(), the 256 numbers of the map being edited.
    editor: { bytes: () => editor.bytes() },
    // At emulated time ms (a live run), calls `action`: scripted tests feed
    // the page's events at set moments of the PC's clock.
    at: function (ms, action) {
      dueActions.set(++dueCount, action);
      Module._page_call_at(ms, dueCount);
    },
  });

  let keysBytes = new Uint8Array();  // the key script of ?keys=
  let resume = null;         // a recorded session to go on with: {name, bytes}
  const builtIn = new Map();  // the site's data files, by name, as fetched
  let messages = [];
  let restartWanted = false;
  let started = false;       // the prompt has been answered
  let padRequested = null;   // null: the pad shows on touch screens only
  let recording = false;
  const dueActions = new Map();  // what api.at asked for, by number
  let dueCount = 0;
  let editing = false;       // the map editor is open, and the PC stands still

  let keyLine = '';  // the program's keys in one line (page_key_line)
  function layout() {
    const padShown = padRequested === null ? matchMedia('(pointer: coarse)').matches : padRequested;
    $('keyline').textContent = (padShown ? 'touch pad or keys \u2014 ' : '') + keyLine;
    view.layout(padShown);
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
    let code;
    if (keysUrl) {
      handScript(keysBytes);
      code = await Module.ccall('page_run_script', 'number', ['string'], [named(keysUrl)], { async: true });
    } else {
      input.setLive(true);
      const session = resume || { name: '', bytes: new Uint8Array() };
      handScript(session.bytes);
      code = await Module.ccall('page_run_live', 'number', ['string'], [named(session.name)], { async: true });
      input.setLive(false);
    }
    setRecording(false);
    api.runMs = performance.now() - began;
    if (editing) {
      restartWanted = false;
      showEditor();
      return;
    }
    if (restartWanted) {
      restartWanted = false;
      run();
      return;
    }
    ended(code, Module.UTF8ToString(Module._page_output()));
  }

  // The bytes of the next run's key script, as the file or the link holds
  // them, into the module's memory (a string argument of ccall would go on
  // its stack, which a long script overruns).
  function handScript(bytes) {
    const at = Module._page_script_bytes(bytes.length);
    Module.HEAPU8.set(bytes, at);  // after the call, which may have grown the memory
  }
  // A name from outside for the C++'s messages, which quote 60 characters of it at most.
  const named = (name) => name.slice(0, 256);

  // What the program printed, then what the host said about the run.
  function ended(code, output) {
    api.output = output;
    api.exitCode = code;
    api.status = 'ended';
    prompt.style.display = 'none';
    endText.textContent = [api.output, messages.join('\n')].filter((text) => text).join('\n\n');
    end.style.display = 'block';
    layout();  // also where the page ends before its first run (a link refused)
  }

  function restart() {
    if (editing) {
      editor.show();  // files given while editing: the editor takes the new map
    } else if (api.status === 'running') {
      restartWanted = true;
      Module._page_stop();
      wakeNow();
    } else if (api.status === 'ended') {
      run();
    }
  }
  // "start again": a fresh walk on the data files in use, whatever session
  // the last one went on with.
  function startAgain() {
    resume = null;
    restart();
  }
  $('restart').addEventListener('click', startAgain);
  // On the end screen any key starts again, as a key started the page; a key
  // on one of the page's buttons is the button's.
  addEventListener('keydown', (e) => {
    if (api.status !== 'ended' || e.repeat || e.defaultPrevented || e.target.closest('button')) return;
    e.preventDefault();
    startAgain();
  });

  // A data file of the site: the copy inside a page of one file, or else as
  // served now.
  async function siteFile(name) {
    return embeddedFiles.get(name) || new Uint8Array(await (await fetchFresh(name)).arrayBuffer());
  }

  // A file of the site, as served now (a rebuilt site is not hidden by the browser's cache).
  async function fetchFresh(url) {
    const response = await fetch(url, { cache: 'no-cache' });
    if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
    return response;
  }

  // The C++'s lines of text as a list.
  const lines = (at) => Module.UTF8ToString(at).split('\n').slice(0, -1);

  // The touch pad's buttons, the program's keys (page_touch_pad).
  function makePad() {
    const places = lines(Module._page_touch_pad());
    pad.style.gridTemplateColumns = 'repeat(' + Math.min(3, places.length) + ', 64px)';
    for (const place of places) {
      const button = document.createElement(place ? 'button' : 'span');
      if (place) {
        const space = place.indexOf(' ');
        button.dataset.code = place.slice(0, space);
        button.textContent = place.slice(space + 1);
        // For screen readers, the key's name in words: "Arrow Up", "Shift Left".
        button.setAttribute('aria-label', button.dataset.code.replace(/([a-z])([A-Z])/g, '$1 $2'));
        if (button.textContent.length > 1) button.className = 'small';
        button.tabIndex = -1;  // a key held while touched: the keyboard has the key itself
      }
      pad.appendChild(button);
    }
    if (!places.length) $('padtoggle').style.display = 'none';
  }

  async function start() {
    const name = Module.UTF8ToString(Module._page_program_name());
    if (!name) {
      messages = ['this page has no program: its main does not hand one to pc::host::run'];
      ended(2, '');
      return;
    }
    document.title = name;
    keyLine = Module.UTF8ToString(Module._page_key_line());
    nameHotkeys();
    dataFiles = lines(Module._page_data_files());
    dataDir = Module.UTF8ToString(Module._page_data_dir());
    makePad();
    if (!dataFiles.length) $('own').style.display = 'none';
    Module.FS.mkdir(dataDir);
    // A data file that cannot be had stays missing: the check before the run says so.
    await Promise.all(dataFiles.map(async (file) => {
      try {
        const bytes = await siteFile(file);
        putData(file, bytes);
        builtIn.set(file, bytes);
      } catch (e) {
        console.warn(e);
      }
    }));
    // "built-in files": the site's data files back in place of the user's, and no session to go on with.
    $('builtin').addEventListener('click', () => {
      for (const [file, bytes] of builtIn) putData(file, bytes);
      resume = null;
      settings.rememberFiles(new Map());
      restart();
    });
    files.setUp(dataFiles, dataDir, () => {
      settings.rememberFiles(ownFiles());
      resume = null;  // a session recorded on other files would not play on these
      restart();
    }, (name, bytes) => {
      resume = { name: name, bytes: bytes };
      restart();
    });
    // What the page remembers of the last visit: the touch pad's choice and the user's own files.
    const saved = await settings.load(name);
    if (saved.pad !== undefined) padRequested = saved.pad;
    // Those kept from a visit before pass the check a dropped file passes, and a refused one is forgotten.
    if (!keysUrl && saved.files.size) {
      const refused = [];
      for (const [file, bytes] of saved.files) {
        const checked = dataFiles.includes(file) ? files.check(file, bytes)
                                                 : { refusal: files.printable(file) + ': no data file of ' + name };
        if (checked.refusal) refused.push(checked.refusal);
        else putData(file, checked.bytes);
      }
      files.tell(refused);
      if (refused.length) settings.rememberFiles(ownFiles());
    }
    // A walk shared as a link goes on from where it was (a ?keys= script runs alone).
    share.setUp(name, dataFiles, dataDir, builtIn);
    try {
      if (!keysUrl) resume = await share.open();
    } catch (e) {
      dropLink();
      messages = [e.message];
      ended(2, '');
      return;
    }
    // The map editor, on the map edited last time.
    if (saved.editedMap) Module.FS.writeFile('/edited-map', saved.editedMap);
    if (!editor.setUp({ walk: walkEdited, edit: edit, changed: rememberEdits })) $('edit').style.display = 'none';
    if (keysUrl) {
      try {
        keysBytes = new Uint8Array(await (await fetchFresh(keysUrl)).arrayBuffer());
      } catch (e) {
        messages = [];
        const code = Module.ccall('page_script_unreadable', 'number', ['string', 'string'],
                                   [named(keysUrl), named(e.message)]);
        ended(code, '');
        return;
      }
    }
    layout();
    if (editAtStart && !keysUrl) edit();
    else run();
  }

  // --- the map editor ------------------------------------------------------

  // "edit": the PC stops, and the editor shows the map.
  function edit() {
    if (keysUrl) return;
    editing = true;
    if (api.status === 'running') {
      Module._page_stop();
      wakeNow();
    } else {
      showEditor();
    }
  }
  $('edit').addEventListener('click', edit);
  function showEditor() {
    api.status = 'editing';
    end.style.display = prompt.style.display = 'none';
    $('stage').style.display = 'none';
    pad.classList.remove('shown');
    editor.show();
  }
  // "walk": the PC starts again on the edited map (the editor has made it the map file).
  function walkEdited() {
    editing = false;
    // The address is the walk's from here on (a link copied, a reload).
    const address = new URL(location.href);
    if (address.searchParams.has('edit')) {
      address.searchParams.delete('edit');
      history.replaceState(null, '', address);
    }
    editor.hide();
    $('stage').style.display = '';
    // The program's loading (about 0.4 s of the PC's time, its pictures
    // read and cut) goes by in virtual time, as a session resumed does, so
    // that the walk is there at once; the PC's own timeline is the same.
    resume = { name: 'the map editor\'s walk', bytes: new TextEncoder().encode('wait 400\n') };
    started = true;
    rememberEdits();
    layout();
    run();
  }
  // The edited map and the map file, remembered a moment after the last change.
  let rememberTimer = 0;
  function rememberEdits() {
    clearTimeout(rememberTimer);
    rememberTimer = setTimeout(() => {
      const kept = editor.keptMap();
      if (kept) settings.rememberEditedMap(kept);
      settings.rememberFiles(ownFiles());
    }, 300);
  }

  // A refused link leaves the address: a reload or "start again" is a fresh walk.
  function dropLink() {
    history.replaceState(history.state, '', location.href.split('#')[0]);
  }

  // A link opened in the tab that shows the page already: its walk in place
  // of the one under way; refused, it is said over the picture, and the walk goes on.
  addEventListener('hashchange', async () => {
    if (keysUrl || api.status === 'loading' || !/^#v/.test(location.hash)) return;
    try {
      resume = await share.open();
    } catch (e) {
      dropLink();
      files.tell([e.message]);
      return;
    }
    restart();
  });

  // A data file into the PC's file system, in place of what is there.
  function putData(file, bytes) {
    Module.FS.writeFile(dataDir + '/' + file, bytes);
  }

  // The user's own data files in the PC's file system: those that are files and not the site's.
  function ownFiles() {
    const own = new Map();
    for (const file of dataFiles) {
      const site = builtIn.get(file);
      try {
        const bytes = Module.FS.readFile(dataDir + '/' + file);
        if (!site || site.length !== bytes.length || site.some((b, i) => b !== bytes[i])) own.set(file, bytes);
      } catch (e) {
        // missing, a folder or unreadable: nothing to remember
      }
    }
    return own;
  }

  // The first input answers the prompt; a keyboard hides a touch pad shown by guess.
  function begin(kind) {
    if (!started) {
      started = true;
      prompt.style.display = 'none';
    }
    if (kind === 'keyboard' && padRequested === null && pad.classList.contains('shown')) {
      padRequested = false;
      layout();
    }
  }
  input.onFirst(begin);
  $('stage').addEventListener('pointerdown', () => begin('pointer'));

  // The page in one file carries the text of its README (single_page.py),
  // which the title line's link shows: alone, it has none beside it.
  const help = document.querySelector('script[data-help]');
  if (help) {
    $('readme').addEventListener('click', (e) => {
      e.preventDefault();
      const text = new TextDecoder().decode(Uint8Array.from(atob(help.textContent.trim()), (c) => c.charCodeAt(0)));
      const shown = text.replace(/&/g, '&amp;').replace(/</g, '&lt;');
      const readme = '<!doctype html>\n<meta charset="utf-8">\n<title>' + program + ': README</title>\n' +
        '<pre style="white-space: pre-wrap; max-width: 80ch; margin: 1em auto; padding: 0 1em; font-size: 14px">' +
        shown + '</pre>\n';
      open(URL.createObjectURL(new Blob([readme], { type: 'text/html' })), '_blank');
    });
  }

  // --- the buttons ---------------------------------------------------------

  // Full screen where the browser has it (not the iPhone's): elsewhere its button is left out.
  const canFullscreen = typeof document.documentElement.requestFullscreen === 'function';
  function toggleFullscreen() {
    if (!canFullscreen) return;
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch((e) => console.warn(e));
  }
  $('fullscreen').addEventListener('click', toggleFullscreen);
  if (!canFullscreen) $('fullscreen').style.display = 'none';
  // The buttons are the hotkeys of the session's table (page_hotkeys), each
  // titled with its row and pressing its keys.
  const hotkeys = new Map();  // command -> its keys: {code, alt, ctrl}
  function nameHotkeys() {
    for (const [command, code, alt, ctrl, keys, brief] of lines(Module._page_hotkeys()).map((l) => l.split('\t'))) {
      hotkeys.set(command, { code: code, alt: alt === '1', ctrl: ctrl === '1' });
      if ($(command)) $(command).title = keys + ': ' + brief;
    }
  }
  function hotkey(command, down) {
    const keys = hotkeys.get(command);
    if (keys) input.key(keys.code, down, false, keys.alt, keys.ctrl);
  }
  for (const command of ['screenshot', 'clip', 'pause', 'advance']) {
    $(command).addEventListener('click', () => {
      hotkey(command, true);
      hotkey(command, false);
    });
  }
  // Rewind goes back while the button is held, as its keys do.
  const rewindButton = $('rewind');
  rewindButton.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    rewindButton.setPointerCapture(e.pointerId);
    hotkey('rewind', true);
  });
  for (const type of ['pointerup', 'pointercancel']) rewindButton.addEventListener(type, () => hotkey('rewind', false));
  // From the keyboard: Space or Enter held on the button.
  const rewindKey = (e) => (e.code === 'Space' || e.code === 'Enter') && !e.repeat;
  rewindButton.addEventListener('keydown', (e) => { if (rewindKey(e)) hotkey('rewind', true); });
  rewindButton.addEventListener('keyup', (e) => { if (rewindKey(e)) hotkey('rewind', false); });
  $('padtoggle').addEventListener('click', () => {
    padRequested = !pad.classList.contains('shown');
    settings.rememberPad(padRequested);
    layout();
  });
  // What the page remembers is forgotten: the next visit starts as the first did.
  $('forget').addEventListener('click', () => settings.forget());
  // Recording: the key script of the session from its start, offered when
  // the recording stops or the program ends.
  function setRecording(on) {
    recording = on;
    $('record').querySelector('.label').textContent = on ? 'stop' : 'record';
    $('record').setAttribute('aria-label', on ? 'stop recording' : 'record');
    $('record').classList.toggle('on', on);
  }
  // "record" keeps its room while it says "stop": the buttons after it stay where they are.
  const recordLabel = $('record').querySelector('.label');
  recordLabel.style.minWidth = recordLabel.getBoundingClientRect().width + 'px';
  $('record').addEventListener('click', () => {
    if (api.status !== 'running' || keysUrl) return;
    Module._page_record(recording ? 0 : 1);
    setRecording(!recording);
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
  input.onInput(wakeNow);

  pageCalls = {
    page_draw: function (rgba, x, y, width, height) {
      view.draw(rgba, x, y, width, height);
      input.pictureChanged();
      if (api.firstViewAt === null) api.firstViewAt = view.firstViewAt();
    },
    page_next_frame: function (wake) { requestAnimationFrame(() => wake()); },
    page_sleep: function (ms, wake) {
      asleep = { wake: wake, timer: setTimeout(() => { asleep = null; wake(); }, ms) };
    },
    page_yield: wakeSoon,
    page_status: function (text) {
      api.statusLine = text;
      status.textContent = text;
    },
    page_fullscreen: toggleFullscreen,
    page_save_png: function (name, rgba) {
      view.savePng(name, rgba);
      api.downloads.push({ name: name, bytes: rgba });
    },
    page_download: function (name, bytes) {
      view.offer(name, new Blob([bytes], { type: name.endsWith('.gif') ? 'image/gif' : 'text/plain' }));
      api.downloads.push({ name: name, bytes: bytes });
    },
    page_shot: function (name, bytes) { api.shots.push({ name: name, bytes: bytes }); },
    page_due: function (id) {
      const action = dueActions.get(id);
      dueActions.delete(id);
      if (action) action();
    },
  };

  // The page opened from the file system, where it cannot load its module:
  // one line on what to do.
  function needsServer() {
    const link = document.createElement('a');
    link.href = link.textContent = program + '.html';
    prompt.classList.add('note');
    prompt.replaceChildren('Opened as a file: open ', link, ', or serve this folder: python3 -m http.server');
  }

  // The web app manifest and the site's copy for use offline (sw.js), where
  // the site has them (its page then names the manifest in a meta line), and
  // only where the page is served: from file:// neither can be loaded.
  const app = document.querySelector('meta[name=mapwalk-app]');
  if (app && /^https?:$/.test(location.protocol)) {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = app.content;
    document.head.append(manifest);
    if (navigator.serviceWorker) navigator.serviceWorker.register('sw.js').catch((e) => console.warn(e));
  }

  return {
    start: start,
    needsServer: needsServer,
    message: function (line) { messages.push(line); console.log(line); },
  };
})();
