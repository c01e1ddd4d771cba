// Keys (web/src/keys.js), in Node.js alone: what each on-screen key sends, and which keys the
// terminal leaves to the browser.
import { test } from "node:test";
import assert from "node:assert/strict";
import { browserKey, keyData } from "../../src/keys.js";

test("each on-screen key sends what the terminal sends for the key, the cursor keys in the program's mode", () => {
    const keys = ["0", "1", "Backspace", "Enter", "Escape", "ArrowUp", "ArrowDown", "Space", "y", "n", "Alt+X"];
    assert.deepEqual(keys.map((name) => keyData(name, false)),
                     ["0", "1", "\x7f", "\r", "\x1b", "\x1b[A", "\x1b[B", " ", "y", "n", "\x1bx"]);
    assert.deepEqual(["ArrowUp", "ArrowDown"].map((name) => keyData(name, true)), ["\x1bOA", "\x1bOB"]);
});

test("Tab and Shift+Tab go to the browser, and Ctrl+C while text is selected; the rest to the program", () => {
    const key = (name, modifiers = {}) => ({ key: name, ctrlKey: false, altKey: false, metaKey: false, ...modifiers });
    // [the key, whether text is selected, whether the browser takes it]
    const Cases = [
        [key("Tab"), false, true],
        [key("Tab", { shiftKey: true }), false, true],
        [key("Tab", { ctrlKey: true }), false, false],
        [key("Tab", { altKey: true }), false, false],
        [key("c", { ctrlKey: true }), true, true],
        [key("C", { ctrlKey: true, shiftKey: true }), true, true],
        [key("c", { ctrlKey: true }), false, false],
        [key("c", { ctrlKey: true, altKey: true }), true, false],
        [key("c"), true, false],
        [key("x", { altKey: true }), true, false],
        [key("Enter"), false, false],
    ];
    for (const [event, selected, taken] of Cases)
        assert.equal(browserKey(event, () => selected), taken, JSON.stringify([event, selected]));
});
