// A walk shared as a link. "copy link" puts the live run so far into the
// URL's fragment: its key script (page_link_script) and the user's own data
// files that are small enough to go along (a map); a larger one (a picture
// sheet) is only named. Opening the link plays the walk in virtual time to
// where it was, and then the keyboard takes over, as with a dropped .keys
// file.
//
// The fragment is "v1:" and the base64url of the deflate-raw of
//   file NAME SIZE\n SIZE bytes \n   the user's data file NAME, carried
//   named NAME GIVEN\n                the user's data file NAME, too large to carry;
//                                     GIVEN: the name of the file they gave, URI-encoded
//   keys\n                            and the key script, to the end.
// A page reads the links of its own version and refuses any other in one
// line; a change of this layout is a new version.
'use strict';

const share = (function () {
  const kVersion = 1;
  const kCarried = 1024;          // the largest data file of the user's that a link carries
  const kUnpacked = 16 << 20;     // the most a link unpacks to: a session of hours is far less
  const $ = (id) => document.getElementById(id);
  const note = $('linknote');
  let program = '', dataFiles = [], dataDir = '', builtIn = new Map();
  const given = [];  // the files the user gave (picked or dropped): their names name their data files

  // Seen before files.js takes them (which empties the picker).
  addEventListener('change', (e) => { if (e.target.id === 'files') given.push(...e.target.files); }, true);
  addEventListener('drop', (e) => { if (e.dataTransfer) given.push(...e.dataTransfer.files); }, true);

  // A note beside the status, for a while.
  let noteTimer = 0;
  function say(line) {
    clearTimeout(noteTimer);
    note.textContent = line;
    noteTimer = setTimeout(() => { note.textContent = ''; }, 15000);
  }

  // Bytes from outside in quote marks, shown as the host's messages show them (files.printable).
  const quoted = (bytes) => '"' + files.printable(bytes) + '"';

  function toBase64url(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function fromBase64url(text) {
    return Uint8Array.from(atob(text.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));
  }

  // `bytes` through a compression stream, at most `most` bytes out. They go
  // in a kilobyte at a time, each taken only once the stream wants more,
  // and the reading stops at `most`: a kilobyte of deflate unpacks to a
  // megabyte at most, so that a link that unpacks without end costs no more
  // than one that unpacks to `most`.
  async function through(bytes, stream, most) {
    const writer = stream.writable.getWriter(), reader = stream.readable.getReader();
    (async () => {
      for (let at = 0; at < bytes.length; at += 1024) {
        await writer.ready;
        await writer.write(bytes.subarray(at, at + 1024));
      }
      await writer.close();
    })().catch(() => {});  // the reading below meets the same error, or has stopped
    const chunks = [];
    let size = 0;
    for (let chunk; !(chunk = await reader.read()).done;) {
      size += chunk.value.length;
      if (size > most) {
        reader.cancel();
        throw new Error('it unpacks to more than ' + (most >> 20) + ' MB');
      }
      chunks.push(chunk.value);
    }
    return new Uint8Array(await new Blob(chunks).arrayBuffer());
  }

  const same = (a, b) => !!a && !!b && a.length === b.length && a.every((v, i) => v === b[i]);

  // The data file NAME as the PC's file system holds it now (null: none, a folder, unreadable).
  function dataBytes(name) {
    try {
      const path = dataDir + '/' + name;
      return Module.FS.isDir(Module.FS.stat(path).mode) ? null : Module.FS.readFile(path);
    } catch (e) {
      return null;
    }
  }

  // The name of the file the user gave that holds `bytes` (as the page keeps
  // them: its first bytes, those the program reads), the latest if several do.
  async function givenName(bytes) {
    for (const file of [...given].reverse()) {
      if (file.size < bytes.length) continue;
      try {
        if (same(new Uint8Array(await file.slice(0, bytes.length).arrayBuffer()), bytes)) return file.name;
      } catch (e) {
        // a folder, or a file gone: not this one
      }
    }
    return '';
  }

  // The link to the live run so far; empty when no live run is on.
  async function link() {
    const script = Module.UTF8ToString(Module._page_link_script());
    if (!script) return '';
    const parts = [];
    for (const name of dataFiles) {
      const bytes = dataBytes(name);
      if (!bytes || same(bytes, builtIn.get(name))) continue;
      if (bytes.length <= kCarried) parts.push('file ' + name + ' ' + bytes.length + '\n', bytes, '\n');
      else parts.push('named ' + name + ' ' + encodeURIComponent(await givenName(bytes)) + '\n');
    }
    parts.push('keys\n', script);
    const whole = new Uint8Array(await new Blob(parts).arrayBuffer());
    const packed = await through(whole, new CompressionStream('deflate-raw'), Infinity);
    return location.href.split('#')[0] + '#v' + kVersion + ':' + toBase64url(packed);
  }

  // To the clipboard; where the page may not write there, the link shown selected in a field.
  async function copy() {
    const url = await link();
    if (!url) {
      say('no walk to share: the program is not running');
      return;
    }
    try {
      await navigator.clipboard.writeText(url);
      putAway();
      say('link copied (' + url.length + ' characters)');
    } catch (e) {
      const field = linkField();
      field.value = url;
      field.focus();
      field.select();
      say('the link is selected in the field: copy it (' + url.length + ' characters)');
    }
  }
  $('copylink').addEventListener('click', copy);

  // The field is in the page only while it shows a link: a text field sets
  // the browser's form filling going, which then looks the field up on its
  // servers again and again while the page stands idle. Its keys are its own
  // (Ctrl+C copies), not the PC's; Enter or Esc puts it away.
  function linkField() {
    let field = $('link');
    if (field) return field;
    field = document.createElement('input');
    Object.assign(field, { id: 'link', type: 'text', readOnly: true, autocomplete: 'off' });
    field.setAttribute('aria-label', 'the link to this walk');
    for (const type of ['keydown', 'keyup']) {
      field.addEventListener(type, (e) => {
        e.stopPropagation();
        if (type === 'keydown' && (e.key === 'Enter' || e.key === 'Escape')) putAway();
      });
    }
    note.before(field);
    return field;
  }
  function putAway() {
    const field = $('link');
    if (!field) return;
    field.blur();
    field.remove();
  }

  // The walk in the URL's fragment, if it holds a link: the files it
  // carries put in place of the data files, and the session to go on with
  // ({name, bytes}); null without a link. Throws the line that refuses it.
  async function open() {
    const mark = /^#v(\d+):/.exec(location.hash);
    if (!mark) return null;
    if (+mark[1] !== kVersion) {
      throw new Error(program + ': the link is of version ' + mark[1] + ' of the links, and this page reads those of version ' +
                      kVersion + ' only');
    }
    const damaged = (why) => new Error(program + ': the link is damaged: ' + why);
    let bytes;
    try {
      bytes = await through(fromBase64url(location.hash.slice(mark[0].length)), new DecompressionStream('deflate-raw'),
                            kUnpacked);
    } catch (e) {
      throw damaged(e.message);
    }
    const text = new TextDecoder();
    const carries = new Map(), notes = [];  // the files the link carries, by data file
    for (let at = 0; ;) {
      const end = bytes.indexOf(10, at);
      if (end < 0) throw damaged('it holds no key script');
      const line = text.decode(bytes.subarray(at, end)), words = line.split(' '), shown = quoted(bytes.subarray(at, end));
      at = end + 1;
      if (line === 'keys') {
        for (const [name, carried] of carries) {
          const checked = files.check(name, carried);
          if (checked.refusal) throw new Error(program + ': the link is refused: ' + checked.refusal);
          carries.set(name, checked.bytes);
        }
        const script = bytes.subarray(at), bad = files.scriptRefusal('the link', script);
        if (bad) throw new Error(program + ': ' + bad);
        for (const [name, carried] of carries) Module.FS.writeFile(dataDir + '/' + name, carried);
        if (notes.length) say(notes.join('; '));
        return { name: 'the link', bytes: script };
      }
      // Only the program's own data files: a name from outside never reaches another path.
      if (words.length !== 3 || !dataFiles.includes(words[1])) throw damaged(shown);
      if (words[0] === 'file' && /^\d+$/.test(words[2]) && at + +words[2] < bytes.length && bytes[at + +words[2]] === 10) {
        carries.set(words[1], bytes.slice(at, at + +words[2]));
        at += +words[2] + 1;
      } else if (words[0] === 'named') {
        let given;
        try {
          given = new TextEncoder().encode(decodeURIComponent(words[2]));
        } catch (e) {
          throw damaged(shown);
        }
        notes.push('the walk was made with a ' + words[1] + ' of its own' + (given.length ? ', ' + quoted(given) : '') +
                   ', which the link does not carry: it plays with this page\'s');
      } else {
        throw damaged(shown);
      }
    }
  }

  return {
    // The program's name, its data files in dataDir of the PC's file system, and the site's bytes of each.
    setUp: function (name, names, dir, builtInFiles) {
      program = name;
      dataFiles = names;
      dataDir = dir;
      builtIn = builtInFiles;
    },
    open: open,
  };
})();
