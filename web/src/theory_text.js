// A teacher's own theory text, as the program reads its wm.h:
// `makeTheoryText(glyphs).fromFile(bytes, chosen)` gives
// { bytes, source, encoding, chosen, ascii, replaced, lineEnds }, with `glyphs` the program's code
// page 866 table (the 256 glyphs as code points; the page's cp866.js, made from console/cp866.h at
// build time), `chosen` the id of an encoding to read the file in (text_files.js lists them), or
// null to find it. A file that is no theory text throws a TextRefused that says why.
// - The encoding is found by jschardet among those of text_files.js (ASCII too), and the file
//   decoded by the browser's TextDecoder. A text in code page 866, or in ASCII, is taken byte for
//   byte; any other is converted to code page 866 with the table: a character that code page 866
//   lacks becomes its nearest equivalent ("—" a "-", «» quotes, a letter without its accent), or
//   else "?"; a tab becomes blanks to the next column of eight. `replaced` counts those
//   characters (a byte that is no UTF-8 in a UTF-8 text among them).
// - Lines that end in LF alone or CR alone get CR LF, whatever the encoding; `lineEnds` names the
//   line ends mended ("LF", "CR"). A text in code page 866 with CR LF is left as it is.
// - Refused: an empty file, one over the size the page keeps (MaxTextBytes, before and after the
//   conversion), and a binary one (one the detector takes for no text, one with NUL bytes, one
//   most of whose bytes are control bytes).
// `source` is the file as opened (to read it again in another encoding), `encoding` the id of the
// encoding it was read in, `chosen` whether it was chosen, `ascii` whether it was found to be
// ASCII.
import { chardet } from "jschardet";
import { encodingById, MaxTextBytes, sizeRefusal, TextEncodings } from "./text_files.js";

export class TextRefused extends Error {}

// The bytes the program acts on rather than shows when they stand in wm.h: the console rings for
// 7, moves back for 8 and down for 10; the theory reader ends the line at 13 and the text at 26.
// A character whose glyph is one of these bytes takes its nearest equivalent instead.
const Acting = new Set([7, 8, 10, 13, 26]);
const TabWidth = 8;

// Nearest equivalents of characters that code page 866 lacks (or has only as a byte the program
// acts on); each stands for itself in code page 866.
const Nearest = new Map(Object.entries({
    "\u2010": "-", "\u2011": "-", "\u2012": "-", "\u2013": "-", "\u2014": "-", "\u2015": "-",
    "\u2212": "-",
    "\u00ab": '"', "\u00bb": '"', "\u201c": '"', "\u201d": '"', "\u201e": '"', "\u201f": '"',
    "\u2033": '"', "\u2018": "'", "\u2019": "'", "\u201a": "'", "\u201b": "'", "\u2032": "'",
    "\u2039": "<", "\u203a": ">",
    "\u2026": "...", "\u2022": "\u2219", "\u00d7": "x", "\u2264": "<=", "\u2265": ">=",
    "\u2260": "<>", "\u2192": "->", "\u2190": "<-", "\u21d2": "=>",
    "\u0456": "i", "\u0406": "I", "\u0491": "\u0433", "\u0490": "\u0413",
    "\u2002": " ", "\u2003": " ", "\u2004": " ", "\u2005": " ", "\u2006": " ", "\u2007": " ",
    "\u2008": " ", "\u2009": " ", "\u200a": " ", "\u202f": " ", "\u205f": " ", "\u3000": " ",
    "\u200b": "", "\u200c": "", "\u200d": "", "\u2060": "", "\ufeff": "", "\u00ad": "",
}));

// Control bytes a text holds as such: the tab, the line ends, VT, FF, Ctrl+Z (the end of a DOS
// text) and Esc. The program shows the others (NUL aside) as the glyphs of code page 866.
const TextControls = new Set([9, 10, 11, 12, 13, 26, 27]);
const isGlyphControl = (code) => code > 0 && code < 32 && !TextControls.has(code);

const CodePage866 = encodingById("cp866");
const Utf8 = encodingById("utf-8");
const ByDetectedName = new Map(TextEncodings.flatMap((encoding) => encoding.detected.map((name) => [name, encoding])));
// The detector's choice among them, with ASCII and UTF-16 with a byte order mark ("utf-16"); a
// text that fits none of them by its reckoning is taken for code page 866, the program's own.
const Detector = { includeEncodings: [...ByDetectedName.keys(), "utf-16", "ascii"], compatNames: false,
                   noMatchEncoding: "cp866" };

// Whether `file` is UTF-8 but for a few bytes: ten characters beyond ASCII or more for each byte
// that is no UTF-8 (the detector counts a text with one such byte as no UTF-8). A text in one of
// the 8-bit encodings holds more bytes that are no UTF-8 than characters that are.
function nearlyUtf8(file) {
    let bad = 0, good = 0;
    for (const ch of new TextDecoder("utf-8").decode(file)) {
        if (ch === "\ufffd") bad += 1;
        else if (ch.codePointAt(0) >= 0x80) good += 1;
    }
    return bad > 0 && good >= 10 * bad;
}

// The encoding of `file`, as the detector finds it: { encoding, ascii }.
function detected(file) {
    let found = chardet.detect(file, Detector);
    // The detector takes a text with more than a few control bytes for a binary file; where it holds
    // no NUL, those are glyphs the program shows, and it is looked at again with them as blanks.
    if (found.encoding === null && found.mimeType === "application/octet-stream" && !file.includes(0))
        found = chardet.detect(file.map((b) => (isGlyphControl(b) ? 32 : b)), Detector);
    if (found.encoding === null)
        throw new TextRefused(`это не текст, а двоичный файл (${found.mimeType}) / it is no text but a binary file (${found.mimeType})`);
    if (found.encoding === "ascii") return { encoding: CodePage866, ascii: true };
    if (found.encoding === "utf-16") return { encoding: encodingById(file[0] === 0xfe ? "utf-16be" : "utf-16le"), ascii: false };
    const encoding = ByDetectedName.get(found.encoding) ?? CodePage866;
    return { encoding: encoding !== Utf8 && nearlyUtf8(file) ? Utf8 : encoding, ascii: false };
}

// Why `text` (a file decoded) is no text, or null: a NUL, or more control characters than others.
function binaryRefusal(text) {
    if (text.includes("\0")) return "в нём есть байты NUL: это двоичный файл / it holds NUL bytes: it is a binary file";
    let controls = 0;
    for (let i = 0; i < text.length; i++) if (isGlyphControl(text.charCodeAt(i))) controls += 1;
    return controls * 2 > text.length ? "это не текст: в нём больше управляющих байтов, чем знаков / " +
        "it is no text: it holds more control bytes than characters" : null;
}

// The line ends of `text` other than CR LF: "LF" alone, "CR" alone.
function loneLineEnds(text) {
    const ends = [];
    if (/(?<!\r)\n/.test(text)) ends.push("LF");
    if (/\r(?!\n)/.test(text)) ends.push("CR");
    return ends;
}

// `bytes` with every line end CR LF: the same bytes where they all are.
function withCrLf(bytes, lineEnds) {
    if (lineEnds.length === 0) return bytes;
    const out = [];
    for (let i = 0; i < bytes.length; i++) {
        const b = bytes[i];
        if (b !== 13 && b !== 10) {
            out.push(b);
            continue;
        }
        if (b === 13 && bytes[i + 1] === 10) i++;
        out.push(13, 10);
    }
    return Uint8Array.from(out);
}

export function makeTheoryText(glyphs) {
    if (!Array.isArray(glyphs) || glyphs.length !== 256) throw new Error("no code page 866 table");
    const byteOf = new Map();
    for (let b = 1; b < 256; b++)
        if (!Acting.has(b) && (b < 0x20 || b >= 0x7f)) byteOf.set(glyphs[b], b);

    // The byte of a character, or undefined: ASCII is itself, the rest as the table shows it.
    const byteFor = (ch) => {
        const codePoint = ch.codePointAt(0);
        return codePoint < 0x80 ? codePoint : byteOf.get(codePoint);
    };
    const spelled = (text) => [...text].every((ch) => byteFor(ch) !== undefined);

    // The characters that stand for `ch` in code page 866.
    function equivalent(ch) {
        if (Nearest.has(ch)) return Nearest.get(ch);
        const bare = ch.normalize("NFD").replace(/\p{M}/gu, "");
        if (bare !== ch && bare !== "" && spelled(bare)) return bare;
        return "?";
    }

    function convert(text) {
        const out = [];
        let replaced = 0, column = 0;
        const put = (ch) => {
            out.push(byteFor(ch));
            column += 1;
        };
        const chars = [...text.replace(/^\ufeff/, "").normalize("NFC")];
        for (let i = 0; i < chars.length; i++) {
            const ch = chars[i];
            if (ch === "\r" || ch === "\n") {
                if (ch === "\r" && chars[i + 1] === "\n") i++;
                out.push(13, 10);
                column = 0;
            } else if (ch === "\t") {
                replaced += 1;
                do put(" "); while (column % TabWidth !== 0);
            } else if (byteFor(ch) !== undefined) {
                put(ch);
            } else {
                replaced += 1;
                for (const part of equivalent(ch)) put(part);
            }
        }
        return { bytes: Uint8Array.from(out), replaced };
    }

    return {
        fromFile(file, chosen = null) {
            const tooLarge = sizeRefusal(file.length);
            if (tooLarge) throw new TextRefused(tooLarge);
            const { encoding, ascii } = chosen === null ? detected(file) : { encoding: encodingById(chosen), ascii: false };
            if (!encoding) throw new TextRefused(`нет кодировки ${chosen} / no encoding ${chosen}`);
            const text = new TextDecoder(encoding.label).decode(file);
            const notText = binaryRefusal(text);
            if (notText) throw new TextRefused(notText);
            const lineEnds = loneLineEnds(text);
            const read = encoding === CodePage866 ? { bytes: withCrLf(file, lineEnds), replaced: 0 } : convert(text);
            if (read.bytes.length > MaxTextBytes)
                throw new TextRefused("текст в кодировке программы больше 1 МиБ, который страница может сохранить / " +
                                      "in the program's encoding the text is over the 1 MiB the page can keep");
            return { ...read, source: file, encoding: encoding.id, chosen: chosen !== null, ascii, lineEnds };
        },
    };
}
