// The screen reader's reading of the screen (web/src/screen_reader.js), in Node.js alone: each row's
// text without the frame, the highlighted row, and which rows are announced after a key.
import { test } from "node:test";
import assert from "node:assert/strict";
import { changedRows, readRows } from "../../src/screen_reader.js";
import { Black, Blue, Cyan, screen } from "./screen.mjs";

// A window in a double frame on blue, its second item under a cyan bar from column 3 to 30.
const Menu = ["╔══════════════════════════════════╗",
              "║  Прямая адресация                ║",
              "║  Косвенная   регистровая         ║",
              "╟──────────────────────────────────╢",
              "║  ┌──┬──┐  Выход Alt+X            ║",
              "╚══════════════════════════════════╝"];

test("each row's text without the box-drawing characters, blanks between texts one, the bar's row highlighted", () => {
    const rows = readRows(screen(Menu, { background: Blue, marks: [{ row: 2, from: 2, to: 30, background: Cyan }] }));
    assert.deepEqual(rows.slice(0, 7), [
        { text: "", highlighted: false },
        { text: "Прямая адресация", highlighted: false },
        { text: "Косвенная регистровая", highlighted: true },
        { text: "", highlighted: false },
        { text: "Выход Alt+X", highlighted: false },
        { text: "", highlighted: false },
        { text: "", highlighted: false },
    ]);
    assert.equal(rows.length, 25);
});

test("a row is highlighted by text on another background than most of the window has, not by blanks", () => {
    // Black text cells on a blue window: the black is the highlight, wherever it stands.
    const onBlue = readRows(screen(["", " код 0101", " поле 1100"], {
        background: Blue, marks: [{ row: 1, from: 5, to: 9, background: Black }, { row: 2, from: 5, to: 12, background: Black }],
    }));
    assert.deepEqual(onBlue.slice(1, 3).map((row) => row.highlighted), [true, true]);
    const blanksOnly = readRows(screen(["", " text", ""], { marks: [{ row: 2, from: 0, to: 40, background: Cyan }] }));
    assert.deepEqual(blanksOnly.slice(0, 3).map((row) => row.highlighted), [false, false, false]);
    // The frame's edges (row 1 and 25, columns 1 and 80) are not counted: a screen black inside
    // stays black's, however the edges are coloured.
    const edges = screen(["", " text"], { marks: [{ row: 0, from: 0, to: 80, background: Blue },
                                                   { row: 24, from: 0, to: 80, background: Blue }] });
    for (const row of edges) {
        row[0].background = Blue;
        row[79].background = Blue;
    }
    assert.equal(readRows(edges)[1].highlighted, false);
});

test("announced after a key: rows whose text changed and a row that took the highlight, not one that lost it", () => {
    const before = [{ text: "Меню", highlighted: false }, { text: "Пункт 1", highlighted: true },
                    { text: "Пункт 2", highlighted: false }, { text: "Старый", highlighted: false },
                    { text: "", highlighted: false }];
    const after = [{ text: "Меню", highlighted: false }, { text: "Пункт 1", highlighted: false },
                   { text: "Пункт 2", highlighted: true }, { text: "", highlighted: false },
                   { text: "Новый", highlighted: false }];
    assert.deepEqual(changedRows(before, after).map((row) => row.text), ["Пункт 2", "Новый"]);
    assert.deepEqual(changedRows(before, before), []);
    // Nothing told yet: every row with text.
    assert.deepEqual(changedRows([], after).map((row) => row.text), ["Меню", "Пункт 1", "Пункт 2", "Новый"]);
});
