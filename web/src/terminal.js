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

// The WebGL renderer for `terminal` (addon-webgl.js loaded), where the browser has WebGL: the
// addon, once it has taken over, or null. When its context is lost, `lost()` is called and the
// DOM renderer draws the terminal again.
export function useWebgl(terminal, lost) {
    const WebglAddon = xtermWebgl();
    if (WebglAddon === undefined) return null;
    try {
        const webgl = new WebglAddon.WebglAddon();
        webgl.onContextLoss(() => {
            webgl.dispose();
            lost();
        });
        terminal.loadAddon(webgl);
        return webgl;
    } catch {
        return null;
    }
}

// The name the browser gives its WebGL 2 renderer (its driver, where it tells it), or null where
// it has no WebGL 2 (which xterm.js's WebGL renderer needs).
export function webglRendererName() {
    const gl = document.createElement("canvas").getContext("webgl2");
    if (!gl) return null;
    const info = gl.getExtension("WEBGL_debug_renderer_info");
    const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    gl.getExtension("WEBGL_lose_context")?.loseContext();
    return name;
}

// Whether a WebGL renderer of that name draws in software, on the processor (Chromium's
// SwiftShader, Mesa's llvmpipe and softpipe, Windows' Basic Render Driver, ...): there each frame
// takes longer than the DOM renderer's.
export const softwareWebgl = (name) =>
    /swiftshader|llvmpipe|softpipe|software|basic render|mesa offscreen|subzero/i.test(name);

// The renderer that draws the terminal after its first frame, from `chosen` (what the browser
// keeps under RendererKey: "dom" or "webgl" chosen by hand, or nothing), the WebGL renderer's
// name (null: none) and, where both were measured, the time each takes to draw the whole screen
// (paintTime, in milliseconds): { renderer, reason }.
export function chooseRenderer({ chosen, webglName, dom = null, webgl = null }) {
    if (chosen === "dom" || chosen === "webgl") return { renderer: chosen, reason: "chosen" };
    if (webglName === null) return { renderer: "dom", reason: "no WebGL" };
    if (softwareWebgl(webglName)) return { renderer: "dom", reason: "software WebGL" };
    if (dom !== null && webgl !== null && webgl > dom) return { renderer: "dom", reason: "WebGL slower" };
    return { renderer: "webgl", reason: "WebGL" };
}

// The median time (ms) from asking `terminal` to draw its whole screen again to the end of the
// frame that shows it, over a few such frames: how long a key's answer takes to paint with the
// renderer it has.
export async function paintTime(terminal, frames = 5) {
    const times = [];
    for (let k = 0; k < frames; k++) {
        times.push(await new Promise((resolve) => {
            const start = performance.now();
            terminal.refresh(0, terminal.rows - 1);
            // After the terminal's own frame callback, and after that frame's paint.
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start)));
        }));
    }
    return times.sort((a, b) => a - b)[Math.floor(frames / 2)];
}
