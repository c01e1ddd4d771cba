// The screen reader's reading of the screen (web/src/screen_reader.js), in Node.js alone: each row's
// text without the frame, the highlighted row, and which rows are announced after a key; a
// demonstration's panels as the program's layout places them, and the words made of them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { changedRows, changedTexts, readPanels, readRows, spoken } from "../../src/screen_reader.js";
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

test("spoken: no frame, no marks, spaced binary digits one number, the screen's Latin A in Russian words Russian", () => {
    assert.equal(spoken("║ КОп ║ ПА ║ 101 ║ << введите Aк"), "КОп ПА 101 введите Ак");
    assert.equal(spoken(" Aб=(B)  │ 1 0 1 1 0 0 0 │ "), "Аб=(B) 1011000");
    assert.equal(spoken("Смещение D      │ 1 0 1 │ "), "Смещение D 101");
    // Only digits written a blank apart join: a number beside a digit stays apart.
    assert.equal(spoken("101 1 0"), "101 10");
    assert.equal(spoken("Aк >>  >> Aисп  операнд <  < = 0111 ▲ →"), "Ак Аисп операнд = 0111");
    // A mark written against a word: the word alone.
    assert.equal(spoken("B> >Aб  X>  > I"), "B Аб X I");
    // A Latin word keeps its letters.
    assert.equal(spoken("Alt+X и A1"), "Alt+X и A1");
});

// A demonstration's screen in small: a register row, a table of four cells from row 5 (its
// address in columns 3-4, its data in 7-9, marks beside it in columns 1-2 and 11-20) and a
// field of digits down column 25.
const Layout = {
    kind: "screen", title: "Проба",
    panels: [
        { name: "Регистр команд", items: [{ label: "Ак", column: 3, row: 2, digits: 3 }, { area: [8, 2, 30, 2] }] },
        { name: "Ячейки", table: { top: 5, rows: 4, address: [3, 4], data: [7, 9], marks: [[1, 2], [11, 20]] } },
        { name: "Сумматор", items: [{ label: "Аб", column: 25, row: 5, digits: 3, down: true }] },
    ],
};
const DemoLines = ["",
                   "  10   << введите Ак",
                   "",
                   "",
                   "  00  110" + " ".repeat(15) + "1",
                   "> 01  011 >> Aисп" + " ".repeat(7) + "0",
                   "  10  100" + " ".repeat(15) + "1",
                   "  11  000"];

test("readPanels: each panel by the program's layout, a table row by row with the selected row and its marks", () => {
    const cells = screen(DemoLines);
    const panels = readPanels(cells, Layout, [{ panel: 1, row: 2 }]);
    assert.deepEqual(panels.map((panel) => panel.name), ["Регистр команд", "Ячейки", "Сумматор"]);
    assert.deepEqual(panels[0].lines, ["Ак: 10", "введите Ак"]);
    assert.deepEqual(panels[1].rows.map((row) => [row.text, row.selected]), [
        ["адрес 00: 110", false],
        ["адрес 01: 011, выбрано: Аисп", true],
        ["адрес 10: 100", false],
        ["адрес 11: 000", false],
    ]);
    assert.deepEqual(panels[2].lines, ["Аб: 101"]);
    // Nothing selected: no row says so; an empty field is left out.
    const blank = readPanels(screen(["", "     << введите Ак"]), Layout);
    assert.deepEqual(blank[0].lines, ["введите Ак"]);
    assert.ok(blank[1].rows.every((row) => !row.selected && !row.text.includes("выбрано")));
});

test("changedTexts: what is new in each panel, not what moved between panels", () => {
    const before = readPanels(screen(DemoLines), Layout);
    const typed = DemoLines.slice();
    typed[1] = "  101  << введите Ак";
    assert.deepEqual(changedTexts(before, readPanels(screen(typed), Layout)), ["Ак: 101"]);
    assert.deepEqual(changedTexts(before, before), []);
});
