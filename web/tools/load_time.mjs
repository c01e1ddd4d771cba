// Measures the page's weight and the time from the start of loading to its first frame (the
// program has drawn its title page, waits for a key and the terminal has taken in every byte), in
// headless Chromium: the median of several loads of the served folder and, where it exists, of
// the one-file page opened from disk. Not a test: `node web/tools/load_time.mjs [folder]`.
import { readdirSync, statSync, existsSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { launchBrowser, serveFolder, WebDir, withoutWebgl } from "../tests/support.mjs";

const folder = path.resolve(process.argv[2] ?? WebDir);
const Loads = 7;

function folderBytes(dir) {
    let total = 0;
    for (const name of readdirSync(dir)) {
        const file = path.join(dir, name);
        const info = statSync(file);
        total += info.isDirectory() ? folderBytes(file) : info.size;
    }
    return total;
}

async function firstFrameMs(browser, url, initScript) {
    const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    if (initScript) await context.addInitScript(initScript);
    try {
        const page = await context.newPage();
        await page.goto(url);
        await page.waitForFunction(() => {
            const state = window.addrmodesPage;
            return state && state.keyWaits > 0 && state.writesPending === 0;
        }, null, { polling: "raf", timeout: 20000 });
        return await page.evaluate(() => performance.now());
    } finally {
        await context.close();
    }
}

async function median(browser, url, initScript) {
    const times = [];
    for (let i = 0; i < Loads; i++) times.push(await firstFrameMs(browser, url, initScript));
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
}

const browser = await launchBrowser();
const server = await serveFolder(folder);
try {
    console.log(`folder ${folder}: ${folderBytes(folder)} bytes`);
    console.log(`served folder: first frame after ${(await median(browser, server.origin + "/")).toFixed(0)} ms (median of ${Loads})`);
    console.log(`served folder without WebGL: first frame after ${(await median(browser, server.origin + "/", withoutWebgl)).toFixed(0)} ms (median of ${Loads})`);
    const single = path.join(folder, "addrmodes.html");
    if (existsSync(single)) {
        console.log(`one file ${single}: ${statSync(single).size} bytes`);
        console.log(`one file from file://: first frame after ${(await median(browser, pathToFileURL(single).href)).toFixed(0)} ms (median of ${Loads})`);
    }
} finally {
    await server.close();
    await browser.close();
}
