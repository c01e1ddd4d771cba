// A teacher's own theory text, as the program reads its wm.h:
// `makeTheoryText(glyphs).fromFile(bytes, chosen)` gives
// { bytes, source, encoding, chosen, ascii, replaced, lineEnds }, with `glyphs` the program's code
// page 866 table (the 256 glyphs as code points; the page's cp866.js, made from console/cp866.h at
// build time), `chosen` the id of an encoding to read the file in (text_files.js lists them), or
// null to find it. A file that is no theory text throws a TextRefused that says why.
// - The encoding is found among those of text_files.js: by its byte order mark (UTF-8, UTF-16),
//   as ASCII (no byte above 127), as UTF-8 (valid, or but for a few bytes), or else by jschardet's
//   probers of the classic universal detector's Cyrillic models, and the file decoded by the
//   browser's TextDecoder. A text in code page 866, or in ASCII, is taken byte for byte; any other
//   is converted to code page 866 with the table: a character that code page 866 lacks becomes its
//   nearest equivalent ("—" a "-", «» quotes, a letter without its accent), or else "?"; a tab
//   becomes blanks to the next column of eight. `replaced` counts those characters (a byte that is
//   no UTF-8 in a UTF-8 text among them).
// - Lines that end in LF alone or CR alone get CR LF, whatever the encoding; `lineEnds` names the
//   line ends mended ("LF", "CR"). A text in code page 866 with CR LF is left as it is.
// - Refused: an empty file, one over the size the page keeps (MaxTextBytes, before and after the
//   conversion), and a binary one (one with NUL bytes, one most of whose bytes are control bytes).
// `source` is the file as opened (to read it again in another encoding), `encoding` the id of the
// encoding it was read in, `chosen` whether it was chosen, `ascii` whether it was found to be
// ASCII.
import SingleByteCharSetProber from "jschardet/src/sbcharsetprober.js";
import { Ibm866Model, Koi8rModel, Latin5CyrillicModel, MacCyrillicModel, Win1251CyrillicModel }
    from "jschardet/src/langcyrillicmodel.js";
import { encodingById, MaxTextBytes, sizeRefusal } from "./text_files.js";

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

// The 8-bit encodings with the detector's model of each, in the order a tie goes: the program's own
// first (a text in capitals reads the same in it and in Mac Cyrillic), then as often as teachers'
// texts come in them.
const Cyrillic = [
    ["cp866", Ibm866Model], ["windows-1251", Win1251CyrillicModel], ["koi8-r", Koi8rModel],
    ["iso-8859-5", Latin5CyrillicModel], ["x-mac-cyrillic", MacCyrillicModel],
].map(([id, model]) => ({ encoding: encodingById(id), model, lowercase: lowercaseBytes(encodingById(id).label) }));

// For each byte, the byte of its character's lowercase letter in the encoding `label`. The models
// count pairs of lowercase letters: a text is read with its capitals as their lowercase letters, or
// a text in capitals, and the capitals that begin the sentences of a Windows-1251 text, would be read
// as the lowercase letters that other encodings have at those bytes (KOI8-R's, Mac Cyrillic's
// symbols), and a Windows-1251 text be taken for Mac Cyrillic.
function lowercaseBytes(label) {
    const decoder = new TextDecoder(label);
    const chars = Array.from({ length: 256 }, (_, b) => decoder.decode(Uint8Array.of(b)));
    const byteOf = new Map(chars.map((ch, b) => [ch, b]).reverse());
    return Uint8Array.from(chars, (ch, b) => byteOf.get(ch.toLowerCase()) ?? b);
}

// The file as the detector reads it: one character a byte, through `table`.
function binaryString(file, table) {
    let text = "";
    for (let at = 0; at < file.length; at += 0x8000)
        text += String.fromCharCode(...file.subarray(at, at + 0x8000).map((b) => table[b]));
    return text;
}

// Whether `file` is UTF-8: characters beyond ASCII, and ten of them or more for each byte that is no
// UTF-8 (a text in one of the 8-bit encodings holds more such bytes than characters beyond ASCII).
function isUtf8(file) {
    let bad = 0, good = 0;
    for (const ch of new TextDecoder("utf-8").decode(file)) {
        if (ch === "\ufffd") bad += 1;
        else if (ch.codePointAt(0) >= 0x80) good += 1;
    }
    return good > 0 && good >= 10 * bad;
}

// The encoding of `file`: { encoding, ascii }.
function detected(file) {
    const starts = (...bytes) => bytes.every((b, i) => file[i] === b);
    if (starts(0xef, 0xbb, 0xbf)) return { encoding: Utf8, ascii: false };
    if (starts(0xff, 0xfe)) return { encoding: encodingById("utf-16le"), ascii: false };
    if (starts(0xfe, 0xff)) return { encoding: encodingById("utf-16be"), ascii: false };
    if (file.every((b) => b < 0x80)) return { encoding: CodePage866, ascii: true };
    if (isUtf8(file)) return { encoding: Utf8, ascii: false };
    let best = null, confidence = -1;
    for (const candidate of Cyrillic) {
        const prober = new SingleByteCharSetProber(candidate.model);
        prober.feed(binaryString(file, candidate.lowercase));
        if (prober.getConfidence() > confidence) {
            best = candidate.encoding;
            confidence = prober.getConfidence();
        }
    }
    return { encoding: best, ascii: false };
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
