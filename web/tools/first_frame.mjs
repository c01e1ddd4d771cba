// The page's time to its first frame beside the floor's, in headless Chromium: the floor page
// (web/tools/floor.html) loads only xterm.js and the page's font and writes the title frame's
// bytes, captured from the native program; the page is the web build as it is served
// (build/web) and as the one file opened from disk (build/web/addrmodes.html), the floor in the
// same two forms. Each load is a fresh browser context (nothing cached), and the loads of the
// four take turns, so that whatever slows the machine slows them alike.
//
// The first frame: the title page is in the terminal, drawn (the program waits for its first key
// and the terminal has parsed every byte it was sent; the floor's terminal has parsed its bytes),
// read at the animation frame that first sees it, in milliseconds from the start of navigation.
//
//   import { compareFirstFrames, formatComparison } from "./first_frame.mjs";
//   const result = await compareFirstFrames({ webFolder, program, loads: 11 });
//   console.log(formatComparison(result));
import { mkdtempSync, readFileSync, rmSync, writeFileSync, copyFileSync, existsSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";
import { launchBrowser, pageFont, serveFolder } from "../tests/support.mjs";
import { compressFolder } from "../compress.mjs";
import { captureFrame } from "../title_frame.mjs";

const ToolsDir = path.dirname(fileURLToPath(import.meta.url));


// Writes the floor page in its two forms into `outDir`, from the web build in `webFolder` (its
// xterm.js, xterm.css and font) and the title frame `frame`: a folder to serve (index.html beside
// the three, each with its compressed copies as make web writes them for the page) and
// one file to open from disk (floor.html, all of it inside); and for the measure of a key,
// keys.html in the folder, with the program's menu as its frame (`keys.frame`) and its answers to
// the keys (`keys.answers`). Returns { folder, oneFile }.
export function writeFloor(webFolder, frame, outDir, keys = { frame, answers: [] }) {
    const template = readFileSync(path.join(ToolsDir, "floor.html"), "utf8");
    const { type: fontType, bytes: fontBytes } = pageFont(webFolder);
    const font = "DejaVuSansMono.woff2";
    const fill = (fontUrl, shown = frame, answers = []) => template.replace("@FONT@", fontUrl)
        .replace("@FRAME@", shown.toString("base64"))
        .replace("@ANSWERS@", JSON.stringify(answers.map((answer) => answer.toString("base64"))));
    for (const name of ["xterm.js", "xterm.css"]) copyFileSync(path.join(webFolder, name), path.join(outDir, name));
    writeFileSync(path.join(outDir, font), fontBytes);
    writeFileSync(path.join(outDir, "index.html"), fill(font));
    writeFileSync(path.join(outDir, "keys.html"), fill(font, keys.frame, keys.answers));
    compressFolder(outDir);

    const code = (name) => readFileSync(path.join(webFolder, name), "utf8").replace(/\n\/\/# sourceMappingURL=\S*\s*$/, "\n");
    const single = fill(`data:${fontType};base64,${fontBytes.toString("base64")}`)
        .replace('<link rel="stylesheet" href="xterm.css">', () => `<style>\n${code("xterm.css")}\n</style>`)
        .replace('<script src="xterm.js"></script>', () => `<script>\n${code("xterm.js").replace(/<\/script/gi, "<\\/script")}\n</script>`);
    const oneFile = path.join(outDir, "floor.html");
    writeFileSync(oneFile, single);
    return { folder: outDir, oneFile };
}

// The tests the animation frames make for each kind of page: whether its first frame is there.
export const Ready = {
    page: () => {
        const state = window.addrmodesPage;
        return state && state.keyWaits > 0 && state.writesPending === 0 ? performance.now() : false;
    },
    floor: () => (window.floorFrameWritten ? performance.now() : false),
};

// The bytes the native program writes from its start to the answer to the last of `keys`.
const MenuKeys = [" ", " ", " ", " "];
const Down = "\x1b[B", Up = "\x1b[A";

// The program's menu and its answers to a move down and back up, for the floor's measure of a key:
// { frame, answers }, from the native `program` started in `directory`.
export function menuAnswers(program, directory) {
    const menu = captureFrame(program, directory, MenuKeys);
    const down = captureFrame(program, directory, [...MenuKeys, Down]);
    const up = captureFrame(program, directory, [...MenuKeys, Down, Up]);
    if (!down.subarray(0, menu.length).equals(menu) || !up.subarray(0, down.length).equals(down))
        throw new Error("the program wrote other bytes for the same keys");
    return { frame: menu, answers: [down.subarray(menu.length), up.subarray(down.length)] };
}

// One fresh load of `url`: { ms, bytes, requests } where ms is the time to the first frame, and
// bytes what the requests made until then moved (their bodies as sent, as the page's Resource
// Timing has them once they have all ended; 0 from disk). (Playwright's own account of a response
// loses the page's streamed fetches.) The page's service worker is left out: it starts after the
// first frame.
export async function firstFrame(browser, url, kind, { viewport = { width: 1366, height: 768 } } = {}) {
    const context = await browser.newContext({ viewport, serviceWorkers: "block" });
    try {
        const page = await context.newPage();
        let started = 0;
        page.on("request", (request) => {
            if (request.url().startsWith("http")) started += 1;
        });
        await page.goto(url, { waitUntil: "commit" });
        const handle = await page.waitForFunction(Ready[kind], null, { polling: "raf", timeout: 30000 });
        const ms = await handle.jsonValue();
        const asked = started;
        const made = await page.waitForFunction(([before, count]) => {
            const entries = [...performance.getEntriesByType("navigation"), ...performance.getEntriesByType("resource")]
                .filter((entry) => entry.name.startsWith("http"));
            if (entries.length < count) return false;
            return entries.filter((entry) => entry.startTime <= before).map((entry) => [entry.name, entry.encodedBodySize]);
        }, [ms, asked], { timeout: 30000 });
        const requests = await made.jsonValue();
        return { ms, bytes: requests.reduce((total, [, size]) => total + size, 0), requests: requests.map(([name]) => name) };
    } finally {
        await context.close();
    }
}

function folderWeight(folder, names) {
    return names.reduce((total, name) => total + statSync(path.join(folder, name)).size, 0);
}

// What a server that compresses (gzip, as most do for text) would send for the files `urls` of
// the served `folder`; the font and the program's WebAssembly are counted as they are where
// already compressed (WOFF2), gzip-compressed otherwise.
function gzipWeight(folder, urls) {
    return urls.reduce((total, url) => {
        const name = decodeURIComponent(new URL(url).pathname).slice(1) || "index.html";
        const bytes = readFileSync(path.join(folder, name));
        return total + (name.endsWith(".woff2") ? bytes.length : gzipSync(bytes, { level: 6 }).length);
    }, 0);
}

export const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// The four pages to compare, each { form, kind, url, and folder (served) or file (from disk) }:
// the page of `webFolder` (index.html served, addrmodes.html from disk where it exists) and the
// floor, written into a scratch folder with the title frame of the native `program` (started in
// `directory`, which holds its wm.h) at the font size the page takes in `viewport`. Both folders
// are served until `close()`, which removes the floor's; `addresses` gives each page's address
// from a server that sends the files as they are (`plain`) and from one that sends their gzip
// copies (`gzip`, as nginx's gzip_static), and the floor's page for the measure of a key (`keys`).
export async function comparedPages({ webFolder, program, directory = path.dirname(program), browser,
                                      viewport = { width: 1366, height: 768 } }) {
    const frame = captureFrame(program, directory);
    const floorDir = mkdtempSync(path.join(tmpdir(), "addrmodes-floor-"));
    const servers = [];
    const close = async () => {
        for (const server of servers) await server.close();
        rmSync(floorDir, { recursive: true, force: true });
    };
    try {
        const floor = writeFloor(webFolder, frame, floorDir, menuAnswers(program, directory));
        const pageServer = await serveFolder(webFolder), floorServer = await serveFolder(floorDir);
        const gzipPage = await serveFolder(webFolder, { compressed: ["gzip"] });
        const gzipFloor = await serveFolder(floorDir, { compressed: ["gzip"] });
        servers.push(pageServer, floorServer, gzipPage, gzipFloor);
        const oneFile = path.join(webFolder, "addrmodes.html");

        // The floor's terminal in the font size the page takes in the same window.
        const probe = await browser.newContext({ viewport });
        let fontSize;
        try {
            const page = await probe.newPage();
            await page.goto(pageServer.origin + "/");
            await page.waitForFunction(Ready.page, null, { polling: "raf", timeout: 30000 });
            fontSize = await page.evaluate(() => window.addrmodesPage.terminal.options.fontSize);
        } finally {
            await probe.close();
        }

        const variants = [
            { form: "served", kind: "page", url: pageServer.origin + "/", folder: webFolder },
            { form: "served", kind: "floor", url: `${floorServer.origin}/#${fontSize}`, folder: floorDir },
        ];
        if (existsSync(oneFile)) {
            variants.push({ form: "from disk", kind: "page", url: pathToFileURL(oneFile).href, file: oneFile });
            variants.push({ form: "from disk", kind: "floor", url: `${pathToFileURL(floor.oneFile).href}#${fontSize}`,
                            file: floor.oneFile });
        }
        const addresses = {
            plain: { page: `${pageServer.origin}/`, floor: `${floorServer.origin}/#${fontSize}` },
            gzip: { page: `${gzipPage.origin}/`, floor: `${gzipFloor.origin}/#${fontSize}` },
            keys: `${floorServer.origin}/keys.html#${fontSize}`,
        };
        return { frame, fontSize, variants, addresses, close };
    } catch (error) {
        await close();
        throw error;
    }
}

// The pages in rounds, `loads` counted after one that is not: `load(variant, counted)` for each,
// each round in another order, so that no page always follows the same one.
export async function inRounds(variants, loads, load) {
    for (let round = 0; round <= loads; round++) {
        for (let k = 0; k < variants.length; k++) await load(variants[(k + round) % variants.length], round, round > 0);
    }
}

// Measures the page of `webFolder` beside the floor (comparedPages says which), `loads` fresh
// loads of each, interleaved, after one round that is not counted. `browser`: a Chromium of
// playwright-core's to use (one is launched otherwise); `pages`: comparedPages made already with
// it (made here otherwise). `log`: called with a line after each round. Returns { loads,
// frameBytes, fontSize, runs } where runs maps "served" and "from disk" to { page, floor } of
// { times, bytes, requests, weight } and the per-round ratios page/floor.
export async function compareFirstFrames({ webFolder, program, directory = path.dirname(program), loads = 11,
                                            viewport = { width: 1366, height: 768 }, browser, pages: given,
                                            log = () => {} }) {
    const ownBrowser = !browser;
    browser ??= await launchBrowser();
    let pages = given ?? null;
    try {
        pages ??= await comparedPages({ webFolder, program, directory, browser, viewport });
        const { variants } = pages;
        const runs = {};
        for (const variant of variants) {
            runs[variant.form] ??= {};
            runs[variant.form][variant.kind] = { times: [], bytes: 0, gzipBytes: 0, requests: [],
                                                 weight: variant.file ? statSync(variant.file).size : 0 };
        }
        let line = [];
        await inRounds(variants, loads, async (variant, round, counted) => {
            const result = await firstFrame(browser, variant.url, variant.kind, { viewport });
            if (!counted) return;
            const run = runs[variant.form][variant.kind];
            run.times.push(result.ms);
            line.push(`${variant.form} ${variant.kind} ${result.ms.toFixed(0)}`);
            if (variant.folder) {
                run.bytes = result.bytes;
                run.requests = result.requests;
                run.gzipBytes = gzipWeight(variant.folder, result.requests);
                const names = result.requests.map((url) => decodeURIComponent(new URL(url).pathname).slice(1) || "index.html");
                run.weight = folderWeight(variant.folder, names);
            }
            if (line.length === variants.length) {
                log(`round ${round}: ${line.join(", ")} ms`);
                line = [];
            }
        });
        for (const form of Object.values(runs)) {
            form.ratios = form.page.times.map((time, k) => time / form.floor.times[k]);
        }
        return { loads, frameBytes: pages.frame.length, fontSize: pages.fontSize, runs };
    } finally {
        if (pages && !given) await pages.close();
        if (ownBrowser) await browser.close();
    }
}

const range = (values, digits = 0, unit = "") => {
    const low = Math.min(...values), high = Math.max(...values);
    return `${low.toFixed(digits)}-${high.toFixed(digits)}${unit} (median ${median(values).toFixed(digits)}${unit})`;
};
const kilobytes = (bytes) => `${(bytes / 1000).toFixed(1)} kB`;

// The result of compareFirstFrames as lines of text: per form, the page's and the floor's times
// (range and median), the ratio of each round's pair, and what the first frame moved.
export function formatComparison(result) {
    const lines = [`first frame, ${result.loads} fresh loads of each, interleaved; the title frame is ` +
                   `${result.frameBytes} bytes, the floor's font size ${result.fontSize} px`];
    for (const [form, { page, floor, ratios }] of Object.entries(result.runs)) {
        lines.push(`${form}: page ${range(page.times, 0, " ms")}, floor ${range(floor.times, 0, " ms")}, ` +
                   `page/floor ${range(ratios, 2, "x")}`);
        if (form === "served") {
            for (const [kind, run] of [["page", page], ["floor", floor]])
                lines.push(`  ${kind}: ${kilobytes(run.bytes)} moved to the first frame in ${run.requests.length} ` +
                           `requests (${kilobytes(run.gzipBytes)} from a server that compresses)`);
        } else {
            lines.push(`  page: one file of ${kilobytes(page.weight)}; floor: ${kilobytes(floor.weight)}`);
        }
    }
    return lines.join("\n");
}
