// The program's title frame as the page's own markup, made at build time: the bytes the native
// program writes for its first frame on an 80x25 pseudo-terminal (tools/title_frame.py captures
// them), read by the page's own terminal, xterm.js, here in Node.js, and written out as the rows
// and runs of cells that xterm.js's DOM renderer draws, so that the page shows the title before
// any script has arrived and the terminal, once it opens on the same frame, takes over without a
// visible change (page.css lays the rows out as the DOM renderer does, web/src/sizing.js sizes
// them).
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import xterm from "@xterm/xterm";
import { Columns, Palette, Rows } from "./src/screen.js";

const WebDir = path.dirname(fileURLToPath(import.meta.url));

// The bytes the native program writes for its title frame, on an 80x25 pseudo-terminal, started
// in `directory`; after it, the answers to `keys` (each a string as a terminal sends it), all of
// it from the start.
export function captureFrame(program, directory, keys = []) {
    if (!existsSync(program)) throw new Error(`no native program ${program}: run make build first`);
    return execFileSync("python3", [path.join(WebDir, "tools", "title_frame.py"), program, directory, ...keys],
                        { maxBuffer: 1 << 20 });
}

// The screen that `bytes` leave in an 80x25 xterm.js terminal: rows of cells { ch, fg, bg } (the
// xterm.js palette's index, or null for the terminal's default colour), and whether the cursor
// is shown. Throws where the frame holds what the markup does not show (blinking, bold, inverse,
// colours outside the palette, wide characters).
export async function terminalScreen(bytes) {
    const terminal = new xterm.Terminal({ cols: Columns, rows: Rows, scrollback: 0, allowProposedApi: true });
    await new Promise((resolve) => terminal.write(bytes, resolve));
    const buffer = terminal.buffer.active;
    const rows = [];
    for (let y = 0; y < Rows; y++) {
        const line = buffer.getLine(buffer.viewportY + y);
        const row = [];
        for (let x = 0; x < Columns; x++) {
            const cell = line.getCell(x);
            const where = `the title frame's cell (${x + 1}, ${y + 1})`;
            if (cell.getWidth() !== 1) throw new Error(`${where} is not one column wide`);
            if (cell.isBlink() || cell.isBold() || cell.isInverse() || cell.isUnderline() || cell.isDim() ||
                cell.isItalic() || cell.isInvisible() || cell.isStrikethrough())
                throw new Error(`${where} has an attribute the page's markup does not show`);
            const colour = (isDefault, isPalette, value) => {
                if (isDefault) return null;
                if (!isPalette || value > 15) throw new Error(`${where} has a colour outside the sixteen`);
                return value;
            };
            row.push({ ch: cell.getChars() || " ", fg: colour(cell.isFgDefault(), cell.isFgPalette(), cell.getFgColor()),
                       bg: colour(cell.isBgDefault(), cell.isBgPalette(), cell.getBgColor()) });
        }
        rows.push(row);
    }
    // Whether the cursor is shown is no part of xterm.js's public interface.
    const hidden = terminal._core.coreService.isCursorHidden;
    if (typeof hidden !== "boolean") throw new Error("xterm.js no longer tells the cursor state");
    terminal.dispose();
    return { rows, cursorShown: !hidden };
}

const escaped = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
const PaletteColours = Object.values(Palette);
const className = (cell) => [cell.fg === null ? "" : `t${cell.fg}`, cell.bg === null ? "" : `u${cell.bg}`]
    .filter(Boolean).join(" ");

// The markup of `screen` (as terminalScreen reads it): { rows, style }, the rows as the content of
// the page's #title-frame, a <div> a row of <span>s, one span a run of cells in the same colours
// (as xterm.js's DOM renderer groups them), and the style sheet of the colours they use. The cursor
// must be hidden, as the program hides it on its title page.
export function frameMarkup(screen) {
    if (screen.cursorShown) throw new Error("the title frame shows the cursor, which the markup does not draw");
    const used = new Set();
    const rows = screen.rows.map((row) => {
        const runs = [];
        for (const cell of row) {
            const name = className(cell);
            const last = runs[runs.length - 1];
            if (last && last.name === name) last.text += cell.ch;
            else runs.push({ name, text: cell.ch });
            if (cell.fg !== null) used.add(`.t${cell.fg}{color:${PaletteColours[cell.fg]}}`);
            if (cell.bg !== null) used.add(`.u${cell.bg}{background-color:${PaletteColours[cell.bg]}}`);
        }
        return `<div>${runs.map(({ name, text }) =>
            (name ? `<span class="${name}">` : "<span>") + `${escaped(text)}</span>`).join("")}</div>`;
    });
    const style = [...used].sort().map((rule) => `#title-frame ${rule}`).join("\n");
    return { rows: rows.join("\n"), style };
}

// The markup of the title frame of the native `program` started in `directory`.
export async function titleFrame(program, directory) {
    return frameMarkup(await terminalScreen(captureFrame(program, directory)));
}
