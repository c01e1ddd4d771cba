// For the check that the page's font has every glyph the screen can show: the tables of a font,
// TrueType or WOFF2 (its tables brotli-compressed), and the code points its cmap maps to glyphs.
import { brotliDecompressSync } from "node:zlib";

// A WOFF2 number: 7 bits a byte, the high bit saying that more follow.
function base128(bytes, at) {
    let value = 0;
    for (let i = 0; i < 5; i++) {
        const byte = bytes[at.offset++];
        value = value * 128 + (byte & 0x7F);
        if (!(byte & 0x80)) return value;
    }
    throw new Error("a WOFF2 number of more than 5 bytes");
}

// The tag of a WOFF2 table by its index in the format's list of known tables (only the ones whose
// place matters here: cmap, and glyf and loca, whose transform changes what is stored).
const KnownTags = { 0: "cmap", 10: "glyf", 11: "loca" };

function woff2Tables(font) {
    const view = new DataView(font.buffer, font.byteOffset, font.byteLength);
    const count = view.getUint16(12);
    const compressedLength = view.getUint32(20);
    const at = { offset: 48 };
    const entries = [];
    for (let i = 0; i < count; i++) {
        const flags = font[at.offset++];
        let tag = KnownTags[flags & 0x3F] ?? `#${flags & 0x3F}`;
        if ((flags & 0x3F) === 0x3F) {
            tag = String.fromCharCode(...font.subarray(at.offset, at.offset + 4));
            at.offset += 4;
        }
        const transform = flags >> 6;
        let length = base128(font, at);
        // glyf and loca are transformed unless their version says not (3); any other table is
        // transformed where its version is not 0. A transformed table gives its stored length.
        const transformed = tag === "glyf" || tag === "loca" ? transform !== 3 : transform !== 0;
        if (transformed) length = base128(font, at);
        entries.push({ tag, length });
    }
    const data = brotliDecompressSync(font.subarray(at.offset, at.offset + compressedLength));
    const tables = new Map();
    let offset = 0;
    for (const { tag, length } of entries) {
        tables.set(tag, data.subarray(offset, offset + length));
        offset += length;
    }
    return tables;
}

function sfntTables(font) {
    const view = new DataView(font.buffer, font.byteOffset, font.byteLength);
    const tables = new Map();
    for (let i = 0; i < view.getUint16(4); i++) {
        const entry = 12 + 16 * i;
        const offset = view.getUint32(entry + 8), length = view.getUint32(entry + 12);
        tables.set(String.fromCharCode(...font.subarray(entry, entry + 4)), font.subarray(offset, offset + length));
    }
    return tables;
}

// The font's tables by tag, as stored (a WOFF2 font's glyf and loca in their transformed form).
export function fontTables(font) {
    const signature = String.fromCharCode(...font.subarray(0, 4));
    if (signature === "wOF2") return woff2Tables(font);
    if (signature === "\0\x01\0\0" || signature === "true") return sfntTables(font);
    throw new Error(`not a TrueType or WOFF2 font (${JSON.stringify(signature)})`);
}

// A test of whether the font maps a code point of the Basic Multilingual Plane to a glyph, from its
// Unicode cmap subtable of format 4.
export function cmapCodePoints(font) {
    const cmapBytes = fontTables(font).get("cmap");
    if (!cmapBytes) throw new Error("the font has no cmap table");
    const view = new DataView(cmapBytes.buffer, cmapBytes.byteOffset, cmapBytes.byteLength);
    let subtable = -1;
    for (let i = 0; i < view.getUint16(2); i++) {
        const record = 4 + 8 * i;
        const platform = view.getUint16(record), encoding = view.getUint16(record + 2);
        const offset = view.getUint32(record + 4);
        if (((platform === 3 && encoding === 1) || platform === 0) && view.getUint16(offset) === 4)
            subtable = offset;
    }
    if (subtable < 0) throw new Error("the font has no Unicode cmap of format 4");
    const segments = view.getUint16(subtable + 6) / 2;
    const ends = subtable + 14, starts = ends + 2 * segments + 2;
    const deltas = starts + 2 * segments, rangeOffsets = deltas + 2 * segments;
    return (codePoint) => {
        for (let s = 0; s < segments; s++) {
            if (codePoint > view.getUint16(ends + 2 * s)) continue;
            const first = view.getUint16(starts + 2 * s);
            if (codePoint < first) return false;
            const rangeOffset = view.getUint16(rangeOffsets + 2 * s);
            let glyph;
            if (rangeOffset === 0) {
                glyph = (codePoint + view.getInt16(deltas + 2 * s)) & 0xFFFF;
            } else {
                const at = rangeOffsets + 2 * s + rangeOffset + 2 * (codePoint - first);
                glyph = view.getUint16(at);
                if (glyph !== 0) glyph = (glyph + view.getInt16(deltas + 2 * s)) & 0xFFFF;
            }
            return glyph !== 0;
        }
        return false;
    };
}
