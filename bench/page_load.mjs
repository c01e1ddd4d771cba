// The page beside its floor page, in headless Chromium, for the benchmarks' summary: the time from
// the start of navigation to the first frame, served and from disk, fresh loads interleaved, and
// what the first frame moved; then, served, on the slow links and the slow processor of Chromium's
// throttling, when the page's own title frame shows, when its loading note does and when the
// program has answered a key pressed over the title frame, beside the floor's first frame; and the
// time a menu key takes to paint beside the floor's, with the main-thread tasks of 50 ms or more
// after the first frame. web/tools/first_frame.mjs and web/tools/page_conditions.mjs measure (the first the
// same code as web/tools/load_time.mjs); this prints their lines and appends the figures to the
// summary file named by ADDRMODES_BENCH_SUMMARY, as bench/summary.h describes.
//
//   node bench/page_load.mjs WEB_FOLDER NATIVE_PROGRAM
//
// ADDRMODES_PAGE_LOADS: fresh loads of each page in each form and under each condition (11).
import { appendFileSync } from "node:fs";
import path from "node:path";
import { launchBrowser } from "../web/tests/support.mjs";
import { comparedPages, compareFirstFrames, formatComparison, median } from "../web/tools/first_frame.mjs";
import { compareConditions, compareKeyPaint } from "../web/tools/page_conditions.mjs";

const [webFolder, program] = process.argv.slice(2).map((argument) => path.resolve(argument));
if (!program) {
    console.error("usage: node bench/page_load.mjs WEB_FOLDER NATIVE_PROGRAM");
    process.exit(2);
}
const loads = Number(process.env.ADDRMODES_PAGE_LOADS) || 11;

const log = (line) => console.log(line);
const viewport = { width: 1366, height: 768 };
const browser = await launchBrowser();
let result, conditions, keys;
const pages = await comparedPages({ webFolder, program, browser, viewport });
try {
    result = await compareFirstFrames({ webFolder, program, loads, viewport, browser, pages, log });
    console.log(formatComparison(result));
    console.log("\nserved, throttled by Chromium (the page and the floor in turn, a key pressed over the page's title frame):");
    conditions = await compareConditions({ browser, pages, loads, viewport, log });
    console.log("\na menu key, from its keydown to the paint of its answer (10 keys a load):");
    keys = await compareKeyPaint({ browser, pages, loads, viewport, log });
} finally {
    await pages.close();
    await browser.close();
}

// One row of the summary: the figure, its value and unit, and where it has one the peer's value
// (the floor page's) and value / peer.
function addSummary(figure, value, unit, decimals, peerValue = null) {
    const file = process.env.ADDRMODES_BENCH_SUMMARY;
    if (!file) return;
    const row = [figure, value.toFixed(decimals), unit];
    if (peerValue !== null)
        row.push("floor page", peerValue.toFixed(decimals), (peerValue !== 0 ? value / peerValue : 0).toFixed(2));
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

for (const { condition, page, floor } of conditions) {
    const floorFirst = median(floor.first);
    addSummary(`page served, ${condition.name}: its title frame shown (median of ${loads})`, median(page.title), "ms", 0,
               floorFirst);
    addSummary(`page served, ${condition.name}: a key pressed over it answered`, median(page.answer), "ms", 0, floorFirst);
    addSummary(`page served, ${condition.name}: the terminal's first frame`, median(page.first), "ms", 0, floorFirst);
    if (page.progress.length) addSummary(`page served, ${condition.name}: its loading note painted`, median(page.progress), "ms", 0);
}
for (const { condition, page, floor } of keys) {
    addSummary(`page, menu key painted, DOM renderer, ${condition.name} (median of ${page.times.length})`,
               median(page.times), "ms", 1, median(floor.times));
    addSummary(`page, main-thread tasks of 50 ms or more after the first frame, ${condition.name} (${loads} loads)`,
               page.long.length, "tasks", 0, floor.long.length);
    if (page.long.length) addSummary(`page, the longest of them, ${condition.name}`, Math.max(...page.long), "ms", 0);
}
