// Makes the one-file page: reads the page's folder (build/web, as `make web` leaves it) and writes
// addrmodes.html into it, the whole page in one file that works opened straight from disk, with no
// server and no network (web/one_file_page.mjs says what it holds).
//
//   node web/one_file.mjs build/web
//
// To give the one file another theory text, replace build/web/wm.h and run it again; it needs
// nothing but Node.js. The writer is the folder's own one_file_page.mjs (`make web` bundles it
// there), the very module the page runs to save itself, so that both make the same file.
import { readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { pathToFileURL } from "node:url";

const folder = process.argv[2];
if (!folder) {
    console.error("usage: node web/one_file.mjs FOLDER (the web build, e.g. build/web)");
    process.exit(2);
}
const read = (name) => readFile(path.join(folder, name)).then((bytes) => new Uint8Array(bytes),
    (error) => { if (error.code === "ENOENT") return null; throw error; });
const { oneFilePage } = await import(pathToFileURL(path.resolve(folder, "one_file_page.mjs")).href);
await writeFile(path.join(folder, "addrmodes.html"), await oneFilePage(read));
