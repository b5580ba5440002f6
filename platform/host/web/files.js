// The user's own files in place of the program's data files, picked or
// dropped on the page. Which data file each one replaces the session tells
// by what it holds (page_place_file: for mapwalk a map or a picture sheet);
// one that is none of them is refused with a line over the picture, and the
// rest replace the data files in the PC's file system, which then starts
// again. A key script (.keys) is a recorded session: the next run goes on
// with it.
'use strict';

const files = (function () {
  const $ = (id) => document.getElementById(id);
  const notice = $('notice');
  let dataFiles = [], dataDir = '', onChange = () => {}, onSession = () => {};
  let noticeTimer = 0;

  // Text or bytes from outside as the host's messages quote them (page_quoted).
  function printable(text) {
    const bytes = typeof text === 'string' ? new TextEncoder().encode(text) : text;
    const at = Module._page_quote_bytes(bytes.length);
    Module.HEAPU8.set(bytes, at);  // after the call, which may have grown the memory
    return Module.UTF8ToString(Module._page_quoted());
  }

  // The data file that a file replaces, or else the line that refuses it.
  // kind: 0 its bytes were read, 1 a folder, 2 it could not be read; size:
  // the size of a file too large to be read (then without bytes).
  function place(name, bytes, kind, first, size) {
    Module.stringToUTF8(name, Module._page_file_name(), 256);
    const at = Module._page_file_bytes(bytes ? bytes.length : 0);
    if (bytes) Module.HEAPU8.set(bytes, at);
    const index = Module._page_place_file(kind, first ? 1 : 0, size || 0);
    if (index < 0) return { refusal: Module.UTF8ToString(Module._page_refusal()) };
    return { file: dataFiles[index], bytes: bytes.subarray(0, Module._page_file_kept()) };  // what the program reads
  }

  // A file given as data file `file` (carried by a link, kept from a visit
  // before): {bytes} of it that the program reads, or {refusal}, the line that
  // refuses it. Every file that reaches the data files passes the same check
  // as a dropped one.
  function check(file, bytes) {
    const where = place(file, bytes, 0, true);
    if (where.file && where.file !== file) return { refusal: file + ': holds a ' + where.file + ', not a ' + file };
    return where;
  }

  // Why the key script `bytes` of the file `name` cannot be played (its first bad line); null if it can.
  function scriptRefusal(name, bytes) {
    const at = Module._page_script_bytes(bytes.length);
    Module.HEAPU8.set(bytes, at);
    Module.stringToUTF8(name, Module._page_file_name(), 256);
    return Module.UTF8ToString(Module._page_script_error()) || null;
  }

  // A file as given: its bytes, or why there are none (a folder, unreadable, too large to read).
  async function read(file, entry) {
    if (entry && entry.isDirectory) return { kind: 1 };
    if (file.size > Module._page_largest_file()) return { kind: 0, size: file.size };
    try {
      return { kind: 0, bytes: new Uint8Array(await file.arrayBuffer()) };
    } catch (e) {
      // A folder picked comes as a File that Chromium finds not to be there when read.
      return { kind: e.name === 'NotFoundError' ? 1 : 2 };
    }
  }

  // The refusals of the files given last, over the picture for a while.
  function tell(lines) {
    clearTimeout(noticeTimer);
    notice.textContent = lines.join('\n');
    for (const line of lines) console.log(line);
    if (lines.length) noticeTimer = setTimeout(() => { notice.textContent = ''; }, 15000);
  }

  async function use(list, entries) {
    if (!list.length || !dataDir) return;  // not before the page knows the program's data files
    const session = list.find((file) => file.name.toLowerCase().endsWith('.keys'));
    const placed = [], refused = [];
    for (let i = 0; i < list.length; ++i) {
      const file = list[i];
      if (file === session) continue;
      const { kind, bytes, size } = await read(file, entries && entries[i]);
      const where = place(file.name, bytes, kind, placed.length + refused.length === 0, size);
      const before = where.file && placed.find((p) => p.file === where.file);
      if (before) {
        refused.push(printable(file.name) + ': left out: ' + printable(before.name) + ', given with it, is the ' +
                     where.file);
      } else if (where.file) {
        placed.push({ file: where.file, name: file.name, bytes: where.bytes });
      } else {
        refused.push(where.refusal);
      }
    }
    tell(refused);
    for (const { file, bytes } of placed) Module.FS.writeFile(dataDir + '/' + file, bytes);
    if (session) {
      // A recorded session that cannot be played is refused as the other files are: the walk goes on.
      const { bytes, size } = await read(session);
      const name = printable(session.name);
      const why = size ? name + ': too large: ' + size + ' bytes' : !bytes ? name + ': cannot be read'
                                                                  : scriptRefusal(session.name, bytes);
      if (why) tell(refused.concat(why));
      else onSession(session.name, bytes);
    } else if (placed.length) {
      onChange();
    }
  }

  const picker = $('files');
  $('own').addEventListener('click', () => picker.click());
  picker.addEventListener('change', () => {
    use([...picker.files]);
    picker.value = '';
  });
  addEventListener('dragover', (e) => e.preventDefault());
  addEventListener('drop', (e) => {
    e.preventDefault();
    const items = [...e.dataTransfer.items].filter((item) => item.kind === 'file');
    use([...e.dataTransfer.files], items.map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()));
  });

  return {
    // The data files of the program, in its folder of the PC's file system;
    // `changed` runs once new ones are in place, `session` with a recorded
    // session's name and bytes.
    setUp: function (names, dir, changed, session) {
      dataFiles = names;
      dataDir = dir;
      onChange = changed;
      onSession = session;
    },
    check: check,
    printable: printable,
    scriptRefusal: scriptRefusal,
    tell: tell,
  };
})();
