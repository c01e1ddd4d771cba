// The expected screens of tests/expectations/screens.json, which the terminal program's tests
// read too (tests/support/expected_screens.cpp); the file says how a screen is painted. Here: the
// screens as maps of expected cells, and the differences between one and a screen read back from
// the page's terminal.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { pressKey, readScreen, recordTerminalInput, SourceDir, waitForProgram } from "./support.mjs";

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

// The cells an entry covers from (column, row).
function positions(entry, column, row, length) {
    const step = entry.step ?? 1;
    return Array.from({ length }, (_, k) =>
        entry.down ? [column, row + k * step] : [column + k * step, row]);
}

// `value` as `width` binary digits (the low ones).
const binary = (value, width) => (value % 2 ** width).toString(2).padStart(width, "0");
const binaryDigitsOnly = (digits) => /^[01]+$/.test(digits);

// The screen `name` as { cells: Map("column,row" -> expected cell), cursor, problems }. `shown`
// is the screen as read back (see `differences`); `values` (name -> digits) holds the values the
// run has given or read so far, and takes the ones this screen reads.
export function expectedScreen(name, shown, values = new Map()) {
    const definition = Expectations.screens[name];
    if (!definition) throw new Error(`no screen "${name}" in the expectations`);
    const cells = new Map();
    const problems = [];
    for (const { columns, rows, bg } of definition.blank ?? [])
        for (let row = rows[0]; row <= rows[1]; row++)
            for (let column = columns[0]; column <= columns[1]; column++)
                cells.set(key(column, row), bg === undefined ? { ch: " " } : { ch: " ", bg });

    // The value `name`: known, or the digits painted so far on `at`, or those shown there.
    const valueAt = (name, at) => {
        if (values.has(name)) return values.get(name);
        const painted = at.map(([column, row]) => cells.get(key(column, row))?.ch ?? "?").join("");
        const seen = at.map(([column, row]) => shown.cells[row - 1]?.[column - 1]?.ch ?? "?").join("");
        const digits = binaryDigitsOnly(painted) ? painted : seen;
        if (!binaryDigitsOnly(digits)) return null;
        values.set(name, digits);
        return digits;
    };
    const paint = (entry) => {
        const where = `the entry at (${entry.column}, ${entry.row})`;
        let row = entry.row;
        if (entry.row_plus) {
            if (!values.has(entry.row_plus))
                return problems.push(`no place for ${where}: no value ${entry.row_plus}`);
            row += parseInt(values.get(entry.row_plus), 2);
        }
        const text = [...(entry.text ?? "")];
        const at = positions(entry, entry.column, row, entry.digits ?? text.length);
        let digits = null;
        if (entry.value) {
            digits = valueAt(entry.value, at);
            if (digits === null) problems.push(`${where}: the screen shows no digits for ${entry.value}`);
        } else if (entry.sum_of) {
            const missing = entry.sum_of.filter((d) => !values.has(d));
            if (missing.length) return problems.push(`${where}: no value ${missing.join(", ")}`);
            digits = binary(entry.sum_of.reduce((sum, d) => sum + parseInt(values.get(d), 2), 0),
                            entry.digits);
        }
        const { fg } = entry;
        const bg = entry.bg === "start-up" ? 0 : entry.bg;  // the page starts in light grey on black
        const blink = entry.blink === true;
        at.forEach(([column, r], k) => {
            if (entry.digits !== undefined && digits === null)
                cells.set(key(column, r), { digit: true, fg, bg, blink });
            else cells.set(key(column, r), { ch: digits?.[k] ?? text[k], fg, bg, blink });
        });
    };
    for (const part of definition.parts ?? []) Expectations.parts[part].forEach(paint);
    if (definition.theory_page) paintTheoryPage(cells, definition.theory_page);
    (definition.texts ?? []).forEach(paint);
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

// Reads the page's screen and asserts that it is the expected screen `name` (its values read or
// checked as expectedScreen does); returns the expected screen.
export async function expectScreen(page, name, values) {
    const screen = await readScreen(page);
    const expected = expectedScreen(name, screen, values);
    const found = differences(screen, expected);
    assert.deepEqual(found, [], `screen "${name}":\n${found.join("\n")}\n${screenText(screen)}`);
    return expected;
}

// Plays `run` of the expectations in the page from its start: each step's keys pressed, what the
// terminal sends for each checked, and the screen the step names checked with `check(page, name,
// values)` (expectScreen, or one that checks more).
export async function playRun(page, run, check = expectScreen) {
    await recordTerminalInput(page);
    await waitForProgram(page, 0);
    const values = new Map();
    for (const step of run.steps) {
        for (const key of step.keys)
            assert.equal(await pressKey(page, key), keyBytes(key), `what the page's terminal sends for ${key}`);
        for (const [name, digits] of Object.entries(step.values ?? {})) values.set(name, digits);
        await check(page, step.screen, values);
    }
}
