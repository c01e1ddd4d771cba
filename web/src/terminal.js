// The page's xterm.js terminal: made at the size found for it, in the PC's colours, its own words
// in the page's language; drawn first by the DOM renderer, ready soonest, then by the WebGL
// renderer, which draws the box-drawing and block characters itself so that they join at every
// size.
import { xtermTerminal, xtermWebgl } from "./globals.js";
import { Columns, DefaultBackground, DefaultForeground, FontFamily, Palette, Rows } from "./screen.js";

// A terminal at `fit` (as the sizing proposes it) that sends what it is typed to `send(bytes)`.
export function makeTerminal(fit, send) {
    const Terminal = xtermTerminal();
    // What xterm.js itself says to assistive technology, in the page's language (the input field
    // is named bilingually by the page, its English half marked: screen_reader.js).
    Terminal.strings.promptLabel = "Ввод для программы";
    Terminal.strings.tooMuchOutput = "Вывода слишком много, читайте строки экрана";
    const reducedMotion = matchMedia("(prefers-reduced-motion: reduce)");
    const terminal = new Terminal({
        cols: Columns,
        rows: Rows,
        fontFamily: FontFamily,
        fontSize: fit.fontSize,
        lineHeight: fit.lineHeight,
        cursorBlink: !reducedMotion.matches,
        cursorStyle: "underline",
        scrollback: 0,
        drawBoldTextInBrightColors: false,
        customGlyphs: true,
        theme: Object.assign({ background: DefaultBackground, foreground: DefaultForeground,
                               cursor: DefaultForeground }, Palette),
    });
    reducedMotion.addEventListener("change", () => {
        terminal.options.cursorBlink = !reducedMotion.matches;
    });
    const encoder = new TextEncoder();
    terminal.onData((data) => send(encoder.encode(data)));
    terminal.onBinary((data) => send(Uint8Array.from(data, (c) => c.charCodeAt(0) & 255)));
    return terminal;
}

// The WebGL renderer for `terminal` (addon-webgl.js loaded), where the browser has WebGL: true
// where it has taken over. When its context is lost, `lost()` is called and the DOM renderer
// draws the terminal again.
export function useWebgl(terminal, lost) {
    const WebglAddon = xtermWebgl();
    if (WebglAddon === undefined) return false;
    try {
        const webgl = new WebglAddon.WebglAddon();
        webgl.onContextLoss(() => {
            webgl.dispose();
            lost();
        });
        terminal.loadAddon(webgl);
        return true;
    } catch {
        return false;
    }
}
