// The browser's local storage, where the browser allows it (not in every private window, nor every
// file:// page): what cannot be kept is not kept, and `refused()` is told so (the storage is full
// or disabled). `place` is the storage to use (the window's localStorage, looked up when used:
// reading it may throw too).

export const ScreenReaderKey = "addrmodes.screenReaderMode";
// The terminal's renderer chosen by hand, "dom" or "webgl", for a machine where the page's own
// choice is wrong (and for the tests): set it in the browser's console with
// localStorage.setItem("addrmodes.renderer", "dom").
export const RendererKey = "addrmodes.renderer";
// The teacher's own text, kept for the page at this address.
export const ownTextKey = (pathname) => `addrmodes.ownText ${pathname}`;

export function makeStorage(place = () => localStorage, refused = () => {}) {
    return {
        get(key) {
            try { return place().getItem(key); } catch { return null; }
        },
        set(key, value) {
            try {
                place().setItem(key, value);
                return true;
            } catch {
                refused();
                return false;
            }
        },
        remove(key) {
            try { place().removeItem(key); } catch { /* nothing kept */ }
        },
    };
}
