// Bundles the page's modules (web/src) with esbuild into the scripts the page loads, written into
// the page's folder (build/web, where `make web` calls it):
//
//   node web/bundle.mjs build/web
//
// page.js, theory_text.js and scorm_package.js are classic scripts (each module's code in one
// function), as a page opened from disk must have them: a browser refuses module scripts from a
// file:// address.
// one_file_page.mjs stays a module, imported by the page and run by web/one_file.mjs; its head
// script (startUnpacking) goes into the one file as its source text.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";

const WebDir = path.dirname(fileURLToPath(import.meta.url));

const folder = process.argv[2];
if (!folder) {
    console.error("usage: node web/bundle.mjs FOLDER (the web build, e.g. build/web)");
    process.exit(2);
}

// [the entry module, the script written, its format]
const Bundles = [
    ["src/main.js", "page.js", "iife"],
    ["src/theory_text_script.js", "theory_text.js", "iife"],
    ["src/scorm_package_script.js", "scorm_package.js", "iife"],
    ["one_file_page.mjs", "one_file_page.mjs", "esm"],
];

await Promise.all(Bundles.map(([entry, script, format]) => build({
    entryPoints: [path.join(WebDir, entry)],
    outfile: path.join(folder, script),
    bundle: true,
    format,
    // The page's texts as they are written (esbuild would spell each Cyrillic letter as \uXXXX).
    charset: "utf8",
    // Smaller to send, and to carry inside the one file.
    minify: true,
    // A classic script is strict only where it says so; the modules were.
    banner: format === "iife" ? { js: `// Made by make web from web/${entry} and what it imports (web/bundle.mjs).\n"use strict";` }
        : { js: `// Made by make web from web/${entry} and what it imports (web/bundle.mjs).` },
    logLevel: "warning",
})));
