// The page installed, and working offline after one visit: its manifest (manifest.webmanifest,
// named here, not in index.html: the one file and the learning system's package, made from the
// same index.html, have none) and its service worker (sw.js, which the build makes from
// web/src/service_worker.js), which keeps the page's files. A new version found on the server is
// installed beside the one that runs and taken at the next start; until then the page says so.
export function useServiceWorker() {
    const manifest = document.createElement("link");
    manifest.rel = "manifest";
    manifest.href = "manifest.webmanifest";
    document.head.append(manifest);
    // Browsers allow service workers only on a secure origin (https:, or localhost).
    if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
    const note = document.getElementById("update-note");
    navigator.serviceWorker.register("sw.js").then((registration) => {
        // A version waiting beside the one that runs this page (not the first, which takes over
        // at once).
        const waiting = () => {
            if (registration.waiting && navigator.serviceWorker.controller) note.hidden = false;
        };
        waiting();
        registration.addEventListener("updatefound", () => {
            registration.installing?.addEventListener("statechange", waiting);
        });
    }).catch(() => {
        // The page works on as it is, from the network.
    });
}
