// Writes the page's service worker, sw.js, into the page's folder (web/bundle.mjs does, last, once
// every other file of the page is there): web/src/service_worker.js with the page's files
// (PageFiles) and the version they make together, the first 16 hexadecimal digits of the SHA-256
// of their names and contents. A folder whose files changed gets a new sw.js, which browsers that
// have the page installed take as a new version.
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import path from "node:path";
import { build } from "esbuild";
import { bundleOptions } from "./bundle_options.mjs";
import { allPageFiles } from "./src/page_files.js";

export function pageVersion(folder, files = allPageFiles()) {
    const hash = createHash("sha256");
    for (const name of files) hash.update(`${name}\n`).update(readFileSync(path.join(folder, name)));
    return hash.digest("hex").slice(0, 16);
}

export async function writeServiceWorker(folder) {
    const files = allPageFiles();
    await build({ ...bundleOptions("src/service_worker.js", "iife"), outfile: path.join(folder, "sw.js"),
                  define: { ADDRMODES_VERSION: JSON.stringify(pageVersion(folder, files)),
                            ADDRMODES_FILES: JSON.stringify(files) } });
}
