// The one-file page: the page of the web build's folder as one HTML file that works opened straight
// from disk, with no server and no network. It uses only what browsers and Node.js both have
// (CompressionStream, Blob, Response, TextDecoder, btoa), so a page can make it too; the command
// web/one_file.mjs makes build/web/addrmodes.html with it.
//
// What the file holds, in the order of index.html (the folder's, as web/bundle.mjs writes it):
// - its <html> marked data-one-file, so that the page's first work (web/src/early.js, inline as in
//   the folder) asks for nothing;
// - the style sheets inline (page.css as index.html has it, xterm.css at the end of the head), each
//   font they name as a data: URL; no manifest and no preloads;
// - the body as the folder's, the title frame drawn before any script, and after its last script
//   (the one that tells early.js the page is parsed) one script setting
//   `window.addrmodesEmbedded = { files, theoryFile }`:
//     files: page.js and the files it loads (the scripts, and the program's WebAssembly,
//       addrmodes.wasm), by name, each gzip-compressed, then base85 (src/base85.js);
//     theoryFile: the bytes of wm.h in base64 (not compressed), or null for none;
//   files holds too what the page needs to make this same file again with another theory text
//   (its button "save the page with this text"): index.html (without what the one file holds of it
//   as it is: its style sheet and its first work) and this module; and then `startUnpacking`
//   below, which gives it `unpack(name)` (the bytes of a file inside, opened with
//   DecompressionStream) and starts on page.js and the files the first frame needs;
// - the licences of what the page carries, as they are, in an HTML comment at the end: read back
//   from there when the file is made again, they are in the file once.
// The style sheets stand inline as <style data-file="NAME">, so that a page can read them back:
// made again from what the one file holds (`oneFileParts`), the one file is the same.
// To give the file another theory text, set theoryFile in that script anew.
import { toBase64 } from "./src/base64.js";
import { Base85Digits, fromBase85, toBase85 } from "./src/base85.js";
import { PageFiles } from "./src/page_files.js";

// Runs as soon as the browser has read `embedded` (the one file's window.addrmodesEmbedded), so it
// may use nothing outside itself but `bytesOf`, the base85 decoder (the one file holds both as
// their source text). Gives it `unpack(name)`, a promise of the bytes of the file `name` inside, and
// `load(name)`, which runs the script `name` inside (each opened and run once; the promise settles
// once it has run): a large script from a blob: address, so that the browser compiles it as it
// loads it, off the page's thread (as it does a file it fetches), while the page's thread does
// other work; a small one from its text at once, as the browser takes a while to load a blob:
// address. Then it starts on what the first frame needs (early.js has asked for the fonts
// already): xterm.js, which has the longest way to go, and page.js, which loads the rest (it waits
// for xterm.js), then the program's glue and its WebAssembly.
function startUnpacking(embedded, bytesOf) {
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
    for (const name of ["xterm.js", "page.js"]) embedded.load(name).catch(() => {});
    embedded.unpack("xterm.js").catch(() => {})
        .then(() => ["addrmodes.js", "addrmodes.wasm"].forEach((name) => embedded.unpack(name).catch(() => {})));
}

// page.js and the files it loads: the first start's, then those it needs after the first frame or
// on demand.
const LoadedByThePage = [...PageFiles.firstStart, ...PageFiles.later];
// The licences of xterm.js, its WebGL renderer, the font and the detector of encodings (jschardet,
// inside theory_text.js), beside the page in the folder.
export const Licences = PageFiles.licences;
// Kept inside for making the file again (the licences are read back from their comment).
const KeptForSaving = PageFiles.page;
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

const InlineStyle = /<style data-file="([^"]+)">\n([\s\S]*?)\n<\/style>/g;
// What index.html holds inline that the one file holds as it is: kept inside without it (it would
// be there twice), and filled in again from the one file when it is read back (oneFileParts).
const Shared = /(<style data-file="[^"]+">\n|<script id="early">\n)[\s\S]*?(\n<\/(?:style|script)>)/g;
const sharedKey = (opening) => opening.trim();
const Left = [/<link rel="preload" [^>]*>\n?/g, /<link rel="manifest" [^>]*>\n?/g];
const EarlyScript = '<script id="early">';
const Parsed = "<script>addrmodesEarly.pageParsed();</script>\n";
// The comment at the end that holds the licences; each starts with a line of its name.
const LicencesHeading = "\nThe licences of the parts of this page:\n\n";
const HeadingStart = "==== ";
const licenceHeading = (name) => `${HeadingStart}${name}\n`;
const TerminalStyle = PageFiles.terminalStyle[0];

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

    // Every file the page refers to must be one this knows how to put inside or leaves out: it
    // names no script and no style sheet of its own (early.js loads them).
    const leftOut = Left.reduce((count, pattern) => count + [...page.matchAll(pattern)].length, 0);
    const markup = page.replace(/<(script|style)\b[^>]*>[\s\S]*?<\/\1>/g, "");
    if ([...markup.matchAll(/\b(?:src|href)="(?!data:)/g)].length !== leftOut || !page.includes(EarlyScript) ||
        page.split(Parsed).length !== 2 || !page.includes("</head>") || !page.includes('<html lang="ru">'))
        throw new Error("index.html refers to files this script does not know how to put inside");

    // A style sheet, each font it names as a data: URL.
    const withFonts = async (css) => {
        for (const [whole, , font] of css.matchAll(/url\((["']?)([^"':)]+)\1\)/g)) {
            const type = FontTypes[font.split(".").pop()] ?? "application/octet-stream";
            css = css.replace(whole, `url("data:${type};base64,${toBase64(await bytes(font))}")`);
        }
        return css;
    };
    const styles = new Map();
    for (const [whole, name, css] of page.matchAll(InlineStyle))
        styles.set(whole, `<style data-file="${name}">\n${inline(await withFonts(css), "style")}\n</style>`);
    const terminalStyle = `<style data-file="${TerminalStyle}">\n${inline(await withFonts(await text(TerminalStyle)), "style")}\n</style>\n`;

    const files = {};
    for (const name of [...LoadedByThePage, ...KeptForSaving]) {
        let file = await bytes(name);
        if (name.endsWith(".js")) file = new TextEncoder().encode(withoutSourceMap(new TextDecoder().decode(file)));
        if (name === "index.html") file = new TextEncoder().encode(page.replace(Shared, "$1$2"));
        files[name] = toBase85(await gzip(file));
    }
    const theory = await read("wm.h");
    const embedded = { files, theoryFile: theory ? toBase64(theory) : null };
    const unpacking = `(${startUnpacking})(window.addrmodesEmbedded, (text) => (${fromBase85})(text, ${JSON.stringify(Base85Digits)}));`;

    // As they are, so that they read as the folder's and come back the same: the one thing a
    // comment cannot hold is its end, and a heading inside one would end the licence before it.
    const licences = [];
    for (const name of Licences) {
        const licence = await text(name);
        if (/<!--|-->|--!>/.test(licence) || `\n${licence}`.includes(`\n${HeadingStart}`) || !licence.endsWith("\n"))
            throw new Error(`the licence ${name} cannot stand as it is in the page's comment`);
        licences.push(licenceHeading(name) + licence);
    }

    const html = Left.reduce((text, pattern) => text.replace(pattern, ""), page)
        .replace('<html lang="ru">', '<html lang="ru" data-one-file>')
        .replace(InlineStyle, (whole) => styles.get(whole))
        .replace("</head>", () => `${terminalStyle}</head>`)
        .replace(Parsed, () => `${Parsed}<script>\nwindow.addrmodesEmbedded = ${JSON.stringify(embedded)};\n` +
                 `${unpacking}\n</script>\n`);
    return `${html}<!--${LicencesHeading}${licences.join("\n")}\n-->\n`;
}

// In a one-file page: `read` for `oneFilePage` from what the file holds (`embedded`, its
// window.addrmodesEmbedded; `document`, the page), with `theoryFile` (bytes, or null) as its
// wm.h: the files of the page's folder as they were (the style sheets and the licences read back
// from where they stand, inline already: made inline again, they stay as they are), so that the
// one file made again is the same, and the folder's files can be packed otherwise too.
export function oneFileParts(embedded, document, theoryFile) {
    const unpack = (name) => (name in embedded.files ? embedded.unpack(name) : null);
    // The text of the element that `opening` (as Shared matches it) opens, in this page.
    const shared = (opening) => {
        const key = sharedKey(opening);
        const element = key === '<script id="early">' ? document.getElementById("early")
            : [...document.querySelectorAll("style[data-file]")].find((style) => `<style data-file="${style.dataset.file}">` === key);
        if (!element) throw new Error(`the page holds no ${key}`);
        return element.textContent.replace(/^\n/, "").replace(/\n$/, "");
    };
    // The licences by name, as the comment at the end (in the document, after the page) holds them:
    // each after its heading, which no line of a licence starts like (oneFilePage sees to it).
    let licences = null;
    const licence = (name) => {
        if (!licences) {
            const comment = [...document.childNodes].find((node) => node.nodeType === node.COMMENT_NODE &&
                                                              node.data.startsWith(LicencesHeading));
            const entries = comment ? `\n${comment.data.slice(LicencesHeading.length, -1)}`.split(`\n${HeadingStart}`).slice(1) : [];
            licences = new Map(entries.map((entry) => [entry.slice(0, entry.indexOf("\n")), entry.slice(entry.indexOf("\n") + 1)]));
        }
        if (!licences.has(name)) throw new Error(`the page holds no licence ${name}`);
        return licences.get(name);
    };
    return async (name) => {
        if (name === "wm.h") return theoryFile;
        if (name === "index.html") {
            const kept = new TextDecoder().decode(await unpack(name));
            return new TextEncoder().encode(kept.replace(Shared, (whole, opening, closing) => opening + shared(opening) + closing));
        }
        const inlined = [...document.querySelectorAll("style[data-file]")].find((element) => element.dataset.file === name);
        if (inlined) return new TextEncoder().encode(inlined.textContent.replace(/^\n/, "").replace(/\n$/, ""));
        if (Licences.includes(name)) return new TextEncoder().encode(licence(name));
        return unpack(name);
    };
}
