// Measures the page's weight and its time to the first frame beside the floor page (first_frame.mjs
// says how), served and from disk, in headless Chromium. Not a test:
//
//   node web/tools/load_time.mjs [web folder [native program [loads]]]
//
// The defaults: build/web (make web), build/addrmodes (make build; its title frame is the floor's),
// 11 loads of each.
import { readdirSync, statSync } from "node:fs";
import path from "node:path";
import { WebDir, SourceDir } from "../tests/support.mjs";
import { compareFirstFrames, formatComparison } from "./first_frame.mjs";

const folder = path.resolve(process.argv[2] ?? WebDir);
const program = path.resolve(process.argv[3] ?? path.join(SourceDir, "build", "addrmodes"));
const loads = Number(process.argv[4] ?? 11);

// The folder's files, without the compressed copies beside them.
const files = readdirSync(folder).filter((name) => statSync(path.join(folder, name)).isFile() && !/\.(?:gz|br)$/.test(name));
const weight = (names) => names.reduce((total, name) => total + statSync(path.join(folder, name)).size, 0);
const served = files.filter((name) => name !== "addrmodes.html");
console.log(`folder ${folder}: ${weight(served)} bytes without the one file, in ${served.length} files:`);
console.log("  " + served.map((name) => `${name} ${statSync(path.join(folder, name)).size}`).join(", "));
if (files.includes("addrmodes.html")) console.log(`one file addrmodes.html: ${weight(["addrmodes.html"])} bytes`);

const result = await compareFirstFrames({ webFolder: folder, program, loads, log: (line) => console.log(line) });
console.log(formatComparison(result));
