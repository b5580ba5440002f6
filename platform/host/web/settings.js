// What the page remembers from one visit to the next, in the browser's
// IndexedDB, a database for each program: whether the touch pad is shown or
// hidden (once the user chose), the user's own data files in use, by the
// name of the data file each replaces, and the map in the map editor.
// "forget" clears them all. Where the
// browser keeps no database (a private window that refuses it), the page
// remembers nothing and works as ever.
'use strict';

const settings = (function () {
  const kStore = 'settings';
  let opened = null;  // a promise of the database, or of null

  function request(r) {
    return new Promise((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  }

  function database() {
    if (!opened) return Promise.resolve(null);
    return opened.catch((e) => {
      console.warn('the page remembers nothing:', e);
      return null;
    });
  }

  // The store of the program's settings, for reading or writing; null without a database.
  async function store(mode) {
    const db = await database();
    return db && db.transaction(kStore, mode).objectStore(kStore);
  }

  // Keeps `value` under `key`; a browser that refuses (its storage full) keeps the old.
  async function put(key, value) {
    const s = await store('readwrite');
    if (s) await request(s.put(value, key)).catch((e) => console.warn('the page cannot remember ' + key + ':', e));
  }

  return {
    // Opens the program's database; what it holds: {pad, files, editedMap}
    // (pad undefined while the user has not chosen, files a Map of name ->
    // bytes, editedMap the editor's bytes or undefined).
    load: async function (program) {
      opened = new Promise((resolve, reject) => {
        const r = indexedDB.open(program + ' page settings', 1);
        r.onupgradeneeded = () => r.result.createObjectStore(kStore);
        r.onsuccess = () => resolve(r.result);
        r.onerror = () => reject(r.error);
      });
      const s = await store('readonly');
      if (!s) return { pad: undefined, files: new Map() };
      const [pad, files, editedMap] = await Promise.all([request(s.get('pad')), request(s.get('files')),
                                                         request(s.get('editedMap'))]);
      return { pad: pad, files: files instanceof Map ? files : new Map(),
               editedMap: editedMap instanceof Uint8Array ? editedMap : undefined };
    },
    // The touch pad shown (true) or hidden (false) by the user's choice.
    rememberPad: (shown) => put('pad', shown),
    // The user's own files now in use (none: the built-in files); the
    // browser is asked to keep them rather than clear them to make room.
    rememberFiles: function (files) {
      if (files.size && navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
      return put('files', files);
    },
    // The map in the map editor.
    rememberEditedMap: (bytes) => put('editedMap', bytes),
    forget: async function () {
      const s = await store('readwrite');
      if (s) await request(s.clear());
    },
  };
})();
