// The site kept for use offline, by a service worker over the folder of
// mapwalk's page. The build writes above this one line,
//   const kSite = { version: HASH, files: [...] };
// with a hash of the site's files, so that a site that changed is a new
// service worker: the browser installs it at the next visit, and it keeps
// the site's files anew in a cache of its own and drops the old one.
//
// Every request goes to the network first, so that the page online is the
// site as served now; the response is kept, and the cache answers when the
// network does not (offline).
'use strict';

// The caches of this folder's site, by version (other folders of the same
// server keep theirs).
const kPrefix = 'mapwalk ' + self.registration.scope + ' ';
const kCache = kPrefix + kSite.version;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    await cache.addAll(kSite.files.map((file) => new Request(file, { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(kPrefix) && name !== kCache) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope)) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    try {
      // Revalidated: not a copy that the browser's own cache still takes for fresh.
      const response = await fetch(request, { cache: 'no-cache' });
      if (response.status === 200) event.waitUntil(cache.put(request, response.clone()).catch(() => {}));
      return response;
    } catch (offline) {
      // A page's address may carry a query (?keys=): the page is the same.
      const kept = await cache.match(request, { ignoreSearch: request.mode === 'navigate' });
      if (kept) return kept;
      throw offline;
    }
  })());
});
