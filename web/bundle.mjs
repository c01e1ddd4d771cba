// Makes the page's scripts and the page itself in the page's folder (build/web, where `make web`
// calls it, once the program, xterm.js, the font, the icons and the manifest are there), from the
// page's modules (web/src) with esbuild and from the native program's title frame:
//
//   node web/bundle.mjs build/web build/addrmodes build/web-cmake/DejaVuSansMono.woff2
//
// - page.js, theory_text.js and scorm_package.js, classic scripts (each module's code in one
//   function), as a page opened from disk must have them: a browser refuses module scripts from a
//   file:// address; one_file_page.mjs stays a module, imported by the page and run by
//   web/one_file.mjs; all four minified, smaller to send and to carry inside the one file;
// - the program's glue (addrmodes.js, as Emscripten writes it) minified, its compile hint kept as
//   its first line;
// - index.html, from web/index.html, holding inline what comes before any script: a preload of
//   each of the first start's files, the page's first work (web/src/early.js, minified, with the
//   bytes of the first start's files it counts), page.css (minified, the page's font inside it:
//   asked for as a file, it would share the link with the scripts, and the title frame waits for
//   it), and the program's title frame as markup (web/title_frame.mjs, from the native program's
//   own first frame);
// - sw.js, the service worker (web/src/service_worker.js) with the page's files (PageFiles) and a
//   version made from their contents, last, once every other file is written.
import { readFileSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build, transform } from "esbuild";
import { PageFiles } from "./src/page_files.js";
import { bundleOptions } from "./bundle_options.mjs";
import { writeServiceWorker } from "./service_worker.mjs";
import { titleFrame } from "./title_frame.mjs";

const WebDir = path.dirname(fileURLToPath(import.meta.url));

const [folder, program, font] = process.argv.slice(2);
if (!font) {
    console.error("usage: node web/bundle.mjs FOLDER NATIVE_PROGRAM FONT (the web build, the native program and " +
                  "the page's font, e.g. build/web build/addrmodes build/web-cmake/DejaVuSansMono.woff2)");
    process.exit(2);
}
const inFolder = (name) => path.join(folder, name);

// [the entry module, the script written, its format]
const Bundles = [
    ["src/main.js", "page.js", "iife"],
    ["src/theory_text_script.js", "theory_text.js", "iife"],
    ["src/scorm_package_script.js", "scorm_package.js", "iife"],
    ["one_file_page.mjs", "one_file_page.mjs", "esm"],
];
await Promise.all(Bundles.map(([entry, script, format]) => build({ ...bundleOptions(entry, format), outfile: inFolder(script) })));

// The glue: its first line is the compile hint (web/compile_hint.js), which must stay first.
const Hint = "//# allFunctionsCalledOnLoad\n";
const glue = readFileSync(inFolder("addrmodes.js"), "utf8");
if (!glue.startsWith(Hint)) throw new Error("addrmodes.js does not start with its compile hint");
const minifiedGlue = await transform(glue.slice(Hint.length), { minify: true, charset: "utf8", logLevel: "warning" });
writeFileSync(inFolder("addrmodes.js"), Hint + minifiedGlue.code);

// Text that can stand inside an inline <script> or <style> element.
function inline(code, element) {
    if (new RegExp(`</${element}|<!--`, "i").test(code)) throw new Error(`cannot inline this in a <${element}>`);
    return code;
}

// The page: its first work with the bytes of the first start's files, its style sheet and the
// title frame, inline.
const firstStartBytes = PageFiles.firstStart.reduce((total, name) => total + statSync(inFolder(name)).size, 0);
const early = await build({ ...bundleOptions("src/early.js", "iife"), write: false,
                            define: { ADDRMODES_FIRST_START_BYTES: String(firstStartBytes) } });
const fontUrl = `url("${path.basename(font)}")`;
const css = readFileSync(path.join(WebDir, "page.css"), "utf8");
if (!css.includes(fontUrl)) throw new Error(`page.css names no ${fontUrl}`);
const style = await transform(css.replace(fontUrl, `url("data:font/woff2;base64,${readFileSync(font).toString("base64")}")`),
                              { loader: "css", minify: true, charset: "utf8", logLevel: "warning" });
const frame = await titleFrame(program, folder);
const Placeholders = {
    "<!-- build: preloads -->": PageFiles.firstStart.map((name) => `<link rel="preload" href="${name}" as="fetch" crossorigin>`)
        .join("\n"),
    "<!-- build: early script -->": `<script id="early">\n${inline(early.outputFiles[0].text.trim(), "script")}\n</script>`,
    '<link rel="stylesheet" href="page.css">': `<style data-file="page.css">\n${inline(style.code.trim(), "style")}\n</style>`,
    "<!-- build: title frame style -->": `<style id="title-frame-colours">\n${frame.style}\n</style>`,
    "<!-- build: title frame -->": frame.rows,
};
let page = readFileSync(path.join(WebDir, "index.html"), "utf8");
for (const [placeholder, text] of Object.entries(Placeholders)) {
    if (page.split(placeholder).length !== 2) throw new Error(`web/index.html must hold ${placeholder} once`);
    page = page.replace(placeholder, () => text);
}
writeFileSync(inFolder("index.html"), page);

await writeServiceWorker(folder);
