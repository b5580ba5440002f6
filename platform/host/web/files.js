// The user's own files in place of the program's data files, picked or
// dropped on the page. Each replaces the data file of its name, or else the
// one nearest to it in size (for mapwalk: a map of 256 bytes or a picture
// sheet of tens of kilobytes). They replace the data files in the PC's file
// system; the check before the next run finds what is wrong with them, as
// the native host's check finds it. A key script (.keys) is a recorded
// session: the next run goes on with it.
'use strict';

const files = (function () {
  const $ = (id) => document.getElementById(id);
  let dataFiles = [], dataSizes = [], dataDir = '', onChange = () => {}, onSession = () => {};

  // The data file that `file` replaces.
  function replaced(file) {
    const lower = file.name.toLowerCase();
    const named = dataFiles.find((name) => name.toLowerCase() === lower);
    if (named) return named;
    let nearest = 0;
    for (let i = 1; i < dataFiles.length; ++i) {
      if (Math.abs(dataSizes[i] - file.size) < Math.abs(dataSizes[nearest] - file.size)) nearest = i;
    }
    return dataFiles[nearest];
  }

  async function use(list, entries) {
    if (!list.length) return;
    const session = list.find((file) => file.name.toLowerCase().endsWith('.keys'));
    for (let i = 0; i < list.length; ++i) {
      const file = list[i];
      if (file === session) continue;
      const path = dataDir + '/' + replaced(file);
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
    // The data files of the program, in its folder of the PC's file system
    // as the site gave them (their sizes now are those the user's are
    // matched to); `changed` runs once new ones are in place, `session` with
    // a recorded session's name and text.
    setUp: function (names, dir, changed, session) {
      dataFiles = names;
      dataDir = dir;
      dataSizes = names.map((name) => {
        const found = Module.FS.analyzePath(dir + '/' + name);
        return found.exists ? Module.FS.stat(dir + '/' + name).size : 0;
      });
      onChange = changed;
      onSession = session;
    },
  };
})();
