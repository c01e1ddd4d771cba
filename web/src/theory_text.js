// A teacher's own theory text, as the program reads its wm.h: `makeTheoryText(glyphs).fromFile(bytes)`
// gives { bytes, converted, replaced }, with `glyphs` the program's code page 866 table (the 256
// glyphs as code points; the page's cp866.js, made from console/cp866.h at build time).
// - A text as editors write it today (UTF-8, with LF or CR LF line ends) is told by being valid
//   UTF-8 holding something other than ASCII. It is converted to code page 866 with the table,
//   with CR LF line ends; a character that code page 866 lacks becomes its nearest equivalent
//   ("—" a "-", «» quotes, a letter without its accent), or else "?"; a tab becomes blanks to the
//   next column of eight. `replaced` counts those characters.
// - Any other file (a wm.h in code page 866 above all, which is never valid UTF-8 in practice, or
//   plain ASCII) is taken as it is: `converted` is false.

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

function isUtf8Text(bytes) {
    if (!bytes.some((b) => b >= 0x80)) return false;
    try {
        new TextDecoder("utf-8", { fatal: true }).decode(bytes);
        return true;
    } catch {
        return false;
    }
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
        fromFile(bytes) {
            if (!isUtf8Text(bytes)) return { bytes, converted: false, replaced: 0 };
            return { ...convert(new TextDecoder("utf-8").decode(bytes)), converted: true };
        },
    };
}
