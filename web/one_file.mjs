// Makes the one-file page: reads the page's folder (build/web, as `make web` leaves it) and writes
// addrmodes.html into it, with every style sheet and script of index.html inline, the font as a
// data: URL, and the program's WebAssembly and the theory file wm.h base64-encoded inside, so
// that the page works opened straight from disk, with no server and no network.
//
//   node web/one_file.mjs build/web
//
// To give the one file another theory text, replace build/web/wm.h and run it again; it needs
// nothing but Node.js.
import { readFileSync, writeFileSync, existsSync } from "node:fs";
import path from "node:path";

const folder = process.argv[2];
if (!folder) {
    console.error("usage: node web/one_file.mjs FOLDER (the web build, e.g. build/web)");
    process.exit(2);
}
const read = (name) => readFileSync(path.join(folder, name));
const text = (name) => read(name).toString("utf8");

// The licences of what the page carries (xterm.js, its WebGL renderer, the DejaVu font), as the
// folder has them beside the page, for the one file in an HTML comment at its end.
const Licences = ["xterm-LICENSE.txt", "addon-webgl-LICENSE.txt", "DejaVu-LICENSE.txt"];
function licences() {
    const texts = Licences.map((name) => `==== ${name}\n${text(name).replace(/--/g, "- -")}`);
    return `<!--\nThe licences of the parts of this page:\n\n${texts.join("\n")}\n-->\n`;
}

// A source map is of no use inside the page and would be the one thing a browser asks for.
const withoutSourceMap = (code) => code.replace(/\n\/\/# sourceMappingURL=\S*\s*$/, "\n");

// Text that can stand inside a <script> or <style> element: nothing in it may close the element
// or open an HTML comment.
function inline(code, element) {
    const escaped = code.replace(new RegExp(`</(${element})`, "gi"), "<\\/$1").replace(/<!--/g, "<\\!--");
    if (new RegExp(`</${element}`, "i").test(escaped)) throw new Error(`cannot inline ${element}`);
    return escaped;
}

const font = read("DejaVuSansMono.woff2").toString("base64");
function style(name) {
    let css = text(name);
    css = css.replace(/url\("DejaVuSansMono\.woff2"\)/g, `url("data:font/woff2;base64,${font}")`);
    return `<style>\n${inline(css, "style")}\n</style>`;
}

function script(name) {
    return `<script>\n${inline(withoutSourceMap(text(name)), "script")}\n</script>`;
}

const embedded = {
    wasm: read("addrmodes.wasm").toString("base64"),
    theoryFile: existsSync(path.join(folder, "wm.h")) ? read("wm.h").toString("base64") : null,
};
const embeddedScript =
    `<script>\nwindow.addrmodesEmbedded = ${JSON.stringify(embedded)};\n</script>`;

const page = text("index.html");
const StyleSheet = /<link rel="stylesheet" href="([^"]+)">/g, Script = /<script src="([^"]+)"><\/script>/g;
// Every file the page refers to must be one of the style sheets and scripts inlined here.
const references = [...page.matchAll(/\b(?:src|href)="(?!data:)/g)].length;
if (references !== [...page.matchAll(StyleSheet)].length + [...page.matchAll(Script)].length)
    throw new Error("index.html refers to files this script does not know how to inline");
const html = page.replace(StyleSheet, (_, name) => style(name)).replace(Script, (_, name) =>
    name === "page.js" ? `${embeddedScript}\n${script(name)}` : script(name));
writeFileSync(path.join(folder, "addrmodes.html"), html + licences());
