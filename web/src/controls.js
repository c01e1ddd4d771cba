// The page's own controls around the terminal: fullscreen, the button "≡" that shows the panels
// over a collapsed page, and the line that says how to get back to the program while the keyboard
// is on the page. Each control gives the keyboard back to the terminal.

const byId = (id) => document.getElementById(id);

let openedByFocus = false;  // the panels were shown by the focus, not by "≡"

export function setPanelsOpen(open, byFocus = false) {
    openedByFocus = open && byFocus;
    document.documentElement.classList.toggle("panels-open", open);
    byId("more").setAttribute("aria-expanded", String(open));
}

// While the keyboard is on the page rather than in the running program (`running`), a line over
// the terminal says how to get back.
export function showFocusHint(running) {
    const away = running && document.hasFocus() && !byId("terminal").contains(document.activeElement);
    document.documentElement.classList.toggle("focus-away", away);
}

// The controls this browser has, shown from the start (web/src/early.js calls it before it lays
// the page out), so that the room the terminal is sized in stays the same when they come to work:
// fullscreen where the browser allows it, the device's keyboard on a touch screen.
export function showPageControls(touchScreen) {
    byId("fullscreen").hidden = !document.fullscreenEnabled;
    byId("phone-keyboard").hidden = !touchScreen;
}

// "≡", which works from the start: it shows the panels over the collapsed page.
export function setUpPanels() {
    byId("more").addEventListener("click", () => {
        setPanelsOpen(!document.documentElement.classList.contains("panels-open"));
    });
}

// The controls marked in index.html as not working until the program is ready (aria-disabled,
// described by the reason in the loading note) made to work. A click on a control so marked does
// nothing (early.js stops it).
export function enableControls() {
    for (const control of document.querySelectorAll("[aria-disabled='true']")) {
        control.removeAttribute("aria-disabled");
        if (control.getAttribute("aria-describedby") === "loading-reason") control.removeAttribute("aria-describedby");
    }
}

// `running()`: whether the program runs; `fitTerminal()` fits the terminal to the page's layout.
export function setUpControls(terminal, { running, fitTerminal }) {
    const root = document.documentElement;
    const fullscreen = byId("fullscreen");
    if (document.fullscreenEnabled) {
        fullscreen.addEventListener("click", () => {
            if (document.fullscreenElement) document.exitFullscreen();
            else document.documentElement.requestFullscreen().catch(() => {});
            terminal.focus();
        });
        document.addEventListener("fullscreenchange", () => {
            fullscreen.setAttribute("aria-pressed", String(Boolean(document.fullscreenElement)));
            setPanelsOpen(false);
            fitTerminal();
        });
    }
    // Behind "≡" the panels are still there for assistive technology and the keyboard: a control
    // of theirs that takes the focus shows them, until the focus is back in the terminal.
    for (const panel of document.querySelectorAll(".panel"))
        panel.addEventListener("focusin", () => {
            if (!root.classList.contains("collapsed") || root.classList.contains("panels-open")) return;
            setPanelsOpen(true, true);
        });
    byId("terminal").addEventListener("focusin", () => {
        if (openedByFocus) setPanelsOpen(false);
    });
    const hint = () => showFocusHint(running());
    document.addEventListener("focusin", hint);
    document.addEventListener("focusout", () => setTimeout(hint));
    window.addEventListener("blur", hint);
    window.addEventListener("focus", hint);
}
