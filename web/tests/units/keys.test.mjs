// Keys (web/src/keys.js), in Node.js alone: what each on-screen key sends, which keys the
// terminal leaves to the browser, and what a key pressed before the terminal was made sends.
import { test } from "node:test";
import assert from "node:assert/strict";
import { browserKey, heldKeyData, keyData } from "../../src/keys.js";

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

test("a key pressed over the page's title frame sends what the terminal sends for it; a key not for the program, nothing", () => {
    const key = (name, modifiers = {}) => ({ key: name, ctrlKey: false, altKey: false, metaKey: false, ...modifiers });
    // [the key, what the terminal sends (null: nothing)]
    const Cases = [
        [key(" "), " "],
        [key("y"), "y"],
        [key("Y", { shiftKey: true }), "Y"],
        [key("д"), "д"],
        [key("Enter"), "\r"],
        [key("Escape"), "\x1b"],
        [key("Backspace"), "\x7f"],
        [key("ArrowUp"), "\x1b[A"],
        [key("ArrowDown"), "\x1b[B"],
        [key("Delete"), "\x1b[3~"],
        [key("PageDown"), "\x1b[6~"],
        [key("c", { ctrlKey: true }), "\x03"],
        [key("x", { altKey: true }), "\x1bx"],
        // AltGr, as Ctrl and Alt: the character itself.
        [key("@", { ctrlKey: true, altKey: true }), "@"],
        [key("1", { ctrlKey: true }), null],
        [key("Tab"), null],
        [key("Shift", { shiftKey: true }), null],
        [key("F5"), null],
        [key("r", { metaKey: true }), null],
        [key("Unidentified"), null],
    ];
    for (const [event, sent] of Cases) assert.equal(heldKeyData(event), sent, JSON.stringify(event));
    // The same as the on-screen keys and the terminal send.
    for (const [name, on] of [["Enter", "Enter"], ["Escape", "Escape"], ["ArrowUp", "ArrowUp"], [" ", "Space"]])
        assert.equal(heldKeyData(key(name)), keyData(on, false));
});
