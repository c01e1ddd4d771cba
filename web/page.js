// The page around the program: an 80x25 terminal (xterm.js, drawn by its WebGL renderer where the
// browser has WebGL, by its DOM renderer otherwise) with the PC's sixteen colours, as large as
// the window allows in whole device pixels per cell; the theory file "wm.h" fetched from beside
// the page (or, in the one-file page, taken from inside it), or a teacher's own text opened in the
// page; one run of the program at a time; on-screen keys for touch screens; the screen's text for
// a screen reader; a picture of the screen and the page itself with the teacher's text to save;
// and a line saying whether the program runs or how it ended.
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
    const DefaultForeground = "#aaaaaa", DefaultBackground = "#000000";
    const Columns = 80, Rows = 25;
    const FontFamily = '"AddrmodesMono", monospace';
    // A landscape screen at most this high (CSS pixels) is collapsed: the keys beside the terminal.
    const ShortLandscape = 500;
    // The performance mark of the moment the terminal opens on the program's first frame.
    const FirstFrameMark = "addrmodes: first frame";
    // What is kept in the browser's local storage.
    const ScreenReaderKey = "addrmodes.screenReaderMode";
    const OwnTextKey = `addrmodes.ownText ${location.pathname}`;

    const byId = (id) => document.getElementById(id);
    const root = document.documentElement;
    const mainElement = document.querySelector("main");
    const status = byId("status");
    const restart = byId("restart");
    const endNotice = byId("end-notice");
    const endText = byId("end-text");
    const screenArea = byId("screen-area");
    const side = byId("side");
    const touchKeys = byId("touch-keys");
    const more = byId("more");
    const keysToggle = byId("keys-toggle");
    const phoneKeyboard = byId("phone-keyboard");
    const fullscreen = byId("fullscreen");
    const screenReader = byId("screen-reader");
    const rotateHint = byId("rotate-hint");
    const terminalElement = byId("terminal");
    const openText = byId("open-text");
    const textFile = byId("text-file");
    const suppliedText = byId("supplied-text");
    const textNote = byId("text-note");
    const savePage = byId("save-page");
    const savePicture = byId("save-picture");

    // In the one-file page the page's other files come inside it, each opened with `unpack(name)`,
    // and the head of the file has already started opening those the first frame needs
    // (web/one_file_page.mjs says how).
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
        cell: null,         // the terminal's cell: { width, height } in device pixels, its font size
        ownText: null,      // the teacher's own text in use: { name, bytes, converted, replaced }
        announced: [],      // what the screen reader was last told, one text a row
        theoryText,         // () => the converter of teachers' texts, loaded at its first use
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

    function toBase64(bytes) {
        let binary = "";
        for (let i = 0; i < bytes.length; i += 0x8000)
            binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(binary);
    }

    // Local storage, where the browser allows it (not in every private window, nor every file://
    // page): what cannot be kept is simply not kept.
    const storage = {
        get(key) {
            try { return localStorage.getItem(key); } catch { return null; }
        },
        set(key, value) {
            try { localStorage.setItem(key, value); return true; } catch { return false; }
        },
        remove(key) {
            try { localStorage.removeItem(key); } catch { /* nothing kept */ }
        },
    };

    // A file the browser saves: `name`, from a Blob.
    function download(blob, name) {
        const link = document.createElement("a");
        link.href = URL.createObjectURL(blob);
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }

    // ---- The page's files: beside it, or inside the one file -----------------------------------

    // Loads and runs the script `name`: the file beside the page (those asked for together run in
    // the order asked for), or the one inside the one file. Each script is loaded once; the
    // promise settles once it has run.
    const scripts = new Map();
    function loadScript(name) {
        if (embedded) return embedded.load(name);
        if (!scripts.has(name)) {
            scripts.set(name, new Promise((resolve, reject) => {
                const script = document.createElement("script");
                script.async = false;
                script.onload = resolve;
                script.onerror = () => reject(new Error(`${name} could not be loaded`));
                script.src = name;
                document.head.append(script);
            }));
        }
        return scripts.get(name);
    }

    // The program's glue (addrmodes.js) and the terminal (xterm.js), asked for at once, the glue
    // to run first: the program starts as soon as it has run, while xterm.js may still be on its
    // way.
    const programScript = loadScript("addrmodes.js");
    const terminalScript = loadScript("xterm.js");
    terminalScript.catch(() => {});
    programScript.catch(() => {});

    // ---- The screen as the terminal holds it -------------------------------------------------

    const AnsiColours = Object.values(Palette);
    const colourOf = (isDefault, isPalette, value, fallback) =>
        isDefault ? fallback : isPalette ? AnsiColours[value] ?? fallback : fallback;
    const background = (cell) => colourOf(cell.isBgDefault(), cell.isBgPalette(), cell.getBgColor(), DefaultBackground);
    const foreground = (cell) => colourOf(cell.isFgDefault(), cell.isFgPalette(), cell.getFgColor(), DefaultForeground);

    // Calls `visit(cell, column, row)` for every cell of the screen, 0-based.
    function eachCell(visit) {
        const terminal = page.terminal;
        const buffer = terminal.buffer.active;
        for (let y = 0; y < terminal.rows; y++) {
            const line = buffer.getLine(buffer.viewportY + y);
            for (let x = 0; x < terminal.cols; x++) visit(line.getCell(x), x, y);
        }
    }

    // ---- Blinking ----------------------------------------------------------------------------

    let blinkLayer = null;

    // Covers each run of blinking characters with a box in its background colour that comes and
    // goes, as the PC's blinking attribute does. The boxes are placed in fractions of the screen,
    // so that they stay on their cells whatever size the terminal takes.
    function showBlinking() {
        const runs = [];
        eachCell((cell, x, y) => {
            if (!cell.isBlink() || (cell.getChars() || " ") === " ") return;
            const colour = background(cell);
            const last = runs[runs.length - 1];
            if (last && last.row === y + 1 && last.column + last.length === x + 1 && last.background === colour)
                last.length += 1;
            else
                runs.push({ column: x + 1, row: y + 1, length: 1, background: colour });
        });
        const percent = (part, whole) => `${(100 * part) / whole}%`;
        blinkLayer.replaceChildren(...runs.map((run) => {
            const box = document.createElement("div");
            box.className = "blink";
            Object.assign(box.style, {
                left: percent(run.column - 1, Columns), top: percent(run.row - 1, Rows),
                width: percent(run.length, Columns), height: percent(1, Rows),
                background: run.background,
            });
            return box;
        }));
        page.blinking = runs.map(({ column, row, length }) => ({ column, row, length }));
    }

    // ---- The screen for a screen reader --------------------------------------------------------

    // In screen-reader mode the page offers the screen's text, one list item a row, without the
    // box-drawing characters of the frame and the tables (the texts are as shown; blanks between
    // them are one), and marks as current a row that holds text on another background than most
    // of the window has (the menu's bar, the code being typed). Each time the program waits for
    // a key again, it announces, politely, the rows whose text changed and a row that took the
    // highlight; a row that only lost it is not read again.
    const BoxDrawing = /[\u2500-\u257f]/g;
    const screenText = document.createElement("ul");
    screenText.id = "screen-text";
    screenText.className = "visually-hidden";
    screenText.setAttribute("aria-label", "Текст экрана / The screen's text");
    const screenRows = Array.from({ length: Rows }, () => {
        const item = document.createElement("li");
        item.hidden = true;
        screenText.appendChild(item);
        return item;
    });
    const screenChanges = document.createElement("div");
    screenChanges.id = "screen-changes";
    screenChanges.className = "visually-hidden";
    screenChanges.setAttribute("aria-live", "polite");
    let readerMode = false;
    let announceOnSettle = false;

    // The screen's rows as { text, highlighted }.
    function readRows() {
        const backgrounds = new Map();
        eachCell((cell, x, y) => {
            if (y >= 1 && y <= 22 && x >= 1 && x <= 78) {
                const colour = background(cell);
                backgrounds.set(colour, (backgrounds.get(colour) ?? 0) + 1);
            }
        });
        const usual = [...backgrounds].sort((a, b) => b[1] - a[1])[0]?.[0] ?? DefaultBackground;
        const rows = Array.from({ length: Rows }, () => ({ text: "", highlighted: false }));
        eachCell((cell, x, y) => {
            const ch = (cell.getChars() || " ").replace(BoxDrawing, " ");
            rows[y].text += ch;
            if (ch !== " " && background(cell) !== usual) rows[y].highlighted = true;
        });
        for (const row of rows) row.text = row.text.replace(/\s+/g, " ").trim();
        return rows;
    }

    function showScreenText(rows) {
        rows.forEach((row, y) => {
            const item = screenRows[y];
            if (item.textContent !== row.text) item.textContent = row.text;
            item.hidden = row.text === "";
            if (row.highlighted) item.setAttribute("aria-current", "true");
            else item.removeAttribute("aria-current");
        });
    }

    function announceChanges(rows) {
        const before = page.announced;
        const changed = rows.filter((row, y) => row.text !== "" &&
            (row.text !== before[y]?.text || (row.highlighted && !before[y]?.highlighted)));
        page.announced = rows;
        if (changed.length === 0) return;
        screenChanges.replaceChildren(...changed.map((row) => {
            const line = document.createElement("p");
            line.textContent = row.text;
            return line;
        }));
    }

    // After the terminal has taken in what it was sent.
    function screenSettled() {
        if (blinkLayer) showBlinking();
        if (!readerMode) return;
        const rows = readRows();
        showScreenText(rows);
        if (announceOnSettle) {
            announceOnSettle = false;
            announceChanges(rows);
        }
    }

    // The program waits for a key, or has ended: what it drew for the last key is complete.
    function screenComplete() {
        announceOnSettle = true;
        if (page.writesPending === 0) screenSettled();
    }

    function setReaderMode(on) {
        readerMode = on;
        screenReader.checked = on;
        screenText.hidden = !on;
        screenChanges.replaceChildren();
        // What the screen shows now is there to read; what changes from here on is announced.
        page.announced = on && page.terminal ? readRows() : [];
        if (on && page.terminal) showScreenText(page.announced);
    }

    // The terminal holds all the program has written, and the program waits or has ended: the
    // frame is complete. The page opens the terminal on the first (main, below).
    let firstFrameDone;
    const firstFrame = new Promise((resolve) => { firstFrameDone = resolve; });
    function frameComplete() {
        if (page.writesPending === 0 && (page.keyWaits > 0 || page.state === "ended")) firstFrameDone();
    }

    // The program's output: into the terminal, or kept until the page has made it (the program
    // starts while xterm.js is still loading).
    let unwritten = [];
    function write(bytes) {
        page.writesPending += 1;
        if (page.terminal) page.terminal.write(bytes, written);
        else unwritten.push(bytes);
    }
    function written() {
        page.writesPending -= 1;
        if (page.writesPending === 0) screenSettled();
        frameComplete();
    }
    function writeUnwritten() {
        for (const bytes of unwritten) page.terminal.write(bytes, written);
        unwritten = [];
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

    // How the DOM renderer's rows stretch their text so that the box-drawing characters fill the
    // row, `rowHeight` device pixels high: the layout rounds the font's ascent and descent to
    // whole pixels and centres that box in the row, and the vertical line's ink reaches a little
    // beyond the font's ascent and descent, but not always to the row's edges. Scaled about the
    // ink's middle until it covers the row (which clips what goes beyond), with a pixel to spare
    // for the whole pixel the text's baseline is drawn on, a line runs on from row to row. The
    // ink is measured at a large size, where the canvas's whole pixels do not matter.
    function rowStretch(fontSize, rowHeight, dpr) {
        measuring.font = `1000px ${FontFamily}`;
        const line = measuring.measureText("\u2502");
        const size = fontSize * dpr;
        measuring.font = `${size}px ${FontFamily}`;
        const box = measuring.measureText("W");
        const baseline = (rowHeight - box.fontBoundingBoxAscent - box.fontBoundingBoxDescent) / 2 +
            box.fontBoundingBoxAscent;
        const top = baseline - (line.actualBoundingBoxAscent / 1000) * size;
        const bottom = baseline + (line.actualBoundingBoxDescent / 1000) * size;
        const middle = (top + bottom) / 2;
        const scale = (Math.max(middle, rowHeight - middle) + 1) / ((bottom - top) / 2);
        return { origin: middle / dpr, scale: Math.max(scale, 1) };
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

    // Whether `devicePixels` is exactly a whole number of CSS pixels, as xterm.js sizes the screen
    // (its CSS size is the device size over the ratio, rounded): otherwise the browser stretches
    // the canvas to the rounded size and its last column or row is cut or doubled.
    const wholeInCss = (devicePixels, dpr) =>
        Math.abs(Math.round(devicePixels / dpr) * dpr - devicePixels) < 1e-6;

    // The largest cell, in whole device pixels, at which 80x25 cells fit in `width` x `height`
    // CSS pixels: { fontSize, width, height, lineHeight }. Where the height leaves room, the cell
    // is up to an eighth taller than the glyph box (xterm.js's line height), so that a screen
    // whose width limits the terminal fills more of its height. Where the ratio is not whole, the
    // largest of the sizes not much smaller whose screen is whole CSS pixels both ways.
    const MaxLineHeight = 1.125;
    const fits = new Map();
    function bestFit(dpr, areaWidth, areaHeight) {
        const key = `${page.renderer} ${dpr} ${areaWidth} ${areaHeight}`;
        if (fits.has(key)) return fits.get(key);
        const width = areaWidth * dpr, height = areaHeight * dpr;
        let first = null, exact = null;
        // From the widest cell the glyph's proportions allow (a cell a pixel taller, from the
        // rounding, may still not fit), to the narrowest, 2 device pixels.
        const aspect = glyphBox(100).height / glyphBox(100).width;
        const widest = Math.min(Math.floor(width / Columns), Math.floor(Math.floor(height / Rows) / aspect) + 1);
        for (let cellWidth = Math.max(widest, 2); cellWidth >= 2 && !exact; cellWidth--) {
            // A cell too tall even at a step below its proportional size is passed over at once.
            const below = (100 * cellWidth) / (glyphBox(100).width * dpr) - SizeStep;
            if (cellWidth > 2 && cellAt(below, dpr).height * Rows > height) continue;
            const fontSize = fontSizeFor(cellWidth, dpr);
            const glyphHeight = cellAt(fontSize, dpr).height;
            if (glyphHeight * Rows > height && cellWidth > 2) continue;
            const tallest = Math.max(Math.min(Math.floor(height / Rows), Math.floor(glyphHeight * MaxLineHeight)), glyphHeight);
            // xterm.js makes the cell floor(glyph height x line height) high.
            const fit = (cellHeight) => ({ fontSize, width: cellWidth, height: cellHeight,
                                           lineHeight: (cellHeight + 0.5) / glyphHeight });
            first ??= fit(tallest);
            if (cellWidth < 0.85 * first.width) break;
            if (!wholeInCss(Columns * Math.round(cellWidth), dpr)) continue;
            for (let cellHeight = tallest; cellHeight >= glyphHeight && !exact; cellHeight--)
                if (wholeInCss(Rows * cellHeight, dpr)) exact = fit(cellHeight);
        }
        fits.set(key, exact ?? first);
        return exact ?? first;
    }

    // Whether the page is collapsed: in fullscreen, or on a short landscape screen.
    const collapsedAt = (width, height) => width > height && height <= ShortLandscape;
    function layOut() {
        const collapsed = Boolean(document.fullscreenElement) || collapsedAt(innerWidth, innerHeight);
        root.classList.toggle("collapsed", collapsed);
        if (!collapsed) setPanelsOpen(false);
    }

    // Sizes the terminal to the best fit (`fit`, where it has just been found) and places it in the
    // middle of its area, on whole device pixels (a canvas drawn between pixels is blurred).
    function fitTerminal(fit) {
        const terminal = page.terminal;
        if (!terminal) return;
        layOut();
        const dpr = window.devicePixelRatio || 1;
        fit ??= bestFit(dpr, screenArea.clientWidth, screenArea.clientHeight);
        if (terminal.options.fontSize !== fit.fontSize) terminal.options.fontSize = fit.fontSize;
        if (terminal.options.lineHeight !== fit.lineHeight) terminal.options.lineHeight = fit.lineHeight;
        page.cell = { width: fit.width, height: fit.height, fontSize: fit.fontSize, dpr };
        // The layout read before anything is changed, so that it is made once.
        const area = screenArea.getBoundingClientRect(), sideWidth = side.getBoundingClientRect().width;
        const place = (start, free) => Math.round((start + Math.max(free, 0) / 2) * dpr) / dpr - start;
        terminalElement.style.left = `${place(area.left, area.width - (Columns * fit.width) / dpr)}px`;
        terminalElement.style.top = `${place(area.top, area.height - (Rows * fit.height) / dpr)}px`;
        const stretch = rowStretch(fit.fontSize, fit.height, dpr);
        terminalElement.style.setProperty("--row-stretch", String(stretch.scale));
        terminalElement.style.setProperty("--row-stretch-origin", `${stretch.origin}px`);
        mainElement.style.setProperty("--side-width", `${sideWidth}px`);
        screenArea.style.setProperty("--terminal-width", `${(Columns * fit.width) / dpr}px`);
        screenArea.style.setProperty("--terminal-height", `${(Rows * fit.height) / dpr}px`);
        showRotateHint(dpr, fit);
    }

    // "Turn the device" where turning it would give a larger terminal: on a touch screen held
    // upright, when the area the terminal would have on its side (collapsed on a short screen,
    // otherwise with the page's other parts as high as now) takes larger cells.
    function showRotateHint(dpr, fit) {
        let larger = false;
        if (touchScreen && innerHeight > innerWidth && !document.fullscreenElement) {
            const width = innerHeight, height = innerWidth;
            const sideWidth = touchKeys.hidden ? 44 : 92;
            const area = collapsedAt(width, height)
                ? [width - sideWidth - 4, height]
                : [width - (innerWidth - screenArea.clientWidth), height - (innerHeight - screenArea.clientHeight)];
            const turned = bestFit(dpr, Math.max(area[0], 1), Math.max(area[1], 1));
            larger = turned.width > fit.width;
        }
        rotateHint.hidden = !larger;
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
    root.classList.toggle("touch", touchScreen);

    // Keys the terminal leaves to the browser: Tab and Shift+Tab move the focus through the page
    // (no screen of the program needs Tab), and Ctrl+C with text selected copies it; without a
    // selection Ctrl+C goes to the program.
    function browserKey(event) {
        const modifiers = event.ctrlKey || event.altKey || event.metaKey;
        if (event.key === "Tab" && !modifiers) return true;
        return event.key.toLowerCase() === "c" && event.ctrlKey && !event.altKey && !event.metaKey &&
            page.terminal.hasSelection();
    }

    function showTouchKeys(shown) {
        touchKeys.hidden = !shown;
        keysToggle.setAttribute("aria-pressed", String(shown));
        fitTerminal();
    }

    // On a touch screen the terminal's input field does not bring up the device's own keyboard
    // (a keyboard plugged in still types) until the user asks for it, and the same button closes
    // it again.
    function allowDeviceKeyboard(allowed) {
        phoneKeyboard.setAttribute("aria-pressed", String(allowed));
        if (allowed) page.terminal.textarea.removeAttribute("inputmode");
        else page.terminal.textarea.setAttribute("inputmode", "none");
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
            phoneKeyboard.hidden = false;
            allowDeviceKeyboard(false);
            phoneKeyboard.addEventListener("click", () => {
                const allowed = phoneKeyboard.getAttribute("aria-pressed") !== "true";
                allowDeviceKeyboard(allowed);
                // The keyboard closes when the field loses the focus; it keeps taking keys after.
                if (!allowed) page.terminal.blur();
                page.terminal.focus();
            });
        }
    }

    // ---- The page's controls (each gives the keyboard back to the terminal) -----------------

    function setPanelsOpen(open) {
        root.classList.toggle("panels-open", open);
        more.setAttribute("aria-expanded", String(open));
    }

    // While the keyboard is on the page rather than in the running program, a line over the
    // terminal says how to get back.
    function showFocusHint() {
        const away = page.state === "running" && document.hasFocus() &&
            !terminalElement.contains(document.activeElement);
        root.classList.toggle("focus-away", away);
    }

    function setUpControls() {
        if (document.fullscreenEnabled) {
            fullscreen.hidden = false;
            fullscreen.addEventListener("click", () => {
                if (document.fullscreenElement) document.exitFullscreen();
                else root.requestFullscreen().catch(() => {});
                page.terminal.focus();
            });
            document.addEventListener("fullscreenchange", () => {
                fullscreen.setAttribute("aria-pressed", String(Boolean(document.fullscreenElement)));
                setPanelsOpen(false);
                fitTerminal();
            });
        }
        more.addEventListener("click", () => {
            setPanelsOpen(!root.classList.contains("panels-open"));
        });
        screenReader.addEventListener("change", () => {
            storage.set(ScreenReaderKey, screenReader.checked ? "on" : "off");
            setReaderMode(screenReader.checked);
            // Keys go to the program again, as before the switch.
            page.terminal.focus();
        });
        restart.addEventListener("click", () => start());
        document.addEventListener("focusin", showFocusHint);
        document.addEventListener("focusout", () => setTimeout(showFocusHint));
        window.addEventListener("blur", showFocusHint);
        window.addEventListener("focus", showFocusHint);
        setUpOwnText();
        savePicture.addEventListener("click", () => {
            screenPicture().then((blob) => download(blob, "addrmodes-screen.png"))
                .catch((error) => say(`Снимок не сделан / No picture: ${error}`));
        });
        savePage.addEventListener("click", () => {
            pageWithText().then((html) => download(new Blob([html], { type: "text/html" }), "addrmodes.html"))
                .catch((error) => say(`Страница не сохранена / The page was not saved: ${error}`));
        });
    }

    // ---- A picture of the screen ---------------------------------------------------------------

    // The 80x25 screen as a PNG at the size it is shown, in device pixels: each cell its
    // background and its glyph in the page's font, the glyph box stretched to the cell so that the
    // box-drawing characters join as on the screen. (The cursor is left out; blinking text is
    // shown.)
    function screenPicture() {
        const { width, height, fontSize, dpr } = page.cell;
        const canvas = document.createElement("canvas");
        canvas.width = Columns * width;
        canvas.height = Rows * height;
        const context = canvas.getContext("2d");
        context.font = `${fontSize * dpr}px ${FontFamily}`;
        const metrics = context.measureText("W");
        const ascent = metrics.fontBoundingBoxAscent, glyphHeight = ascent + metrics.fontBoundingBoxDescent;
        eachCell((cell, x, y) => {
            const inverse = cell.isInverse();
            context.setTransform(1, 0, 0, 1, 0, 0);
            context.fillStyle = inverse ? foreground(cell) : background(cell);
            context.fillRect(x * width, y * height, width, height);
            const ch = cell.getChars();
            if (!ch || ch === " ") return;
            context.setTransform(width / metrics.width, 0, 0, height / glyphHeight, x * width, y * height);
            context.fillStyle = inverse ? background(cell) : foreground(cell);
            context.fillText(ch, 0, ascent);
        });
        return new Promise((resolve, reject) =>
            canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("no PNG"))), "image/png"));
    }

    // ---- The theory text: the page's own, or the teacher's -----------------------------------

    // The converter of teachers' texts (theory_text.js, with the program's code page 866 table,
    // cp866.js), loaded when first needed: `addrmodesTheoryText`.
    async function theoryText() {
        await loadScript("cp866.js");
        await loadScript("theory_text.js");
        return window.addrmodesTheoryText;
    }

    function noteOwnText() {
        const own = page.ownText;
        suppliedText.hidden = !own;
        if (!own) {
            textNote.textContent = "";
            return;
        }
        const how = own.converted
            ? `из UTF-8, заменено символов: ${own.replaced} / from UTF-8, ${own.replaced} characters replaced`
            : "как есть / as it is";
        textNote.textContent = `Свой текст «${own.name}»: ${how}`;
    }

    function keepOwnText() {
        const own = page.ownText;
        const kept = !own || storage.set(OwnTextKey, JSON.stringify({
            name: own.name, converted: own.converted, replaced: own.replaced, bytes: toBase64(own.bytes),
        }));
        if (!own) storage.remove(OwnTextKey);
        return kept;
    }

    function restoreOwnText() {
        try {
            const kept = JSON.parse(storage.get(OwnTextKey));
            if (kept && typeof kept.bytes === "string")
                page.ownText = { name: String(kept.name), converted: Boolean(kept.converted),
                                 replaced: Number(kept.replaced) || 0, bytes: fromBase64(kept.bytes) };
        } catch {
            storage.remove(OwnTextKey);
        }
    }

    // Takes a file as the theory text (a wm.h as it is; a UTF-8 text converted), keeps it, and
    // starts the program again with it.
    async function useOwnText(file) {
        const converter = await theoryText();
        const converted = converter.fromFile(new Uint8Array(await file.arrayBuffer()));
        page.ownText = { name: file.name, ...converted };
        const kept = keepOwnText();
        noteOwnText();
        if (!kept) textNote.textContent += " (не сохранён в браузере / not kept in the browser)";
        await start();
    }

    function setUpOwnText() {
        noteOwnText();
        openText.addEventListener("click", () => textFile.click());
        const opened = (file) => useOwnText(file)
            .catch((error) => say(`Текст не открыт / The text was not opened: ${error}`));
        textFile.addEventListener("change", () => {
            const [file] = textFile.files;
            textFile.value = "";
            if (file) opened(file);
        });
        suppliedText.addEventListener("click", () => {
            page.ownText = null;
            keepOwnText();
            noteOwnText();
            start();
        });
        // A file dropped anywhere on the page.
        const dragging = (on) => root.classList.toggle("dragging", on);
        document.addEventListener("dragover", (event) => {
            if (!event.dataTransfer?.types.includes("Files")) return;
            event.preventDefault();
            dragging(true);
        });
        document.addEventListener("dragleave", (event) => {
            if (event.relatedTarget === null) dragging(false);
        });
        document.addEventListener("drop", (event) => {
            const file = event.dataTransfer?.files[0];
            dragging(false);
            if (!file) return;
            event.preventDefault();
            opened(file);
        });
    }

    // ---- The page saved with the theory text in use ------------------------------------------

    // The one-file page (what `make web` writes as addrmodes.html) with the theory text in use
    // inside, made by the same module as the command web/one_file.mjs: from the files beside
    // the page, or from what the one file holds.
    async function pageWithText() {
        const theory = page.ownText ? page.ownText.bytes : await suppliedTheory();
        if (embedded) {
            const module = toBase64(await embedded.unpack("one_file_page.mjs"));
            const writer = await import(`data:text/javascript;base64,${module}`);
            return writer.oneFilePage(writer.oneFileParts(embedded, document, theory));
        }
        const writer = await import("./one_file_page.mjs");
        return writer.oneFilePage(async (name) => {
            if (name === "wm.h") return theory;
            const response = await fetch(name, { cache: "no-store" });
            return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
        });
    }

    // ---- The program ----------------------------------------------------------------------------

    // index.html asks for the program (and compiles it) and the theory file of the first run as it
    // starts to load, before its scripts; the requests are taken up here.
    const early = window.addrmodesEarly ?? {};

    // The theory file supplied with the page, or null where it has none: `request`, the bytes of a
    // request made already (read as they arrived, by index.html), or a request made now.
    async function suppliedTheory(request) {
        if (embedded) return embedded.theoryFile === null ? null : fromBase64(embedded.theoryFile);
        try {
            const bytes = await (request ?? fetch("wm.h", { cache: "no-store" })
                .then((response) => (response.ok ? response.arrayBuffer() : null)));
            return bytes === null ? null : new Uint8Array(bytes);
        } catch {
            return null;
        }
    }

    // The theory file of a run: the teacher's own text, or the page's.
    const theoryFile = (request) => (page.ownText ? Promise.resolve(page.ownText.bytes) : suppliedTheory(request));

    // The program's WebAssembly, compiled once (in the folder, by index.html as it arrives), and the
    // theory file for the first run, fetched meanwhile too; each later run fetches it anew.
    const compiledProgram = embedded
        ? embedded.unpack("addrmodes.wasm").then((bytes) => WebAssembly.compile(bytes))
        : early.program ?? Promise.reject(new Error("index.html has not asked for addrmodes.wasm"));
    compiledProgram.catch(() => {});  // reported when a run needs it
    restoreOwnText();
    let firstTheory = theoryFile(early.theory);

    function ended(text) {
        program = null;
        page.state = "ended";
        say(text);
        endText.textContent = text;
        endNotice.hidden = false;
        restart.focus();
        showFocusHint();
    }

    function loadFailed(error) {
        ended(`Программа не загрузилась / The program could not be loaded: ${error}`);
        firstFrameDone();
    }

    // Starts the program, ending a run that is still going on (its instance stays suspended and
    // is dropped).
    async function start() {
        if (program) {
            program.stopProgram();
            program = null;
        }
        endNotice.hidden = true;
        page.state = "loading";
        page.exitCode = null;
        say("Загрузка... / Loading...");
        if (page.runs > 0) page.terminal.reset();
        const theory = await (firstTheory ?? theoryFile());
        firstTheory = null;
        page.runs += 1;
        page.state = "running";
        say("Программа работает / The program is running");
        page.terminal?.focus();
        const instance = {
            theoryFile: theory,
            onOutput: write,
            onWaitingForKey: () => {
                page.keyWaits += 1;
                screenComplete();
                frameComplete();
            },
            onProgramEnd: (exitCode) => {
                page.exitCode = exitCode;
                screenComplete();
                ended(`Программа завершена, код выхода ${exitCode} / ` +
                      `The program has ended with exit code ${exitCode}`);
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
            await programScript;
            await createAddrmodes(instance);
        } catch (error) {
            if (program === instance) loadFailed(error);
        }
    }

    // The WebGL renderer draws the box-drawing and block characters itself, so that they join at
    // every size; without WebGL, or when its context is lost, the DOM renderer draws the terminal.
    function useRenderer(renderer) {
        page.renderer = renderer;
        terminalElement.classList.toggle("dom-renderer", renderer === "dom");
    }

    function useWebgl(terminal) {
        if (typeof WebglAddon === "undefined") return false;
        try {
            const webgl = new WebglAddon.WebglAddon();
            webgl.onContextLoss(() => {
                webgl.dispose();
                useRenderer("dom");
                fitTerminal();
            });
            terminal.loadAddon(webgl);
            return true;
        } catch {
            return false;
        }
    }

    // Once the first frame is on the screen: what the first frame does not need (the blinking, the
    // page's controls and keys, following the window's size), the keyboard's focus (which makes
    // the browser lay the page out again), and the WebGL renderer, which takes over from the DOM
    // renderer (its set-up takes longer than the whole first frame); both are fitted to the same
    // whole cell, so the terminal keeps its place and size.
    function afterFirstFrame() {
        // The next animation frame draws the first frame; the work starts after it.
        requestAnimationFrame(() => setTimeout(async () => {
            blinkLayer = document.createElement("div");
            blinkLayer.id = "blink-layer";
            page.terminal.element.querySelector(".xterm-screen").appendChild(blinkLayer);
            showBlinking();
            new ResizeObserver(() => fitTerminal()).observe(screenArea);
            // A move to a screen of another pixel density changes no size the observer sees.
            window.addEventListener("resize", () => fitTerminal());
            setUpKeys();
            setUpControls();
            if (program) page.terminal.focus();
            try {
                await loadScript("addon-webgl.js");
                if (useWebgl(page.terminal)) {
                    useRenderer("webgl");
                    fitTerminal();
                }
            } catch {
                // The DOM renderer stays.
            }
            page.settled = true;
        }));
    }

    // The first frame first: the program starts as soon as its glue has run (its module and the
    // theory text, asked for as the page started, are here by then as a rule), while the page
    // finds the terminal's size and xterm.js loads; the terminal is made at its size and placed,
    // takes in the program's first frame, and only then opens, so that its first drawing (by the
    // DOM renderer, ready soonest) shows that frame. The rest of the page's work waits for the
    // frame (afterFirstFrame).
    async function main() {
        // The screen-reader mode as it was left: the first frame is announced too.
        setReaderMode(storage.get(ScreenReaderKey) === "on");
        const started = start();
        // The font (the one file has asked for it already), so that the page's first layout has it.
        await document.fonts.load(`16px ${FontFamily}`).catch(() => {});
        // Made at its size, in the area the on-screen keys leave where they are shown: a terminal
        // resized after it has opened measures and lays out anew.
        showTouchKeys(touchScreen);
        useRenderer("dom");
        layOut();
        const fit = bestFit(window.devicePixelRatio || 1, screenArea.clientWidth, screenArea.clientHeight);
        await terminalScript;
        // What xterm.js itself says to assistive technology, in the page's language.
        Terminal.strings.promptLabel = "Ввод для программы / Input to the program";
        Terminal.strings.tooMuchOutput = "Вывода слишком много, читайте строки экрана / Too much output: read the screen's rows";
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
        page.terminal = terminal;
        const encoder = new TextEncoder();
        terminal.onData((data) => {
            if (program) program.sendInput(encoder.encode(data));
        });
        terminal.onBinary((data) => {
            if (program) program.sendInput(Uint8Array.from(data, (c) => c.charCodeAt(0) & 255));
        });
        fitTerminal(fit);
        writeUnwritten();
        await firstFrame;

        terminal.open(terminalElement);
        // The moment the terminal opens on the first frame, for measures of what came before it.
        performance.mark(FirstFrameMark);
        terminal.attachCustomKeyEventHandler((event) => !browserKey(event));
        terminalElement.append(screenText, screenChanges);
        window.term = terminal;
        afterFirstFrame();
        await started;
    }

    // A browser that cannot run the page's own scripts (one without DecompressionStream opening
    // the one file) says so in the status line.
    main().catch((error) => say(`Страница не загрузилась / The page could not be loaded: ${error}`));
})();
