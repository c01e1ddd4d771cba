// What every bundle of the page's modules shares (web/bundle.mjs, web/service_worker.mjs): the
// page's texts as they are written (esbuild would spell each Cyrillic letter as \uXXXX), minified,
// with a line that says where the script comes from; a classic script is strict only where it says
// so (the modules were).
import path from "node:path";
import { fileURLToPath } from "node:url";

const WebDir = path.dirname(fileURLToPath(import.meta.url));

// The options for the module `entry` (a path in web/) bundled in `format` ("iife" or "esm").
export const bundleOptions = (entry, format) => ({
    entryPoints: [path.join(WebDir, entry)],
    bundle: true,
    format,
    charset: "utf8",
    minify: true,
    banner: { js: `// Made by make web from web/${entry} and what it imports (web/bundle.mjs).` +
                  (format === "iife" ? '\n"use strict";' : "") },
    logLevel: "warning",
});
