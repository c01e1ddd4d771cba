// For the check that the page's font has every glyph the screen can show: the glyphs of the code
// page 866 table in console/cp866.h, and the code points a TrueType font maps to glyphs.

// The 256 glyphs of `cp866::Glyphs`, in order, from the header's text.
export function screenGlyphs(headerText) {
    const start = headerText.indexOf("Glyphs = {");
    const end = headerText.indexOf("};", start);
    if (start < 0 || end < 0) throw new Error("no Glyphs table in the header");
    const body = headerText.slice(start, end);
    return [...body.matchAll(/U'(\\u[0-9A-Fa-f]{4}|\\\\|\\'|[^'\\])'/gu)].map(([, glyph]) => {
        if (glyph.startsWith("\\u")) return String.fromCodePoint(parseInt(glyph.slice(2), 16));
        return glyph.length === 2 ? glyph[1] : glyph;  // \\ and \'
    });
}

// A test of whether the font maps a code point of the Basic Multilingual Plane to a glyph, from its
// Unicode cmap subtable of format 4.
export function cmapCodePoints(font) {
    const view = new DataView(font.buffer, font.byteOffset, font.byteLength);
    const tables = view.getUint16(4);
    let cmap = -1;
    for (let i = 0; i < tables; i++) {
        const entry = 12 + 16 * i;
        if (String.fromCharCode(...font.subarray(entry, entry + 4)) === "cmap")
            cmap = view.getUint32(entry + 8);
    }
    if (cmap < 0) throw new Error("the font has no cmap table");
    let subtable = -1;
    for (let i = 0; i < view.getUint16(cmap + 2); i++) {
        const record = cmap + 4 + 8 * i;
        const platform = view.getUint16(record), encoding = view.getUint16(record + 2);
        const offset = cmap + view.getUint32(record + 4);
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
