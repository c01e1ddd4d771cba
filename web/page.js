// The page around the program: an 80x25 terminal (xterm.js) with the PC's sixteen colours, the
// theory file "wm.h" fetched from beside the page, one run of the program at a time, and a line
// saying whether it runs or how it ended. xterm.js keeps the blink attribute but does not show it:
// the page makes blinking text blink itself. `window.addrmodesPage` shows the page's state (the
// browser tests read it).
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

    const status = document.getElementById("status");
    const restart = document.getElementById("restart");

    const page = {
        terminal: null,
        state: "loading",   // "loading", "running", "ended"
        exitCode: null,
        keyWaits: 0,        // how many times the program has waited for a key
        writesPending: 0,   // output handed to the terminal and not yet parsed by it
        runs: 0,
        blinking: [],       // the runs of blinking text shown: { column, row, length }, 1-based
    };
    window.addrmodesPage = page;

    let program = null;  // the running instance, if any

    function say(text) {
        status.textContent = text;
    }

    const AnsiColours = Object.values(Palette);
    let blinkLayer = null;

    // Covers each run of blinking characters with a box in its background colour that comes and
    // goes, as the PC's blinking attribute does.
    function showBlinking() {
        const terminal = page.terminal;
        const buffer = terminal.buffer.active;
        const screen = terminal.element.querySelector(".xterm-screen");
        const width = screen.clientWidth / terminal.cols, height = screen.clientHeight / terminal.rows;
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
        blinkLayer.replaceChildren(...runs.map((run) => {
            const box = document.createElement("div");
            box.className = "blink";
            Object.assign(box.style, {
                left: `${(run.column - 1) * width}px`, top: `${(run.row - 1) * height}px`,
                width: `${run.length * width}px`, height: `${height}px`, background: run.background,
            });
            return box;
        }));
        page.blinking = runs.map(({ column, row, length }) => ({ column, row, length }));
    }

    function write(bytes) {
        page.writesPending += 1;
        page.terminal.write(bytes, () => {
            page.writesPending -= 1;
            if (page.writesPending === 0) showBlinking();
        });
    }

    async function fetchTheoryFile() {
        try {
            const response = await fetch("wm.h", { cache: "no-store" });
            if (!response.ok) return null;
            return new Uint8Array(await response.arrayBuffer());
        } catch {
            return null;
        }
    }

    async function start() {
        restart.hidden = true;
        page.state = "loading";
        page.exitCode = null;
        say("Загрузка... / Loading...");
        page.terminal.reset();
        const theoryFile = await fetchTheoryFile();
        page.runs += 1;
        page.state = "running";
        say("Программа работает / The program is running");
        page.terminal.focus();
        const instance = {
            theoryFile,
            onOutput: write,
            onWaitingForKey: () => {
                page.keyWaits += 1;
            },
            onProgramEnd: (exitCode) => {
                program = null;
                page.state = "ended";
                page.exitCode = exitCode;
                say(`Программа завершена, код выхода ${exitCode} / ` +
                    `The program has ended with exit code ${exitCode}`);
                restart.hidden = false;
                restart.focus();
            },
        };
        // The program starts as soon as its module is ready, and may wait for a key before the
        // promise settles: keys go to the instance from now on.
        program = instance;
        try {
            await createAddrmodes(instance);
        } catch (error) {
            program = null;
            page.state = "ended";
            say(`Программа не загрузилась / The program could not be loaded: ${error}`);
            restart.hidden = false;
        }
    }

    async function main() {
        await document.fonts.load('16px "AddrmodesMono"');
        const terminal = new Terminal({
            cols: 80,
            rows: 25,
            fontFamily: '"AddrmodesMono", monospace',
            fontSize: 16,
            cursorBlink: true,
            cursorStyle: "underline",
            scrollback: 0,
            drawBoldTextInBrightColors: false,
            theme: Object.assign({ background: "#000000", foreground: "#aaaaaa",
                                   cursor: "#aaaaaa" }, Palette),
        });
        page.terminal = terminal;
        terminal.open(document.getElementById("terminal"));
        blinkLayer = document.createElement("div");
        blinkLayer.id = "blink-layer";
        terminal.element.querySelector(".xterm-screen").appendChild(blinkLayer);
        const encoder = new TextEncoder();
        terminal.onData((data) => {
            if (program) program.sendInput(encoder.encode(data));
        });
        terminal.onBinary((data) => {
            if (program) program.sendInput(Uint8Array.from(data, (c) => c.charCodeAt(0) & 255));
        });
        restart.addEventListener("click", start);
        await start();
    }

    main();
})();
