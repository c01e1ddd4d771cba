// The page's typed input taken in a burst, in headless Chromium, for the benchmarks' summary: the
// time from a burst typed into the page's terminal (as a paste or a script sends it, at the title
// page) to the program's next wait for a key, once it has taken and dropped every byte of it, for
// a burst of 8 MiB beside one of 1 MiB. Taken in linear time, the ratio is 8 at most (less where the
// fixed costs of a burst weigh in); in quadratic time, 64. Each burst on a page of its own, the
// sizes interleaved; the medians.
//
//   node bench/page_input.mjs WEB_FOLDER
//
// ADDRMODES_PAGE_BURSTS: bursts of each size (7).
import { appendFileSync } from "node:fs";
import path from "node:path";
import { launchBrowser, openPage, serveFolder, waitForProgram } from "../web/tests/support.mjs";
import { median } from "../web/tools/first_frame.mjs";

const webFolder = process.argv[2] && path.resolve(process.argv[2]);
if (!webFolder) {
    console.error("usage: node bench/page_input.mjs WEB_FOLDER");
    process.exit(2);
}
const bursts = Number(process.env.ADDRMODES_PAGE_BURSTS) || 7;
const MiB = 1024 * 1024;
const Sizes = [1 * MiB, 8 * MiB];

// Milliseconds from the burst of `size` bytes to the program's next wait, on a fresh page.
async function burstTime(browser, origin, size) {
    const opened = await openPage(browser, origin);
    try {
        await waitForProgram(opened.page, 0);
        return await opened.page.evaluate(async (length) => {
            const page = window.addrmodesPage;
            const waits = page.keyWaits;
            const burst = "a".repeat(length);
            const start = performance.now();
            page.terminal.input(burst, true);
            while (page.keyWaits === waits) await new Promise((resolve) => setTimeout(resolve, 0));
            return performance.now() - start;
        }, size);
    } finally {
        await opened.context.close();
    }
}

const browser = await launchBrowser();
const server = await serveFolder(webFolder);
const times = new Map(Sizes.map((size) => [size, []]));
try {
    for (let round = 0; round < bursts; round++)
        for (const size of round % 2 ? [...Sizes].reverse() : Sizes) times.get(size).push(await burstTime(browser, server.origin, size));
} finally {
    await browser.close();
    await server.close();
}

const [small, large] = Sizes.map((size) => median(times.get(size)));
for (const size of Sizes)
    console.log(`a burst of ${size / MiB} MiB: ${times.get(size).map((t) => t.toFixed(0)).join(" ")} ms, median ${median(times.get(size)).toFixed(1)} ms`);
console.log(`8 MiB / 1 MiB: ${(large / small).toFixed(2)} (linear: 8 at most)`);

const file = process.env.ADDRMODES_BENCH_SUMMARY;
if (file) {
    const row = [`page, a typed burst of 8 MiB taken (median of ${bursts})`, large.toFixed(1), "ms",
                 "burst of 1 MiB", small.toFixed(1), (large / small).toFixed(2)];
    appendFileSync(file, row.join("\t") + "\n");
}
