// The page's own controls around the terminal: fullscreen, the button "≡" that shows the panels
// over a collapsed page, and the line that says how to get back to the program while the keyboard
// is on the page. Each control gives the keyboard back to the terminal.

const byId = (id) => document.getElementById(id);

export function setPanelsOpen(open) {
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
    const hint = () => showFocusHint(running());
    document.addEventListener("focusin", hint);
    document.addEventListener("focusout", () => setTimeout(hint));
    window.addEventListener("blur", hint);
    window.addEventListener("focus", hint);
}
