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

// `running()`: whether the program runs; `fitTerminal()` fits the terminal to the page's layout.
export function setUpControls(terminal, { running, fitTerminal }) {
    const root = document.documentElement;
    const fullscreen = byId("fullscreen");
    if (document.fullscreenEnabled) {
        fullscreen.hidden = false;
        fullscreen.addEventListener("click", () => {
            if (document.fullscreenElement) document.exitFullscreen();
            else root.requestFullscreen().catch(() => {});
            terminal.focus();
        });
        document.addEventListener("fullscreenchange", () => {
            fullscreen.setAttribute("aria-pressed", String(Boolean(document.fullscreenElement)));
            setPanelsOpen(false);
            fitTerminal();
        });
    }
    byId("more").addEventListener("click", () => {
        setPanelsOpen(!root.classList.contains("panels-open"));
    });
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
