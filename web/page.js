// The page around the program: an 80x25 terminal (xterm.js, drawn by its WebGL renderer where the
// browser has WebGL, by its DOM renderer otherwise) with the PC's sixteen colours, as large as
// the window allows in whole device pixels per cell; the theory file "wm.h" fetched from beside
// the page (or, in the one-file page, taken from inside it); one run of the program at a time;
// on-screen keys for touch screens; and a line saying whether the program runs or how it ended.
// The first frame comes first: the DOM renderer, ready soonest, draws it, and the WebGL renderer
// takes over after it at the same size.
// xterm.js keeps the blink attribute but does not show it: the page makes blinking text blink
// itself. `window.term` is the terminal and `window.addrmodesPage` the page's state (the browser
// tests read both).
"use strict";

(function () {
    // The sixteen PC colours, in ANSI order (the renderer sends PC blue as ANSI 4, and so on).
    const Palette = {
        black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
        blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
        brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55",
        brightYellow: "#ffff55", brightBlue: "#5555ff", brightMagenta: "#ff55ff",
        brightCyan: "#55ffff", brightWhite: "#ffffff",
    };
    const Columns = 80, Rows = 25;
    const FontFamily = '"AddrmodesMono", monospace';

    const status = document.getElementById("status");
    const restart = document.getElementById("restart");
    const screenArea = document.getElementById("screen-area");
    const touchKeys = document.getElementById("touch-keys");
    const keysToggle = document.getElementById("keys-toggle");
    const phoneKeyboard = document.getElementById("phone-keyboard");
    const fullscreen = document.getElementById("fullscreen");
    const screenReader = document.getElementById("screen-reader");
    const terminalElement = document.getElementById("terminal");

    // In the one-file page the page's other files come inside it (web/one_file_page.mjs says how).
    const embedded = window.addrmodesEmbedded ?? null;

    const page = {
        terminal: null,
        renderer: null,     // "webgl" or "dom"
        settled: false,     // the renderer is the one that stays (WebGL, or DOM without it)
        state: "loading",   // "loading", "running", "ended"
        exitCode: null,
        keyWaits: 0,        // how many times the program has waited for a key
        writesPending: 0,   // output handed to the terminal and not yet parsed by it
        runs: 0,
        blinking: [],       // the runs of blinking characters shown: { column, row, length }, 1-based
    };
    window.addrmodesPage = page;

    let program = null;  // the running instance, if any

    function say(text) {
        status.textContent = text;
    }

    function fromBase64(text) {
        if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
        const binary = atob(text);
        const bytes = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
        return bytes;
    }

    // ---- The page's files: beside it, or inside the one file -----------------------------------

    // The bytes of a file inside the one file: its gzip form in base64, opened with the browser's
    // DecompressionStream.
    async function unpack(name) {
        const packed = embedded.files[name];
        if (packed === undefined) throw new Error(`${name} is not inside the page`);
        const stream = new Response(fromBase64(packed)).body.pipeThrough(new DecompressionStream("gzip"));
        return new Uint8Array(await new Response(stream).arrayBuffer());
    }

    // Runs the script `name`: the file beside the page, or the one inside the one file (unpacked
    // already, as `code`, where given).
    async function runScript(name, code) {
        const script = document.createElement("script");
        if (embedded) {
            script.textContent = new TextDecoder().decode(await (code ?? unpack(name)));
            document.head.append(script);  // it runs here and now
            return;
        }
        await new Promise((resolve, reject) => {
            script.onload = resolve;
            script.onerror = () => reject(new Error(`${name} could not be loaded`));
            script.src = name;
            document.head.append(script);
        });
    }

    // In the one file its scripts are unpacked first, side by side (main runs them in order), as
    // the page can do nothing before xterm.js has run.
    const unpackedScripts = embedded ? embedded.scripts.map(unpack) : [];

    // ---- Blinking ----------------------------------------------------------------------------

    const AnsiColours = Object.values(Palette);
    let blinkLayer = null;

    // Covers each run of blinking characters with a box in its background colour that comes and
    // goes, as the PC's blinking attribute does. The boxes are placed in fractions of the screen,
    // so that they stay on their cells whatever size the terminal takes.
    function showBlinking() {
        const terminal = page.terminal;
        const buffer = terminal.buffer.active;
        const runs = [];
        for (let y = 0; y < terminal.rows; y++) {
            const line = buffer.getLine(buffer.viewportY + y);
            for (let x = 0; x < terminal.cols; x++) {
                const cell = line.getCell(x);
                if (!cell.isBlink() || (cell.getChars() || " ") === " ") continue;
                const background = cell.isBgPalette() ? AnsiColours[cell.getBgColor()] : "#000000";
                const last = runs[runs.length - 1];
                if (last && last.row === y + 1 && last.column + last.length === x + 1 &&
                    last.background === background)
                    last.length += 1;
                else
                    runs.push({ column: x + 1, row: y + 1, length: 1, background });
            }
        }
        const percent = (part, whole) => `${(100 * part) / whole}%`;
        blinkLayer.replaceChildren(...runs.map((run) => {
            const box = document.createElement("div");
            box.className = "blink";
            Object.assign(box.style, {
                left: percent(run.column - 1, terminal.cols), top: percent(run.row - 1, terminal.rows),
                width: percent(run.length, terminal.cols), height: percent(1, terminal.rows),
                background: run.background,
            });
            return box;
        }));
        page.blinking = runs.map(({ column, row, length }) => ({ column, row, length }));
    }

    // The terminal holds all the program has written, and the program waits or has ended: the
    // frame is complete. The page opens the terminal on the first (main, below).
    let firstFrameDone;
    const firstFrame = new Promise((resolve) => { firstFrameDone = resolve; });
    function frameComplete() {
        if (page.writesPending === 0 && (page.keyWaits > 0 || page.state === "ended")) firstFrameDone();
    }

    function write(bytes) {
        page.writesPending += 1;
        page.terminal.write(bytes, () => {
            page.writesPending -= 1;
            if (page.writesPending === 0 && blinkLayer) showBlinking();
            frameComplete();
        });
    }

    // ---- The terminal's size -------------------------------------------------------------------

    // The glyph box xterm.js measures at `fontSize`: the advance of "W" and the font's ascent plus
    // descent, in CSS pixels. The browser takes font sizes and advances in small steps, so sizes
    // are found by measuring, not by scaling; each size measured is kept, as the first measure of
    // a size is slow (the browser makes the font at that size).
    const measuring = document.createElement("canvas").getContext("2d");
    const glyphBoxes = new Map();
    function glyphBox(fontSize) {
        let box = glyphBoxes.get(fontSize);
        if (!box) {
            measuring.font = `${fontSize}px ${FontFamily}`;
            const metrics = measuring.measureText("W");
            box = { width: metrics.width, height: metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent };
            glyphBoxes.set(fontSize, box);
        }
        return box;
    }

    // The cell xterm.js makes of the glyph box, in device pixels: the WebGL renderer rounds the
    // width down to whole pixels, the DOM renderer keeps it; both round the height up.
    function cellAt(fontSize, dpr) {
        const box = glyphBox(fontSize);
        const width = box.width * dpr;
        return { width: page.renderer === "webgl" ? Math.floor(width) : width, height: Math.ceil(box.height * dpr) };
    }

    // The font size whose cell is `width` device pixels wide: for the WebGL renderer the smallest
    // that gives it; for the DOM renderer the one nearest to it (advances come in small steps, so
    // a width may be a hair more or less). The advance grows nearly in proportion to the size
    // (the browser takes sizes in steps of about 1/64 pixel): the search starts from the
    // proportional size, with the size a step beyond it on the side where the answer lies,
    // widened until the two hold the answer, and ends within 1/256 pixel of font size.
    const SizeStep = 1 / 64;
    function fontSizeFor(width, dpr) {
        const proportional = (100 * width) / (glyphBox(100).width * dpr);
        let small = proportional, large = proportional;
        if (cellAt(proportional, dpr).width >= width) {
            for (let reach = SizeStep; small > 0.5 && cellAt(small, dpr).width >= width; reach *= 2) {
                large = small;
                small = Math.max(large - reach, 0.5);
            }
        } else {
            for (let reach = SizeStep; cellAt(large, dpr).width < width; reach *= 2) {
                small = large;
                large = small + reach;
            }
        }
        while (large - small > SizeStep / 4) {
            const middle = (small + large) / 2;
            if (cellAt(middle, dpr).width >= width) large = middle;
            else small = middle;
        }
        if (page.renderer === "webgl") return large;
        const error = (size) => Math.abs(cellAt(size, dpr).width - width);
        return error(small) < error(large) ? small : large;
    }

    // The largest cell, in whole device pixels, at which 80x25 cells fit in the terminal's area
    // (`area`, where it lies).
    function bestFit(dpr) {
        const area = screenArea.getBoundingClientRect();
        const width = screenArea.clientWidth * dpr, height = screenArea.clientHeight * dpr;
        // The widest cell whose height fits too; the narrowest, 2 device pixels, at the least. A
        // cell too tall even at a step below its proportional size is passed over at once.
        for (let cellWidth = Math.max(Math.floor(width / Columns), 2); ; cellWidth--) {
            const below = (100 * cellWidth) / (glyphBox(100).width * dpr) - SizeStep;
            if (cellWidth > 2 && cellAt(below, dpr).height * Rows > height) continue;
            const fontSize = fontSizeFor(cellWidth, dpr);
            const cellHeight = cellAt(fontSize, dpr).height;
            if (cellWidth <= 2 || cellHeight * Rows <= height)
                return { fontSize, width: cellWidth, height: cellHeight, area };
        }
    }

    // Sizes the terminal to the best fit (`fit`, where it has just been found) and places it in the
    // middle of its area, on whole device pixels (a canvas drawn between pixels is blurred).
    function fitTerminal(fit) {
        const terminal = page.terminal;
        if (!terminal) return;
        const dpr = window.devicePixelRatio || 1;
        fit ??= bestFit(dpr);
        if (terminal.options.fontSize !== fit.fontSize) terminal.options.fontSize = fit.fontSize;
        const area = fit.area;
        const place = (start, free) => Math.round((start + Math.max(free, 0) / 2) * dpr) / dpr - start;
        terminalElement.style.left = `${place(area.left, area.width - (Columns * fit.width) / dpr)}px`;
        terminalElement.style.top = `${place(area.top, area.height - (Rows * fit.height) / dpr)}px`;
    }

    // ---- Keys ---------------------------------------------------------------------------------

    // What the terminal sends for each on-screen key: what it sends for the key itself.
    function keyData(name) {
        const cursorKeys = page.terminal.modes.applicationCursorKeysMode ? "\x1bO" : "\x1b[";
        switch (name) {
            case "Backspace": return "\x7f";
            case "Enter": return "\r";
            case "Escape": return "\x1b";
            case "ArrowUp": return cursorKeys + "A";
            case "ArrowDown": return cursorKeys + "B";
            case "Space": return " ";
            case "Alt+X": return "\x1bx";
            default: return name;
        }
    }

    const touchScreen = matchMedia("(any-pointer: coarse)").matches || navigator.maxTouchPoints > 0;

    function showTouchKeys(shown) {
        touchKeys.hidden = !shown;
        keysToggle.setAttribute("aria-pressed", String(shown));
    }

    // On a touch screen the terminal's input field does not bring up the device's own keyboard
    // (a keyboard plugged in still types) until the user asks for it.
    function allowDeviceKeyboard(allowed) {
        const input = page.terminal.textarea;
        if (allowed) input.removeAttribute("inputmode");
        else input.setAttribute("inputmode", "none");
    }

    function setUpKeys() {
        for (const button of touchKeys.querySelectorAll("button[data-key]")) {
            // A tap leaves the focus where it was, so that no keyboard opens and a key pressed
            // later on a real keyboard does not press the on-screen key again.
            button.addEventListener("pointerdown", (event) => event.preventDefault());
            button.addEventListener("click", () => {
                page.terminal.input(keyData(button.dataset.key), true);
            });
        }
        keysToggle.addEventListener("click", () => {
            showTouchKeys(touchKeys.hidden);
            page.terminal.focus();
        });
        if (touchScreen) {
            allowDeviceKeyboard(false);
            phoneKeyboard.hidden = false;
            phoneKeyboard.addEventListener("click", () => {
                allowDeviceKeyboard(true);
                page.terminal.focus();
            });
        }
    }

    // ---- The page's controls (each gives the keyboard back to the terminal) -----------------

    function setUpControls() {
        if (document.fullscreenEnabled) {
            fullscreen.hidden = false;
            fullscreen.addEventListener("click", () => {
                if (document.fullscreenElement) document.exitFullscreen();
                else document.documentElement.requestFullscreen().catch(() => {});
                page.terminal.focus();
            });
            document.addEventListener("fullscreenchange", () => {
                fullscreen.setAttribute("aria-pressed", String(Boolean(document.fullscreenElement)));
            });
        }
        screenReader.checked = false;
        screenReader.addEventListener("change", () => {
            page.terminal.options.screenReaderMode = screenReader.checked;
            // Keys go to the program again, as before the switch.
            page.terminal.focus();
        });
        restart.addEventListener("click", start);
    }

    // ---- The program ----------------------------------------------------------------------------

    // index.html asks for the program (and compiles it) and the theory file of the first run as it
    // starts to load, before its scripts; the requests are taken up here.
    const early = window.addrmodesEarly ?? {};

    // The theory file: `request`, the answer to a request made already, or a request made now.
    async function theoryFile(request) {
        if (embedded) return embedded.theoryFile === null ? null : fromBase64(embedded.theoryFile);
        try {
            const response = await (request ?? fetch("wm.h", { cache: "no-store" }));
            if (!response.ok) return null;
            return new Uint8Array(await response.arrayBuffer());
        } catch {
            return null;
        }
    }

    // The program's WebAssembly, compiled once (in the folder, by index.html as it arrives), and the
    // theory file for the first run, fetched meanwhile too; each later run fetches it anew.
    const compiledProgram = embedded
        ? unpack("addrmodes.wasm").then((bytes) => WebAssembly.compile(bytes))
        : early.program ?? Promise.reject(new Error("index.html has not asked for addrmodes.wasm"));
    compiledProgram.catch(() => {});  // reported when a run needs it
    let firstTheory = theoryFile(early.theory);

    function loadFailed(error) {
        program = null;
        page.state = "ended";
        say(`Программа не загрузилась / The program could not be loaded: ${error}`);
        restart.hidden = false;
        firstFrameDone();
    }

    async function start() {
        restart.hidden = true;
        page.state = "loading";
        page.exitCode = null;
        say("Загрузка... / Loading...");
        if (page.runs > 0) page.terminal.reset();
        const theory = await (firstTheory ?? theoryFile());
        firstTheory = null;
        page.runs += 1;
        page.state = "running";
        say("Программа работает / The program is running");
        page.terminal.focus();
        const instance = {
            theoryFile: theory,
            onOutput: write,
            onWaitingForKey: () => {
                page.keyWaits += 1;
                frameComplete();
            },
            onProgramEnd: (exitCode) => {
                program = null;
                page.state = "ended";
                page.exitCode = exitCode;
                say(`Программа завершена, код выхода ${exitCode} / ` +
                    `The program has ended with exit code ${exitCode}`);
                restart.hidden = false;
                restart.focus();
                frameComplete();
            },
            // A new instance of the module compiled above, for each run: made at once where the
            // browser allows (the module is compiled), so that the program runs in this same task.
            instantiateWasm: (imports, receive) => {
                compiledProgram
                    .then((module) => {
                        let created;
                        try {
                            created = new WebAssembly.Instance(module, imports);
                        } catch {
                            return WebAssembly.instantiate(module, imports).then((later) => receive(later, module));
                        }
                        return receive(created, module);
                    })
                    .catch(loadFailed);
                return {};
            },
        };
        // The program starts as soon as its module is ready, and may wait for a key before the
        // promise settles: keys go to the instance from now on.
        program = instance;
        try {
            await createAddrmodes(instance);
        } catch (error) {
            loadFailed(error);
        }
    }

    // The WebGL renderer draws the box-drawing and block characters itself, so that they join at
    // every size; without WebGL, or when its context is lost, the DOM renderer draws the terminal.
    function useWebgl(terminal) {
        if (typeof WebglAddon === "undefined") return false;
        try {
            const webgl = new WebglAddon.WebglAddon();
            webgl.onContextLoss(() => {
                webgl.dispose();
                page.renderer = "dom";
                fitTerminal();
            });
            terminal.loadAddon(webgl);
            return true;
        } catch {
            return false;
        }
    }

    // The WebGL renderer takes over from the DOM renderer once the first frame is on the screen
    // (its set-up takes longer than the whole first frame); both are fitted to the same whole cell,
    // so the terminal keeps its place and size.
    function bringInWebgl() {
        // The next animation frame draws the first frame; the work starts after it, with the
        // keyboard's focus (which makes the browser lay the page out again).
        requestAnimationFrame(() => setTimeout(async () => {
            if (program) page.terminal.focus();
            try {
                await runScript("addon-webgl.js");
                if (useWebgl(page.terminal)) {
                    page.renderer = "webgl";
                    fitTerminal();
                }
            } catch {
                // The DOM renderer stays.
            }
            page.settled = true;
        }));
    }

    // The first frame first: the terminal is made at its size, the program runs and its first frame
    // is parsed into the terminal, and only then does the terminal open, so that its first drawing
    // (by the DOM renderer, ready soonest) shows that frame. The font, the compiled program and the
    // theory text are all here by then, as a rule, having been asked for as the page started.
    async function main() {
        const fontLoaded = document.fonts.load(`16px ${FontFamily}`);
        for (const [k, code] of unpackedScripts.entries()) await runScript(embedded.scripts[k], code);
        await Promise.allSettled([fontLoaded, firstTheory]);
        // Made at its size, in the area the on-screen keys leave where they are shown: a terminal
        // resized after it has opened measures and lays out anew.
        showTouchKeys(touchScreen);
        page.renderer = "dom";
        const fit = bestFit(window.devicePixelRatio || 1);
        const terminal = new Terminal({
            cols: Columns,
            rows: Rows,
            fontFamily: FontFamily,
            fontSize: fit.fontSize,
            cursorBlink: true,
            cursorStyle: "underline",
            scrollback: 0,
            drawBoldTextInBrightColors: false,
            customGlyphs: true,
            theme: Object.assign({ background: "#000000", foreground: "#aaaaaa",
                                   cursor: "#aaaaaa" }, Palette),
        });
        page.terminal = terminal;
        const encoder = new TextEncoder();
        terminal.onData((data) => {
            if (program) program.sendInput(encoder.encode(data));
        });
        terminal.onBinary((data) => {
            if (program) program.sendInput(Uint8Array.from(data, (c) => c.charCodeAt(0) & 255));
        });
        const started = start();
        await firstFrame;

        terminal.open(terminalElement);
        blinkLayer = document.createElement("div");
        blinkLayer.id = "blink-layer";
        terminal.element.querySelector(".xterm-screen").appendChild(blinkLayer);
        showBlinking();
        fitTerminal(fit);
        new ResizeObserver(() => fitTerminal()).observe(screenArea);
        // A move to a screen of another pixel density changes no size the observer sees.
        window.addEventListener("resize", () => fitTerminal());
        setUpKeys();
        setUpControls();
        window.term = terminal;
        bringInWebgl();
        await started;
    }

    // A browser that cannot run the page's own scripts (one without DecompressionStream opening
    // the one file) says so in the status line.
    main().catch((error) => say(`Страница не загрузилась / The page could not be loaded: ${error}`));
})();
