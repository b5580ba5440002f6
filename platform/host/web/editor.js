// The map editor in the page ("edit", or index.html?edit), for a program
// that has one (page_editor.cpp). The editor's model, its keys, its tools,
// the map's rule and the pictures are the C++'s; this script builds the
// editor's part of the page, forwards the keyboard, the pointer and the
// tool bar's buttons to it, and draws the two pictures it is given: the map
// and the palette of the 48 tiles, with their numbers. A .tmj or .csv given
// to the page (picked or dropped) is read by the C++ as maptool import reads
// it. page.js stops the PC while the editor is open and starts it on the
// edited map when it walks.
'use strict';

const editor = (function () {
  const $ = (id) => document.getElementById(id);
  const kMap = 320, kSheet = [320, 60];
  const kTools = ['paint', 'rectangle', 'flood', 'replace', 'pick', 'select', 'paste'];
  const kToolNames = ['paint', 'rect fill', 'flood fill', 'replace all', 'eyedropper', 'select', 'paste'];
  const kToolKeys = ['Space', 'B with a selection', 'F', 'R', 'I', 'Shift+arrows', 'Ctrl+V'];
  let has = null;              // whether the program has an editor (page_editor_open), once asked
  let shown = false;
  let hooks = { walk: () => {}, changed: () => {} };
  let tool = 0;
  let root = null, mapCanvas, paletteCanvas, line, walkButton, toolButtons = [];
  const sheetCanvas = document.createElement('canvas');  // the palette's 320 x 60 as the C++ draws it
  sheetCanvas.width = kSheet[0];
  sheetCanvas.height = kSheet[1];

  const style = `
  #editor { position: relative; flex: 1; min-height: 0; display: none; flex-direction: column; align-items: center; gap: 4px;
            padding: 4px; overflow: auto; touch-action: none; }
  #editor.shown { display: flex; }
  #editor > * { flex: none; }
  #edtools { display: flex; flex-wrap: wrap; justify-content: center; gap: 3px; }
  #edtools button { background: #222; color: #ccc; border: 1px solid #555; border-radius: 3px; font: inherit;
                    padding: 4px 7px; min-height: 30px; }
  #edtools button.on { background: #454520; color: #fff; border-color: #cc4; }
  #edtools button:focus-visible { outline: 2px solid #fc0; outline-offset: 1px; }
  #edline { height: 2.6em; overflow: hidden; color: #ccc; text-align: center; max-width: 40em; }
  #edline.bad { color: #f88; }
  #edbody { display: flex; flex-wrap: wrap; justify-content: center; align-items: flex-start; gap: 8px; }
  #edmap, #edpalette { image-rendering: pixelated; touch-action: none; display: block; }
  #edhelp { color: #888; font-size: 12px; max-width: 40em; text-align: center; }`;

  function build() {
    const sheet = document.createElement('style');
    sheet.textContent = style;
    document.head.append(sheet);
    root = document.createElement('div');
    root.id = 'editor';
    root.setAttribute('aria-label', 'the map editor');
    const tools = document.createElement('div');
    tools.id = 'edtools';
    const button = (id, label, title, action) => {
      const b = document.createElement('button');
      b.id = id;
      b.textContent = label;
      b.title = title;
      b.addEventListener('click', action);
      tools.append(b);
      return b;
    };
    kTools.forEach((name, n) => {
      toolButtons.push(button('ed-' + name, kToolNames[n], kToolNames[n] + ' (keyboard: ' + kToolKeys[n] + ')', () => {
        tool = n;
        Module._page_editor_tool(n);
        redraw();
      }));
    });
    button('ed-undo', 'undo', 'Ctrl+Z', () => command(0));
    button('ed-redo', 'redo', 'Ctrl+Y or Ctrl+Shift+Z', () => command(1));
    button('ed-copy', 'copy', 'Ctrl+C: the selection as a stamp', () => command(2));
    button('ed-fill', 'fill selection', 'B', () => command(4));
    button('ed-save', 'save', 'Ctrl+S: the map as gwmap.001', () => key('s', false, true));
    walkButton = button('ed-walk', 'walk', 'Enter: walk on this map', walk);
    line = document.createElement('div');
    line.id = 'edline';
    line.setAttribute('aria-live', 'polite');
    const body = document.createElement('div');
    body.id = 'edbody';
    mapCanvas = document.createElement('canvas');
    mapCanvas.id = 'edmap';
    mapCanvas.width = mapCanvas.height = kMap;
    mapCanvas.setAttribute('role', 'img');
    mapCanvas.setAttribute('aria-label', 'the map: 16 by 16 cells');
    mapCanvas.tabIndex = 0;
    paletteCanvas = document.createElement('canvas');
    paletteCanvas.id = 'edpalette';
    paletteCanvas.setAttribute('role', 'img');
    paletteCanvas.setAttribute('aria-label', 'the 48 tiles');
    body.append(mapCanvas, paletteCanvas);
    const help = document.createElement('div');
    help.id = 'edhelp';
    help.textContent = 'arrows: cursor · [ ]: tile · Space: paint · F: flood fill · R: replace all · I: eyedropper · ' +
      'Shift+arrows: select · B: fill selection · Ctrl+C / Ctrl+V: copy, paste · Ctrl+Z: undo · ' +
      'Ctrl+Y, Ctrl+Shift+Z: redo · Enter: walk · Ctrl+S: save gwmap.001 · a .tmj or .csv dropped is imported';
    root.append(tools, line, body, help);
    $('main').append(root);

    // The pointer: a tap or a drag with the tool; the palette chooses the tile.
    let down = null;
    const cell = (e) => {
      const box = mapCanvas.getBoundingClientRect();
      return [Math.floor(((e.clientX - box.left) / box.width) * kMap), Math.floor(((e.clientY - box.top) / box.height) * kMap)];
    };
    mapCanvas.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      mapCanvas.setPointerCapture(e.pointerId);
      down = e.pointerId;
      Module._page_editor_pointer(0, ...cell(e));
      redraw();
    });
    mapCanvas.addEventListener('pointermove', (e) => {
      if (e.pointerId !== down) return;
      Module._page_editor_pointer(1, ...cell(e));
      redraw();
    });
    for (const type of ['pointerup', 'pointercancel']) {
      mapCanvas.addEventListener(type, (e) => {
        if (e.pointerId !== down) return;
        down = null;
        Module._page_editor_pointer(2, ...cell(e));
        redraw();
      });
    }
    paletteCanvas.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      const box = paletteCanvas.getBoundingClientRect(), columns = paletteColumns();
      const column = Math.floor(((e.clientX - box.left) / box.width) * columns);
      const row = Math.floor(((e.clientY - box.top) / box.height) * (48 / columns));
      Module._page_editor_tile(row * columns + column);
      redraw();
    });
    addEventListener('resize', () => { if (shown) layout(); });
  }

  // The palette in rows of 16 tiles where the page is wide, of 8 on a phone.
  const paletteColumns = () => (innerWidth >= 700 ? 16 : 8);

  // Both pictures at the largest whole zoom that fits beside or under each other.
  function layout() {
    const room = root.clientWidth - 8, dpr = devicePixelRatio || 1;
    const zoom = Math.max(1, Math.floor(Math.min(room, innerHeight - 140) / kMap));
    mapCanvas.style.width = mapCanvas.style.height = kMap * zoom + 'px';
    const columns = paletteColumns(), tile = Math.max(28, Math.min(40, Math.floor((kMap * zoom) / columns)));
    paletteCanvas.style.width = columns * tile + 'px';
    paletteCanvas.style.height = (48 / columns) * tile + 'px';
    paletteCanvas.width = Math.round(columns * tile * dpr);
    paletteCanvas.height = Math.round((48 / columns) * tile * dpr);
    redraw();
  }

  function picture(at, width, height) {
    return new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, at, width * height * 4).slice(), width, height);
  }

  // What the C++ says now: its pictures, the chosen tile and tool, the rule's line.
  function redraw() {
    if (!shown) return;
    mapCanvas.getContext('2d').putImageData(picture(Module._page_editor_map_picture(), kMap, kMap), 0, 0);
    sheetCanvas.getContext('2d').putImageData(picture(Module._page_editor_palette_picture(), ...kSheet), 0, 0);
    const context = paletteCanvas.getContext('2d'), columns = paletteColumns();
    const w = paletteCanvas.width / columns, h = paletteCanvas.height / (48 / columns);
    context.imageSmoothingEnabled = false;
    context.font = Math.round(h * 0.3) + 'px sans-serif';
    context.textBaseline = 'top';
    for (let n = 0; n < 48; ++n) {
      const x = (n % columns) * w, y = Math.floor(n / columns) * h;
      context.drawImage(sheetCanvas, (n % 16) * 20, Math.floor(n / 16) * 20, 20, 20, x, y, w, h);
      const label = String(n), width = context.measureText(label).width;
      context.fillStyle = 'rgba(0, 0, 0, 0.7)';
      context.fillRect(x + 1, y + 1, width + 4, h * 0.34);
      context.fillStyle = n < 10 ? '#fff' : '#f99';  // the tiles that block in red
      context.fillText(label, x + 3, y + 2);
    }
    const state = new Map(Module.UTF8ToString(Module._page_editor_state()).split('\n').filter((l) => l)
      .map((l) => [l.slice(0, l.indexOf(' ')), l.slice(l.indexOf(' ') + 1)]));
    toolButtons.forEach((b, n) => b.classList.toggle('on', n === tool));
    const check = state.get('check') || '';
    const tileNote = 'tile ' + state.get('tile') + (+state.get('tile') < 10 ? ' (walkable)' : ' (blocks)') +
      ' · cursor (' + state.get('cursor').replace(' ', ', ') + ')';
    line.textContent = check ? 'cannot be walked: ' + check : tileNote + ' · the walk can be played on this map';
    line.classList.toggle('bad', !!check);
    walkButton.textContent = check ? 'cannot walk' : 'walk';
    walkButton.title = check ? 'cannot walk: ' + check : 'Enter: walk on this map';
    walkButton.setAttribute('aria-label', walkButton.title);
    hooks.changed();
  }

  function command(n) {
    Module._page_editor_command(n);
    redraw();
  }

  // A key to the editor; true if it took it.
  function key(text, shift, ctrl) {
    Module.stringToUTF8(text, Module._page_editor_key_text(), 32);
    const what = Module._page_editor_key(shift ? 1 : 0, ctrl ? 1 : 0);
    if (what === 2) walk();
    redraw();
    return what !== 0;
  }

  function walk() {
    const why = Module.UTF8ToString(Module._page_editor_walk());
    redraw();
    if (!why) hooks.walk();
  }

  // The keyboard is the editor's while it is shown, but on its buttons (and
  // the bar's), where Space and Enter press them, and in a text field.
  addEventListener('keydown', (e) => {
    if (!shown || e.altKey || e.target.closest && e.target.closest('input, textarea')) return;
    if ((e.key === ' ' || e.key === 'Enter') && e.target.closest && e.target.closest('button')) return;
    if (key(e.key, e.shiftKey, e.ctrlKey || e.metaKey)) e.preventDefault();
  }, true);

  // Maps in another form, picked or dropped: read here, before files.js,
  // which takes the program's own data files.
  const isMapText = (file) => /\.(tmj|csv)$/i.test(file.name);
  async function importFiles(list) {
    const notice = $('notice'), refused = [];
    let taken = false;
    for (const file of list) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      Module.stringToUTF8(file.name, Module._page_editor_file_name(), 256);
      Module.HEAPU8.set(bytes, Module._page_editor_file_bytes(bytes.length));
      if (Module._page_editor_import()) taken = true;
      else refused.push(Module.UTF8ToString(Module._page_editor_refusal()));
    }
    notice.textContent = refused.join('\n');
    for (const line of refused) console.log(line);
    if (refused.length) setTimeout(() => { if (notice.textContent === refused.join('\n')) notice.textContent = ''; }, 15000);
    if (taken) hooks.edit();
    redraw();
  }
  addEventListener('change', (e) => {
    if (e.target.id !== 'files' || !has || ![...e.target.files].some(isMapText)) return;
    e.stopImmediatePropagation();
    importFiles([...e.target.files].filter(isMapText));
    e.target.value = '';
  }, true);
  addEventListener('drop', (e) => {
    if (!has || !e.dataTransfer || ![...e.dataTransfer.files].some(isMapText)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    importFiles([...e.dataTransfer.files].filter(isMapText));
  }, true);

  return {
    // Whether the program has an editor; the page's hooks: walk (start the
    // program on the map), edit (open the editor), changed (the map may have changed).
    setUp: function (pageHooks) {
      hooks = pageHooks;
      // Only mapwalk's page has the editor's exports (page_editor.cpp).
      has = typeof Module._page_editor_open === 'function' && Module._page_editor_open() === 1;
      return has;
    },
    show: function () {
      if (!has) return;
      if (!root) build();
      Module._page_editor_open();
      shown = true;
      root.classList.add('shown');
      root.prepend($('notice'));  // the page's line of refusals, over the editor while the PC's screen is away
      layout();
      mapCanvas.focus({ preventScroll: true });
    },
    hide: function () {
      shown = false;
      if (!root) return;
      root.classList.remove('shown');
      $('stage').append($('notice'));
    },
    shown: () => shown,
    // For tests: the map being edited, 256 numbers.
    bytes: function () {
      if (!has) return null;
      const at = Module._page_editor_bytes();
      return Array.from(Module.HEAPU8.subarray(at, at + 256));
    },
    // The map kept in the page's file system, for the page to remember.
    keptMap: function () {
      try {
        return Module.FS.readFile('/edited-map');
      } catch (e) {
        return null;
      }
    },
  };
})();
