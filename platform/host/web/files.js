// The user's own files: a map and/or a picture sheet, picked or dropped on
// the page. Known by name, or else a file of at most 4 KB is the map and a
// larger one the picture sheet. They replace the data files in the PC's file
// system; the check before the next run finds what is wrong with them, as
// the native host's check finds it. A key script (.keys) is a recorded
// session: the next run goes on with it.
'use strict';

const files = (function () {
  const $ = (id) => document.getElementById(id);
  let dataFiles = [], dataDir = '', onChange = () => {}, onSession = () => {};

  async function use(list, entries) {
    if (!list.length) return;
    const session = list.find((file) => file.name.toLowerCase().endsWith('.keys'));
    for (let i = 0; i < list.length; ++i) {
      const file = list[i];
      if (file === session) continue;
      const lower = file.name.toLowerCase();
      const name = dataFiles.includes(lower) ? lower : file.size <= 4096 ? dataFiles[0] : dataFiles[1];
      const path = dataDir + '/' + name;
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
    if (session) onSession(session.name, await session.text());
    else onChange();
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
    // session's name and text.
    setUp: function (names, dir, changed, session) {
      dataFiles = names;
      dataDir = dir;
      onChange = changed;
      onSession = session;
    },
  };
})();
