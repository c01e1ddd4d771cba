// The page beside its floor page, in headless Chromium, for the benchmarks' summary: the time from
// the start of navigation to the first frame, served and from disk, fresh loads interleaved, and
// what the first frame moved. web/tools/first_frame.mjs measures (the same code as
// web/tools/load_time.mjs); this prints its lines and appends the figures to the summary file
// named by ADDRMODES_BENCH_SUMMARY, as bench/summary.h describes.
//
//   node bench/page_load.mjs WEB_FOLDER NATIVE_PROGRAM
//
// ADDRMODES_PAGE_LOADS: fresh loads of each page in each form (11).
import { appendFileSync } from "node:fs";
import path from "node:path";
import { compareFirstFrames, formatComparison, median } from "../web/tools/first_frame.mjs";

const [webFolder, program] = process.argv.slice(2).map((argument) => path.resolve(argument));
if (!program) {
    console.error("usage: node bench/page_load.mjs WEB_FOLDER NATIVE_PROGRAM");
    process.exit(2);
}
const loads = Number(process.env.ADDRMODES_PAGE_LOADS) || 11;

const result = await compareFirstFrames({ webFolder, program, loads, log: (line) => console.log(line) });
console.log(formatComparison(result));

// One row of the summary: the figure, its value and unit, the peer's value and value / peer.
function addSummary(figure, value, unit, decimals, peerValue) {
    const file = process.env.ADDRMODES_BENCH_SUMMARY;
    if (!file) return;
    const row = [figure, value.toFixed(decimals), unit, "floor page", peerValue.toFixed(decimals),
                 (peerValue !== 0 ? value / peerValue : 0).toFixed(2)];
    appendFileSync(file, row.join("\t") + "\n");
}

for (const [form, { page, floor }] of Object.entries(result.runs)) {
    addSummary(`page ${form}, navigation to the first frame (median of ${loads})`, median(page.times),
               "ms", 0, median(floor.times));
}
const served = result.runs.served;
addSummary("page served, bytes moved to the first frame", served.page.bytes, "bytes", 0, served.floor.bytes);
const fromDisk = result.runs["from disk"];
if (fromDisk) addSummary("page from disk, the one file", fromDisk.page.weight, "bytes", 0, fromDisk.floor.weight);
