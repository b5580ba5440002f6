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

  // The data file that a file replaces, or else the line that refuses it.
  // kind: 0 its bytes were read, 1 a folder, 2 it could not be read.
  function place(name, bytes, kind, first) {
    Module.stringToUTF8(name, Module._page_file_name(), 256);
    const at = Module._page_file_bytes(bytes ? bytes.length : 0);
    if (bytes) Module.HEAPU8.set(bytes, at);
    const index = Module._page_place_file(kind, first ? 1 : 0);
    return index >= 0 ? { file: dataFiles[index] } : { refusal: Module.UTF8ToString(Module._page_refusal()) };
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
      const entry = entries && entries[i];
      let bytes = null, kind = 0;
      if (entry && entry.isDirectory) {
        kind = 1;
      } else {
        try {
          bytes = new Uint8Array(await file.arrayBuffer());
        } catch (e) {
          kind = 2;
        }
      }
      const where = place(file.name, bytes, kind, placed.length + refused.length === 0);
      if (where.file) placed.push({ path: dataDir + '/' + where.file, bytes: bytes });
      else refused.push(where.refusal);
    }
    tell(refused);
    for (const { path, bytes } of placed) Module.FS.writeFile(path, bytes);
    if (session) onSession(session.name, new Uint8Array(await session.arrayBuffer()));
    else if (placed.length) onChange();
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
  };
})();
