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

// The cells a text or a run of digits covers, from its (resolved) row.
function positions(entry, row, length) {
    const step = entry.step ?? 1;
    return Array.from({ length }, (_, k) =>
        entry.down ? [entry.column, row + k * step] : [entry.column + k * step, row]);
}

const entryLength = (entry) => entry.digits ?? [...entry.text].length;

// The names an entry needs the values of before it can be placed and painted.
const dependencies = (entry) => [entry.row_plus, ...(entry.value_of ?? [])].filter(Boolean);

// `value` as `width` binary digits (the low ones).
const binary = (value, width) => (value % 2 ** width).toString(2).padStart(width, "0");

// The screen `name` as { cells: Map("column,row" -> expected cell), cursor, problems }. `shown`
// is the screen as read back (see `differences`): the runs of digits with a `same_as` name take
// their values from it, and the entries that depend on those values are placed and painted
// accordingly.
export function expectedScreen(name, shown) {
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
    const entries = [];
    for (const part of definition.parts ?? []) entries.push(...Expectations.parts[part]);
    const theoryAt = entries.length;
    entries.push(...(definition.texts ?? []));

    // Place every entry whose dependencies are known, reading the values it names, until none
    // is left that can be placed.
    const values = new Map();
    const rows = new Array(entries.length);
    for (let progress = true; progress;) {
        progress = false;
        entries.forEach((entry, i) => {
            if (rows[i] !== undefined || !dependencies(entry).every((d) => values.has(d))) return;
            rows[i] = entry.row + (entry.row_plus ? parseInt(values.get(entry.row_plus), 2) : 0);
            progress = true;
            if (entry.digits === undefined || !entry.same_as || entry.value_of || values.has(entry.same_as))
                return;
            const digits = positions(entry, rows[i], entry.digits)
                .map(([column, row]) => shown.cells[row - 1]?.[column - 1]?.ch ?? "?").join("");
            if (/^[01]+$/.test(digits)) values.set(entry.same_as, digits);
        });
    }
    const problems = entries.flatMap((entry, i) => rows[i] !== undefined ? [] :
        [`no place for an entry at (${entry.column}, ${entry.row}): the screen shows no digits for ` +
         dependencies(entry).filter((d) => !values.has(d)).join(", ")]);

    const paint = (entry, row) => {
        const { fg, bg } = entry;
        const blink = entry.blink === true;
        const cellsOf = positions(entry, row, entryLength(entry));
        let expectedDigits = null;
        if (entry.value_of) {
            const sum = entry.value_of.reduce((total, d) => total + parseInt(values.get(d), 2), 0);
            expectedDigits = binary(sum, entry.digits);
        } else if (entry.digits !== undefined && entry.same_as && values.has(entry.same_as)) {
            expectedDigits = values.get(entry.same_as);
        }
        cellsOf.forEach(([column, r], k) => {
            if (entry.digits !== undefined && expectedDigits === null)
                cells.set(key(column, r), { digit: true, fg, bg, blink });
            else
                cells.set(key(column, r),
                          { ch: expectedDigits?.[k] ?? [...entry.text][k], fg, bg, blink });
        });
    };
    const paintEntries = (from, to) => {
        for (let i = from; i < to; i++) if (rows[i] !== undefined) paint(entries[i], rows[i]);
    };
    paintEntries(0, theoryAt);  // the parts, then the theory page, then the texts
    if (definition.theory_page) paintTheoryPage(cells, definition.theory_page);
    paintEntries(theoryAt, entries.length);

    if (definition.scrolled) {
        const by = definition.scrolled;
        const moved = new Map();
        for (const [position, cell] of cells) {
            const [column, row] = position.split(",").map(Number);
            if (row > by) moved.set(key(column, row - by), cell);
        }
        for (let row = 25 - by + 1; row <= 25; row++)
            for (let column = 1; column <= 80; column++) moved.set(key(column, row), { ch: " " });
        return { cells: moved, cursor: definition.cursor ?? {}, problems };
    }
    return { cells, cursor: definition.cursor ?? {}, problems };
}

function paintTheoryPage(cells, { page, fg, bg }) {
    theoryPageLines(page).forEach((line, k) => {
        const glyphs = [...line];
        if (glyphs.length > 78) throw new Error("a theory line wider than the window");
        glyphs.forEach((ch, i) => cells.set(key(2 + i, 3 + k), { ch, fg, bg, blink: false }));
    });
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
    const found = [...expected.problems];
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
