// Texts as code page 866 bytes and back, by the tests' own reading of console/cp866.h, for the
// tests of teachers' texts.
import { consoleGlyphs } from "../font_glyphs.mjs";

export const Glyphs = consoleGlyphs();

// Code page 866 bytes of a text the table holds.
export const cp866 = (text) => Uint8Array.from([...text], (ch) => {
    const b = ch.codePointAt(0) < 0x80 ? ch.codePointAt(0) : Glyphs.indexOf(ch);
    if (b < 0) throw new Error(`no byte for ${ch}`);
    return b;
});
// Bytes as the program shows them, CR and LF as themselves.
export const shown = (bytes) => [...bytes].map((b) => (b === 13 ? "\r" : b === 10 ? "\n" : Glyphs[b])).join("");
export const utf8 = (text) => new TextEncoder().encode(text);
