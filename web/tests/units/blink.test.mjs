// The runs of blinking characters the blink addon covers (web/src/blink.js), in Node.js alone.
import { test } from "node:test";
import assert from "node:assert/strict";
import { blinkingRuns } from "../../src/blink.js";
import { Black, Blue, screen } from "./screen.mjs";

test("runs of neighbouring blinking characters on one background, in reading order, 1-based", () => {
    const cells = screen(["", "   Выход Alt+X", "", "ab"], {
        background: Blue,
        marks: [
            // Blinking across the blank between the words: the blank shows nothing that could blink.
            { row: 1, from: 3, to: 14, blink: true, background: Black },
            // One run meeting another background: two runs.
            { row: 3, from: 0, to: 2, blink: true },
            { row: 3, from: 1, to: 2, background: Black },
            // A blinking blank alone is no run.
            { row: 5, from: 10, to: 20, blink: true },
        ],
    });
    assert.deepEqual(blinkingRuns(cells), [
        { column: 4, row: 2, length: 5, background: Black },
        { column: 10, row: 2, length: 5, background: Black },
        { column: 1, row: 4, length: 1, background: Blue },
        { column: 2, row: 4, length: 1, background: Black },
    ]);
    assert.deepEqual(blinkingRuns(screen(["nothing blinks"])), []);
});

test("a run ends at the end of its row", () => {
    const cells = screen(["", "x".repeat(80), "y"], { marks: [{ row: 1, from: 78, to: 80, blink: true },
                                                               { row: 2, from: 0, to: 1, blink: true }] });
    assert.deepEqual(blinkingRuns(cells).map(({ column, row, length }) => [column, row, length]), [[79, 2, 2], [1, 3, 1]]);
});
