// The expected screens of tests/expectations/screens.json, which the terminal program's
// end-to-end tests read too (tests/e2e/shared_expectations_e2e_test.cpp); the file says how a
// screen is painted. Here: the screens as maps of expected cells, and the differences between one
// and a screen read back from the page's terminal.
import { readFileSync } from "node:fs";
import path from "node:path";
import { SourceDir } from "./support.mjs";

export const Expectations = JSON.parse(
    readFileSync(path.join(SourceDir, "tests", "expectations", "screens.json"), "utf8"));

// The glyphs of the 20 lines of `page` of the shipped theory file (code page 866, CR LF lines).
function theoryPageLines(page) {
    const bytes = readFileSync(path.join(SourceDir, "data", "wm.h"));
    const lines = new TextDecoder("ibm866").decode(bytes).split("\r\n");
    const shown = [];
    for (let k = 0; k < 20; k++) shown.push(lines[(page - 1) * 20 + k] ?? "");
    return shown;
}

const key = (column, row) => `${column},${row}`;

function paintText(cells, text) {
    const { column, row, fg, bg } = text;
    const blink = text.blink === true;
    const at = (k) => (text.down ? key(column, row + k) : key(column + k, row));
    if (text.digits !== undefined) {
        for (let k = 0; k < text.digits; k++)
            cells.set(at(k), { digit: true, fg, bg, blink, sameAs: text.same_as ?? "", index: k });
        return;
    }
    [...text.text].forEach((ch, k) => cells.set(at(k), { ch, fg, bg, blink }));
}

// The screen `name` as { cells: Map("column,row" -> expected cell), cursor }.
export function expectedScreen(name) {
    const definition = Expectations.screens[name];
    if (!definition) throw new Error(`no screen "${name}" in the expectations`);
    const cells = new Map();
    if (definition.blank_window) {
        for (let row = 2; row <= 23; row++)
            for (let column = 2; column <= 79; column++)
                cells.set(key(column, row), { ch: " ", bg: definition.blank_window.bg });
    }
    if (definition.blank_screen) {
        for (let row = 1; row <= 25; row++)
            for (let column = 1; column <= 80; column++) cells.set(key(column, row), { ch: " " });
    }
    for (const part of definition.parts ?? [])
        for (const text of Expectations.parts[part]) paintText(cells, text);
    if (definition.theory_page) {
        const { page, fg, bg } = definition.theory_page;
        theoryPageLines(page).forEach((line, k) => {
            const glyphs = [...line];
            if (glyphs.length > 78) throw new Error("a theory line wider than the window");
            glyphs.forEach((ch, i) => cells.set(key(2 + i, 3 + k), { ch, fg, bg, blink: false }));
        });
    }
    for (const text of definition.texts ?? []) paintText(cells, text);
    if (definition.scrolled) {
        const by = definition.scrolled;
        const moved = new Map();
        for (const [position, cell] of cells) {
            const [column, row] = position.split(",").map(Number);
            if (row > by) moved.set(key(column, row - by), cell);
        }
        for (let row = 25 - by + 1; row <= 25; row++)
            for (let column = 1; column <= 80; column++) moved.set(key(column, row), { ch: " " });
        return { cells: moved, cursor: definition.cursor ?? {} };
    }
    return { cells, cursor: definition.cursor ?? {} };
}

// What a key name sends, as xterm sends it; any other name is the one character itself.
export function keyBytes(name) {
    if (name !== "about" && Object.hasOwn(Expectations.keys, name)) return Expectations.keys[name];
    if ([...name].length !== 1) throw new Error(`unknown key name ${name}`);
    return name;
}

// `screen`: { cells: [row][column] of { ch, fg, bg, blink } (0-based), cursor: { visible, column,
// row } (1-based) }. Returns the differences, one line each (at most 20 and a count).
export function differences(screen, expected) {
    const found = [];
    const runs = new Map();
    for (const [position, want] of expected.cells) {
        const [column, row] = position.split(",").map(Number);
        const got = screen.cells[row - 1][column - 1];
        const where = `(${column}, ${row})`;
        if (want.ch !== undefined && got.ch !== want.ch)
            found.push(`${where}: '${got.ch}' instead of '${want.ch}'`);
        if (want.digit && got.ch !== "0" && got.ch !== "1")
            found.push(`${where}: '${got.ch}' instead of a binary digit`);
        // A blank shows only its background.
        const blank = want.ch === " " && got.ch === " ";
        if (want.fg !== undefined && !blank && got.fg !== want.fg)
            found.push(`${where}: foreground ${got.fg} instead of ${want.fg}`);
        if (want.bg !== undefined && got.bg !== want.bg)
            found.push(`${where}: background ${got.bg} instead of ${want.bg}`);
        if (want.blink !== undefined && !blank && got.blink !== want.blink)
            found.push(`${where}: ${got.blink ? "blinks" : "does not blink"}`);
        if (want.sameAs) {
            const run = runs.get(want.sameAs) ?? new Map();
            runs.set(want.sameAs, run);
            if (!run.has(want.index)) run.set(want.index, got.ch);
            else if (run.get(want.index) !== got.ch)
                found.push(`${where}: differs from the other run named ${want.sameAs}`);
        }
    }
    const cursor = expected.cursor;
    if (cursor.visible !== undefined && screen.cursor.visible !== cursor.visible)
        found.push(`cursor ${screen.cursor.visible ? "shown" : "hidden"}`);
    if (cursor.column !== undefined && screen.cursor.column !== cursor.column)
        found.push(`cursor in column ${screen.cursor.column}`);
    if (cursor.row !== undefined && screen.cursor.row !== cursor.row)
        found.push(`cursor in row ${screen.cursor.row}`);
    if (found.length > 20) return [...found.slice(0, 20), `... ${found.length - 20} more`];
    return found;
}

export function screenText(screen) {
    return screen.cells.map((row) => row.map((cell) => cell.ch).join("")).join("\n");
}
