// The characters the page's font must hold: every glyph the console can send (the 256 of the code
// page 866 table in console/cp866.h, which the renderer sends as UTF-8) and every character of the
// page's own texts (its labels in index.html, its messages in its modules, web/src). `make web`
// subsets the font to them with fonttools:
//
//   node web/font_glyphs.mjs > unicodes.txt && pyftsubset FONT --unicodes-file=unicodes.txt ...
//
// which takes one code point a line, as U+XXXX.
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const SourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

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

// The glyphs of the real table, from the sources.
export function consoleGlyphs() {
    const glyphs = screenGlyphs(readFileSync(path.join(SourceDir, "console", "cp866.h"), "utf8"));
    if (glyphs.length !== 256) throw new Error(`${glyphs.length} glyphs in the code page 866 table`);
    return glyphs;
}

// The printable characters of the page's own texts.
export function pageCharacters() {
    const sources = ["index.html", ...readdirSync(path.join(SourceDir, "web", "src")).map((name) => path.join("src", name))];
    const texts = sources.map((name) => readFileSync(path.join(SourceDir, "web", name), "utf8"));
    return [...new Set(texts.join(""))].filter((ch) => /[^\p{Cc}]/u.test(ch));
}

// Every code point the font must hold, in order.
export function fontCodePoints() {
    const all = new Set([...consoleGlyphs(), ...pageCharacters()].map((ch) => ch.codePointAt(0)));
    return [...all].sort((a, b) => a - b);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
    const hex = (codePoint) => `U+${codePoint.toString(16).toUpperCase().padStart(4, "0")}`;
    process.stdout.write(fontCodePoints().map(hex).join("\n") + "\n");
}
