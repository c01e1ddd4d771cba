// The page's service worker (sw.js beside index.html; the build writes in the page's files and a
// version made from their contents): after one visit the page starts and runs with no network.
// - It keeps every file of the page (PageFiles) in a cache of its version, fetched anew when it is
//   installed, and answers the page's requests from it, but for the theory text.
// - The theory text (wm.h) comes from the network first, so that a teacher's new text arrives at
//   the next start, and is kept; from the cache where the network fails or is too slow.
// - A new version (the browser finds a changed sw.js as the page starts) is installed beside the
//   one that runs and waits (the page says so). At the next start of the page, when no other
//   window of it is open, the waiting version takes over and the page is loaded again from it,
//   once it controls the window; the caches of older versions are removed.
/* global ADDRMODES_VERSION, ADDRMODES_FILES */
const Version = ADDRMODES_VERSION;
const Files = ADDRMODES_FILES;
const CacheName = `addrmodes-${Version}`;
const Theory = "wm.h";
// How long the theory text may take from the network before the one kept is used.
const TheoryWait = 4000;
const TakeOver = "take over";

self.addEventListener("install", (event) => {
    event.waitUntil(caches.open(CacheName).then((cache) =>
        cache.addAll(Files.map((name) => new Request(name, { cache: "reload" })))));
});

self.addEventListener("activate", (event) => {
    event.waitUntil((async () => {
        for (const name of await caches.keys())
            if (name.startsWith("addrmodes-") && name !== CacheName) await caches.delete(name);
        // The page that installed the first version uses it from now on too (its later files,
        // the theory text of its next run).
        await self.clients.claim();
    })());
});

self.addEventListener("message", (event) => {
    if (event.data === TakeOver) self.skipWaiting();
});

// The file of the page's folder that `url` names ("index.html" for the folder), or null.
function fileOf(url) {
    const scope = new URL(self.registration.scope);
    if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
    return decodeURIComponent(url.pathname.slice(scope.pathname.length)) || "index.html";
}

const kept = (name) => caches.open(CacheName).then((cache) => cache.match(name));

async function fromCache(name, request) {
    return (await kept(name)) ?? fetch(request);
}

async function theoryText(request) {
    const network = fetch(request);
    const wait = new Promise((resolve) => setTimeout(resolve, TheoryWait, null));
    try {
        const response = await Promise.race([network, wait]);
        if (response === null) return (await kept(Theory)) ?? network;
        // A missing text is missing (the program says so); only a text that came is kept.
        if (response.ok) {
            const cache = await caches.open(CacheName);
            await cache.put(Theory, response.clone());
        }
        return response;
    } catch {
        return (await kept(Theory)) ?? Response.error();
    }
}

// What the window gets while the new version takes over: it loads the page again once the new
// version controls it (or after a while, where that never comes), so that the page's own request
// goes to the new version alone. (Loaded again at once, it could reach this version while it is
// being replaced, and a navigation caught so can hang.)
const TakingOver = '<!doctype html><meta charset="utf-8"><link rel="icon" href="data:,"><script>' +
    'navigator.serviceWorker.addEventListener("controllerchange", () => location.reload());' +
    "setTimeout(() => location.reload(), 3000);</script>";

// The page itself: from the cache; but where a new version waits and no other window of the page
// is open (this navigation replaces the one window, or opens the first), the new version takes
// over and the page loads again, from it.
async function page(request) {
    const waiting = self.registration.waiting;
    if (waiting) {
        const windows = await self.clients.matchAll({ type: "window" });
        if (windows.length <= 1) {
            waiting.postMessage(TakeOver);
            return new Response(TakingOver, { headers: { "Content-Type": "text/html; charset=utf-8" } });
        }
    }
    return fromCache("index.html", request);
}

self.addEventListener("fetch", (event) => {
    const { request } = event;
    if (request.method !== "GET") return;
    const name = fileOf(new URL(request.url));
    if (name === null) return;
    if (request.mode === "navigate" && name === "index.html") event.respondWith(page(request));
    else if (name === Theory) event.respondWith(theoryText(request));
    else if (Files.includes(name)) event.respondWith(fromCache(name, request));
});
