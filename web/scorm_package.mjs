// Makes the SCORM 1.2 package of the page: reads the page's folder (build/web, as `make web`
// leaves it) and writes the zip a learning system takes as an activity (web/src/scorm_package.js
// says what it holds), with the folder's wm.h as its theory text.
//
//   node web/scorm_package.mjs build/web build/addrmodes-scorm12.zip
//
// The page's button "save for the course" makes the same package in the browser, from the same
// module, with the text in use there.
import { readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { scormPackage } from "./src/scorm_package.js";

const [folder, output] = process.argv.slice(2);
if (!folder || !output) {
    console.error("usage: node web/scorm_package.mjs FOLDER ZIP (the web build and the package, " +
                  "e.g. build/web build/addrmodes-scorm12.zip)");
    process.exit(2);
}
const read = (name) => readFile(path.join(folder, name)).then((bytes) => new Uint8Array(bytes),
    (error) => { if (error.code === "ENOENT") return null; throw error; });
await writeFile(output, await scormPackage(read));
