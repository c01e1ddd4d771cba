// The converter of teachers' texts (web/src/theory_text.js), in Node.js alone, with the program's
// code page 866 table as console/cp866.h has it and the pinned detector of encodings: a table of
// teachers' files (the shipped theory in each encoding and line end, short texts, texts with
// characters code page 866 lacks, a bad UTF-8 byte, binary, empty and too large files), each found,
// converted and counted, or refused with its reason. The files in the 8-bit encodings are made
// from the shipped text by iconv, as a teacher's editor would save it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import { makeTheoryText, TextRefused } from "../../src/theory_text.js";
import { MaxTextBytes } from "../../src/text_files.js";
import { cp866, Glyphs, shown, utf8 } from "../cp866_text.mjs";

const SourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "..");

const converter = makeTheoryText(Glyphs.map((ch) => ch.codePointAt(0)));
const shipped = readFileSync(path.join(SourceDir, "data", "wm.h"));

// `bytes` (code page 866) in the encoding `to` (iconv's name), with its line ends `ends`.
const saved = (bytes, to, ends = "\r\n") => execFileSync("iconv", ["-f", "CP866", "-t", to],
    { input: Buffer.from(bytes.toString("latin1").replaceAll("\r\n", ends), "latin1") });
const bom = (prefix, bytes) => Buffer.concat([Buffer.from(prefix), bytes]);
const firstLines = (count) => Buffer.from(shipped.toString("latin1").split("\r\n").slice(0, count).join("\r\n") + "\r\n", "latin1");

// The shipped text with a bad byte in place of one of its letters, in UTF-8.
const badByte = Buffer.from(saved(shipped, "UTF-8"));
const badAt = badByte.indexOf(Buffer.from("Команда"));
badByte[badAt] = 0xff;
badByte[badAt + 1] = 0x3f;  // the letter's two bytes: a bad byte and a "?" standing for nothing

// [what, the file, the encoding chosen (or null), what comes out: the bytes (as text through the
// table, or bytes), the encoding found, and its ascii, replaced and lineEnds]
const Read = [
    ["the shipped wm.h, code page 866 with CR LF, byte for byte", shipped, null, shipped, "cp866", {}],
    ["the same with LF line ends", saved(shipped, "CP866", "\n"), null, shipped, "cp866", { lineEnds: ["LF"] }],
    ["the same in Windows-1251", saved(shipped, "WINDOWS-1251"), null, shipped, "windows-1251", {}],
    ["in Windows-1251 with LF line ends", saved(shipped, "WINDOWS-1251", "\n"), null, shipped, "windows-1251", { lineEnds: ["LF"] }],
    ["in KOI8-R with LF line ends", saved(shipped, "KOI8-R", "\n"), null, shipped, "koi8-r", { lineEnds: ["LF"] }],
    ["in ISO-8859-5", saved(shipped, "ISO-8859-5"), null, shipped, "iso-8859-5", {}],
    ["in Mac Cyrillic with CR line ends", saved(shipped, "MAC-CYRILLIC", "\r"), null, shipped, "x-mac-cyrillic", { lineEnds: ["CR"] }],
    ["in UTF-8 with LF line ends", saved(shipped, "UTF-8", "\n"), null, shipped, "utf-8", { lineEnds: ["LF"] }],
    ["in UTF-8 with a byte order mark", bom([0xef, 0xbb, 0xbf], saved(shipped, "UTF-8")), null, shipped, "utf-8", {}],
    ["in UTF-16 LE with a byte order mark", bom([0xff, 0xfe], saved(shipped, "UTF-16LE")), null, shipped, "utf-16le", {}],
    ["in UTF-16 BE with a byte order mark, LF line ends", bom([0xfe, 0xff], saved(shipped, "UTF-16BE", "\n")), null, shipped,
     "utf-16be", { lineEnds: ["LF"] }],
    ["three lines in Windows-1251", saved(firstLines(3), "WINDOWS-1251"), null, firstLines(3), "windows-1251", {}],
    ["three lines in KOI8-R", saved(firstLines(3), "KOI8-R"), null, firstLines(3), "koi8-r", {}],
    ["a title in capitals in Windows-1251 (capitals are KOI8-R's lowercase bytes)",
     saved(Buffer.from(cp866("ПРЯМАЯ АДРЕСАЦИЯ\r\n")), "WINDOWS-1251"), null, "ПРЯМАЯ АДРЕСАЦИЯ\r\n", "windows-1251", {}],
    ["one sentence in Mac Cyrillic", saved(Buffer.from(cp866("Операнд находится в ячейке памяти.\r\n")), "MAC-CYRILLIC"), null,
     "Операнд находится в ячейке памяти.\r\n", "x-mac-cyrillic", {}],
    ["three lines in code page 866 with LF and CR line ends", Buffer.from(saved(firstLines(3), "CP866", "\n").toString("latin1").replace("\n", "\r"), "latin1"),
     null, firstLines(3), "cp866", { lineEnds: ["LF", "CR"] }],
    ["code page 866 with arrows and faces (bytes below 32) as glyphs, byte for byte",
     Buffer.concat([shipped, cp866("►◄▲▼☺☻ ".repeat(20) + "\r\n")]), null,
     Buffer.concat([shipped, cp866("►◄▲▼☺☻ ".repeat(20) + "\r\n")]), "cp866", {}],
    ["the shipped text in UTF-8 with one bad byte: UTF-8, the byte replaced", badByte, null,
     Buffer.concat([shipped.subarray(0, shipped.indexOf(cp866("Команда"))), cp866("??оманда"),
                    shipped.subarray(shipped.indexOf(cp866("Команда")) + 7)]), "utf-8", { replaced: 1 }],
    ["plain ASCII with LF line ends: ASCII, taken as code page 866", utf8("one\ntwo\n"), null, "one\r\ntwo\r\n", "cp866",
     { ascii: true, lineEnds: ["LF"] }],
    ["a UTF-8 text with LF line ends", utf8("Прямая — «адресация»\nВторая строка\n"), null,
     'Прямая - "адресация"\r\nВторая строка\r\n', "utf-8", { replaced: 3, lineEnds: ["LF"] }],
    ["a lone CR as a line end, й written as и and its breve", utf8("Строка\rвторои\u0306\n"), null,
     "Строка\r\nвторой\r\n", "utf-8", { lineEnds: ["LF", "CR"] }],
    ["characters without a byte: their nearest, or ?", utf8("Знаки: ä → “x” … • ½ 😀 ‘y’\r\n"), null,
     "Знаки: a -> \"x\" ... \u2219 ? ? 'y'\r\n", "utf-8", { replaced: 10 }],
    ["glyphs whose byte the program acts on (CR, LF, Ctrl+Z) become ?", utf8("Ноты: ♪◙►\r\n"), null,
     "Ноты: ??\u25ba\r\n", "utf-8", { replaced: 2 }],
    ["a tab as blanks to the next column of eight", utf8("ab\tЦифра\r\n"), null, "ab      Цифра\r\n", "utf-8", { replaced: 1 }],
    ["a Windows-1251 text read as KOI8-R where that is chosen", saved(firstLines(1), "WINDOWS-1251"), "koi8-r",
     new TextDecoder("koi8-r").decode(saved(firstLines(1), "WINDOWS-1251")), "koi8-r", {}],
    ["a Windows-1251 text read as code page 866 where that is chosen: byte for byte", saved(firstLines(1), "WINDOWS-1251"),
     "cp866", saved(firstLines(1), "WINDOWS-1251"), "cp866", {}],
];

test("a table of teachers' files: each found, read and converted, its line ends mended and counted", () => {
    for (const [what, file, chosen, expected, encoding, { ascii = false, replaced = 0, lineEnds = [] }] of Read) {
        const bytes = Uint8Array.from(file);
        const result = converter.fromFile(bytes, chosen);
        assert.equal(result.encoding, encoding, what);
        assert.deepEqual({ ascii: result.ascii, replaced: result.replaced, lineEnds: result.lineEnds, chosen: result.chosen },
                         { ascii, replaced, lineEnds, chosen: chosen !== null }, what);
        if (typeof expected === "string") assert.equal(shown(result.bytes), expected, what);
        else assert.deepEqual([...result.bytes], [...expected], what);
        assert.equal(result.source, bytes, `${what}: the file as opened, to read it again`);
        // Taken as it is where nothing is mended: the file itself.
        if (encoding === "cp866" && lineEnds.length === 0) assert.equal(result.bytes, bytes, what);
        assert.ok(encoding === "cp866" || result.bytes.every((b) => ![7, 8, 26].includes(b)), what);
    }
});

// The first bytes of a PNG picture: its signature and header.
const Png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, 0, 0, 1, 0, 0, 0, 1, 0, 8, 6, 0, 0, 0];
const Random = Uint8Array.from({ length: 4096 }, (_, k) => (k * 2654435761 >>> 13) & 0xff);

// [what, the file, the encoding chosen, the reason given]
const Refused = [
    ["an empty file", [], null, /файл пуст \/ the file is empty/],
    ["a file one byte over the size the page keeps", new Uint8Array(MaxTextBytes + 1).fill(0x41), null,
     /файл в 1,0 МиБ больше 1 МиБ, который страница может сохранить \/ the file of 1\.0 MiB is over the 1 MiB the page can keep/],
    ["a text over that size once converted (tabs as blanks)", utf8("Ц\t".repeat(MaxTextBytes / 4)), null,
     /в кодировке программы больше 1 МиБ/],
    ["a gzip-compressed text", gzipSync(shipped), null, /байты NUL: это двоичный файл \/ it holds NUL bytes/],
    ["the start of a PNG picture", Png, null, /двоичный файл/],
    ["bytes of no kind", Random, null, /двоичный файл/],
    ["a text in code page 866 with a NUL byte", Buffer.concat([firstLines(3), Buffer.from([0]), firstLines(3)]), null,
     /байты NUL: это двоичный файл \/ it holds NUL bytes/],
    ["control bytes more than characters, no NUL", Uint8Array.from({ length: 600 }, (_, k) => (k % 3 ? 1 + (k % 8) : 0x41)), null,
     /больше управляющих байтов, чем знаков/],
    ["a UTF-16 text read as code page 866 where that is chosen", bom([0xff, 0xfe], saved(firstLines(3), "UTF-16LE")), "cp866",
     /байты NUL/],
];

test("empty, too large and binary files are refused, each with its reason", () => {
    for (const [what, file, chosen, reason] of Refused) {
        assert.throws(() => converter.fromFile(Uint8Array.from(file), chosen),
                      (error) => error instanceof TextRefused && reason.test(error.message), what);
    }
});

test("without a whole code page 866 table there is no converter", () => {
    for (const table of [undefined, Glyphs.slice(0, 255).map((ch) => ch.codePointAt(0))])
        assert.throws(() => makeTheoryText(table), /no code page 866 table/);
});
