// The one-file page: the page of the web build's folder as one HTML file that works opened straight
// from disk, with no server and no network. It uses only what browsers and Node.js both have
// (CompressionStream, Blob, Response, TextDecoder, btoa), so a page can make it too; the command
// web/one_file.mjs makes build/web/addrmodes.html with it.
//
// What the file holds, in the order of index.html:
// - the style sheets inline, each font they name as a data: URL;
// - in place of index.html's early requests (<script id="early-requests">), at the end of the head
//   (after the style sheets, whose fonts it asks for), one script setting
//   `window.addrmodesEmbedded = { files, theoryFile }`:
//     files: the files page.js loads (the scripts, and the program's WebAssembly, addrmodes.wasm),
//       by name, each gzip-compressed, then base64;
//     theoryFile: the bytes of wm.h in base64 (not compressed), or null for none;
//   files holds too what the page needs to make this same file again with another theory text
//   (its button "save the page with this text"): index.html, this module and the licences;
//   and then `startUnpacking` below, which gives it `unpack(name)` (the bytes of a file inside,
//   opened with DecompressionStream) and starts on the fonts and the files the first frame needs
//   while the browser reads the rest of the page;
// - page.js inline, where index.html names it (the one script it names);
// - the licences of what the page carries, in an HTML comment at the end.
// Each style sheet and page.js stand inline as <style data-file="NAME"> and
// <script data-file="page.js">, so that a page can read them back: made again from what the one
// file holds (`oneFileParts`), the one file is the same.
// To give the file another theory text, set theoryFile in that script anew.
import { fromBase64, toBase64 } from "./src/base64.js";

// Runs in the one file's head, as soon as the browser has read `embedded` (its
// window.addrmodesEmbedded), so it may use nothing outside itself (its base64 is its own, not
// base64.js's: the one file holds it as its source text). Gives it `unpack(name)`, a
// promise of the bytes of the file `name` inside, and `load(name)`, which runs the script `name`
// inside (each opened and run once; the promise settles once it has run): a large script from a
// blob: address, so that the browser compiles it as it loads it, off the page's thread (as it
// does a file it fetches), while the page's thread does other work; a small one from its text at
// once, as the browser takes a while to load a blob: address. Then it starts on what the first
// frame needs: the fonts of the style sheets (which the browser would load only once the page's
// text is laid out, first in another font), and xterm.js, which has the longest way to go; then
// the program's glue and its WebAssembly.
function startUnpacking(embedded) {
    for (const face of document.fonts) face.load().catch(() => {});
    const bytesOf = (base64) => (Uint8Array.fromBase64 ? Uint8Array.fromBase64(base64)
        : Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0)));
    const opened = new Map();
    embedded.unpack = (name) => {
        if (!opened.has(name)) {
            const packed = embedded.files[name];
            opened.set(name, packed === undefined ? Promise.reject(new Error(`${name} is not inside the page`))
                : new Response(new Response(bytesOf(packed)).body.pipeThrough(new DecompressionStream("gzip")))
                    .arrayBuffer().then((buffer) => new Uint8Array(buffer)));
        }
        return opened.get(name);
    };
    const LargeScript = 100 * 1000;
    const loaded = new Map();
    embedded.load = (name) => {
        if (!loaded.has(name)) {
            loaded.set(name, embedded.unpack(name).then((bytes) => {
                const script = document.createElement("script");
                if (bytes.length < LargeScript) {
                    script.textContent = new TextDecoder().decode(bytes);
                    document.head.append(script);  // it runs here and now
                    return undefined;
                }
                const source = URL.createObjectURL(new Blob([bytes], { type: "text/javascript" }));
                return new Promise((resolve, reject) => {
                    script.onload = resolve;
                    script.onerror = () => reject(new Error(`${name} could not be loaded`));
                    script.src = source;
                    document.head.append(script);
                }).finally(() => URL.revokeObjectURL(source));
            }));
        }
        return loaded.get(name);
    };
    const terminal = embedded.load("xterm.js");
    terminal.catch(() => {});
    embedded.unpack("xterm.js").catch(() => {})
        .then(() => ["addrmodes.js", "addrmodes.wasm"].forEach((name) => embedded.unpack(name).catch(() => {})));
}

// The files page.js loads: the first frame's, then those it needs after it or on demand.
const LoadedByThePage = ["xterm.js", "addrmodes.js", "addrmodes.wasm", "addon-webgl.js", "cp866.js",
                         "theory_text.js", "scorm_package.js", "one_file_page.mjs"];
// The licences of xterm.js, its WebGL renderer and the font, beside the page in the folder.
export const Licences = ["xterm-LICENSE.txt", "addon-webgl-LICENSE.txt", "DejaVu-LICENSE.txt"];
// Kept inside for making the file again.
const KeptForSaving = ["index.html", ...Licences];
const FontTypes = { woff2: "font/woff2", woff: "font/woff", ttf: "font/ttf" };

export async function gzip(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream("gzip"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
}

// A source map is of no use inside the page and would be the one thing a browser asks for.
export const withoutSourceMap = (code) => code.replace(/\n\/\/# sourceMappingURL=\S*\s*$/, "\n");

// Text that can stand inside a <script> or <style> element: nothing in it may close the element
// or open an HTML comment.
function inline(code, element) {
    const escaped = code.replace(new RegExp(`</(${element})`, "gi"), "<\\/$1").replace(/<!--/g, "<\\!--");
    if (new RegExp(`</${element}`, "i").test(escaped)) throw new Error(`cannot inline ${element}`);
    return escaped;
}

const StyleSheet = /<link rel="stylesheet" href="([^"]+)">\n?/g;
const Script = /<script src="([^"]+)"><\/script>\n?/g;
const Preload = /<link rel="preload" [^>]*>\n?/g;
// A font inside a style sheet.
const DataUrl = /url\("data:[^;"]*;base64,([^"]*)"\)/;
const EarlyRequests = /<script id="early-requests">[\s\S]*?<\/script>\n?/;

// The one-file page, as text. `read(name)` gives the bytes of a file of the page's folder
// (a Uint8Array, or a promise of one), or null where it has none (wm.h may be missing).
export async function oneFilePage(read) {
    const bytes = async (name) => {
        const file = await read(name);
        if (file === null || file === undefined) throw new Error(`no ${name} in the page's folder`);
        return file;
    };
    const text = async (name) => new TextDecoder().decode(await bytes(name));
    const page = await text("index.html");

    // Every file the page refers to must be one this knows how to put inside; the one script it
    // names is page.js, which loads the others.
    const known = [StyleSheet, Script, Preload].reduce((count, pattern) => count + [...page.matchAll(pattern)].length, 0);
    if ([...page.matchAll(/\b(?:src|href)="(?!data:)/g)].length !== known || !EarlyRequests.test(page) ||
        !page.includes("</head>") || [...page.matchAll(Script)].map(([, name]) => name).join() !== "page.js")
        throw new Error("index.html refers to files this script does not know how to put inside");

    const styles = new Map();
    for (const [, name] of page.matchAll(StyleSheet)) {
        let css = await text(name);
        // The fonts inside, named in order, so that the folder's files can be read back.
        if (DataUrl.test(css)) throw new Error(`${name} has a data: URL of its own, not to be told from a font`);
        const fonts = [];
        for (const [whole, font] of css.matchAll(/url\("([^":]+)"\)/g)) {
            const type = FontTypes[font.split(".").pop()] ?? "application/octet-stream";
            css = css.replace(whole, `url("data:${type};base64,${toBase64(await bytes(font))}")`);
            fonts.push(font);
        }
        const named = fonts.length > 0 ? ` data-fonts="${fonts.join(" ")}"` : "";
        styles.set(name, `<style data-file="${name}"${named}>\n${inline(css, "style")}\n</style>\n`);
    }

    const files = {};
    for (const name of [...LoadedByThePage, ...KeptForSaving]) {
        const file = await bytes(name);
        files[name] = toBase64(await gzip(name.endsWith(".js")
            ? new TextEncoder().encode(withoutSourceMap(new TextDecoder().decode(file))) : file));
    }
    const theory = await read("wm.h");
    const embedded = { files, theoryFile: theory ? toBase64(theory) : null };
    const pageScript = `<script data-file="page.js">\n${inline(withoutSourceMap(await text("page.js")), "script")}\n</script>\n`;

    const licences = [];
    for (const name of Licences) licences.push(`==== ${name}\n${(await text(name)).replace(/--/g, "- -")}`);

    const html = page
        .replace(EarlyRequests, "")
        .replace("</head>", () => `<script>\nwindow.addrmodesEmbedded = ${JSON.stringify(embedded)};\n` +
                 `(${startUnpacking})(window.addrmodesEmbedded);\n</script>\n</head>`)
        .replace(Preload, "")
        .replace(StyleSheet, (_, name) => styles.get(name))
        .replace(Script, () => pageScript);
    return `${html}<!--\nThe licences of the parts of this page:\n\n${licences.join("\n")}\n-->\n`;
}

// In a one-file page: `read` for `oneFilePage` from what the file holds (`embedded`, its
// window.addrmodesEmbedded; `document`, the page), with `theoryFile` (bytes, or null) as its
// wm.h: the files of the page's folder as they were, the style sheets with their fonts' names
// again and the fonts as files, so that the one file made again is the same, and the folder's
// files can be packed otherwise too.
export function oneFileParts(embedded, document, theoryFile) {
    const unpack = (name) => (name in embedded.files ? embedded.unpack(name) : null);
    const inlined = new Map(), fonts = new Map();
    for (const element of document.querySelectorAll("style[data-file], script[data-file]")) {
        const names = (element.dataset.fonts ?? "").split(" ").filter(Boolean);
        const text = element.textContent.replace(/^\n/, "").replace(/\n$/, "")
            .replace(new RegExp(DataUrl.source, "g"), (whole, base64) => {
                const font = names.shift();
                if (font === undefined) return whole;
                fonts.set(font, base64);
                return `url("${font}")`;
            });
        inlined.set(element.dataset.file, text);
    }
    return async (name) => {
        if (name === "wm.h") return theoryFile;
        if (inlined.has(name)) return new TextEncoder().encode(inlined.get(name));
        if (fonts.has(name)) return fromBase64(fonts.get(name));
        return unpack(name);
    };
}
