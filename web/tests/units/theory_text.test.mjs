// The converter of teachers' texts (web/src/theory_text.js), in Node.js alone, with the program's
// code page 866 table as console/cp866.h has it: which files it converts, to what, and what it
// counts as replaced.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { makeTheoryText } from "../../src/theory_text.js";
import { cp866, Glyphs, shown, utf8 } from "../cp866_text.mjs";

const SourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "..");

const converter = makeTheoryText(Glyphs.map((ch) => ch.codePointAt(0)));
const shipped = readFileSync(path.join(SourceDir, "data", "wm.h"));

// [what, the file's bytes, the bytes expected (as text through the table, or bytes), converted, replaced]
const Cases = [
    ["a UTF-8 text with LF line ends", utf8("Прямая — «адресация»\nВторая строка\n"),
     'Прямая - "адресация"\r\nВторая строка\r\n', true, 3],
    ["a UTF-8 text with CR LF line ends and a byte order mark", utf8("\ufeffЁлка, ёж\r\nНомер №1\r\n"),
     "Ёлка, ёж\r\nНомер №1\r\n", true, 0],
    ["a lone CR as a line end, й written as и and its breve", utf8("Строка\rвторои\u0306\n"),
     "Строка\r\nвторой\r\n", true, 0],
    ["characters without a byte: their nearest, or ?", utf8("ä → “x” … • ½ 😀 ‘y’\n"),
     "a -> \"x\" ... \u2219 ? ? 'y'\r\n", true, 10],
    ["glyphs whose byte the program acts on (CR, LF, Ctrl+Z) become ?", utf8("♪◙►\n"),
     "??\u25ba\r\n", true, 2],
    ["a tab as blanks to the next column of eight", utf8("ab\tЦ\n"), "ab      Ц\r\n", true, 1],
    ["the shipped wm.h, code page 866, as it is", shipped, shipped, false, 0],
    ["code page 866 bytes that happen to make valid UTF-8 in part, as they are",
     cp866("раб Ж\r\n"), cp866("раб Ж\r\n"), false, 0],
    ["plain ASCII with LF line ends, as it is", utf8("one\ntwo\n"), utf8("one\ntwo\n"), false, 0],
];

test("a table of texts: each detected, converted and counted", () => {
    for (const [what, file, expected, converted, replaced] of Cases) {
        const result = converter.fromFile(Uint8Array.from(file));
        assert.equal(result.converted, converted, what);
        assert.equal(result.replaced, replaced, what);
        if (typeof expected === "string") assert.equal(shown(result.bytes), expected, what);
        else assert.deepEqual([...result.bytes], [...expected], what);
        assert.ok(!result.converted || result.bytes.every((b) => ![7, 8, 26].includes(b)), what);
    }
});

test("without a whole code page 866 table there is no converter", () => {
    for (const table of [undefined, Glyphs.slice(0, 255).map((ch) => ch.codePointAt(0))])
        assert.throws(() => makeTheoryText(table), /no code page 866 table/);
});
