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
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync, copyFileSync, existsSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";
import { launchBrowser, serveFolder } from "../tests/support.mjs";

const ToolsDir = path.dirname(fileURLToPath(import.meta.url));

// The bytes the native program writes for its title frame, on an 80x25 pseudo-terminal, started
// in `directory` (which must hold wm.h).
export function captureTitleFrame(program, directory) {
    if (!existsSync(program)) throw new Error(`no native program ${program}: run make build first`);
    return execFileSync("python3", [path.join(ToolsDir, "title_frame.py"), program, directory],
                        { maxBuffer: 1 << 20 });
}

// The page's font, as its style sheet names it (the first url() of page.css).
function pageFontName(webFolder) {
    const css = readFileSync(path.join(webFolder, "page.css"), "utf8");
    const match = /url\("([^"]+)"\)/.exec(css);
    if (!match) throw new Error("page.css names no font");
    return match[1];
}

const FontTypes = { ".woff2": "font/woff2", ".woff": "font/woff", ".ttf": "font/ttf" };

// Writes the floor page in its two forms into `outDir`, from the web build in `webFolder` (its
// xterm.js, xterm.css and font) and the title frame `frame`: a folder to serve (index.html beside
// copies of the three) and one file to open from disk (floor.html, all of it inside). Returns
// { folder, oneFile }.
export function writeFloor(webFolder, frame, outDir) {
    const template = readFileSync(path.join(ToolsDir, "floor.html"), "utf8");
    const font = pageFontName(webFolder);
    const fill = (fontUrl) => template.replace("@FONT@", fontUrl).replace("@FRAME@", frame.toString("base64"));
    for (const name of ["xterm.js", "xterm.css", font]) copyFileSync(path.join(webFolder, name), path.join(outDir, name));
    writeFileSync(path.join(outDir, "index.html"), fill(font));

    const fontBytes = readFileSync(path.join(webFolder, font));
    const fontType = FontTypes[path.extname(font)] ?? "application/octet-stream";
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

// One fresh load of `url`: { ms, bytes, requests } where ms is the time to the first frame, and
// bytes what the requests made until then moved (their bodies as sent; 0 from disk).
export async function firstFrame(browser, url, kind, { viewport = { width: 1366, height: 768 } } = {}) {
    const context = await browser.newContext({ viewport });
    try {
        const page = await context.newPage();
        const requests = [];
        page.on("request", (request) => requests.push(request));
        await page.goto(url, { waitUntil: "commit" });
        const handle = await page.waitForFunction(Ready[kind], null, { polling: "raf", timeout: 30000 });
        const ms = await handle.jsonValue();
        const before = requests.slice();
        let bytes = 0;
        const fetched = [];
        for (const request of before) {
            if (!request.url().startsWith("http")) continue;
            const response = await request.response();
            if (!response) continue;
            await response.finished();
            const sizes = await request.sizes();
            bytes += sizes.responseBodySize;
            fetched.push(request.url());
        }
        return { ms, bytes, requests: fetched };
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
// are served until `close()`, which removes the floor's.
export async function comparedPages({ webFolder, program, directory = path.dirname(program), browser,
                                      viewport = { width: 1366, height: 768 } }) {
    const frame = captureTitleFrame(program, directory);
    const floorDir = mkdtempSync(path.join(tmpdir(), "addrmodes-floor-"));
    const servers = [];
    const close = async () => {
        for (const server of servers) await server.close();
        rmSync(floorDir, { recursive: true, force: true });
    };
    try {
        const floor = writeFloor(webFolder, frame, floorDir);
        const pageServer = await serveFolder(webFolder), floorServer = await serveFolder(floorDir);
        servers.push(pageServer, floorServer);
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
        return { frame, fontSize, variants, close };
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
// playwright-core's to use (one is launched otherwise). `log`: called with a line after each
// round. Returns { loads, frameBytes, fontSize, runs } where runs maps "served" and "from disk"
// to { page, floor } of { times, bytes, requests, weight } and the per-round ratios page/floor.
export async function compareFirstFrames({ webFolder, program, directory = path.dirname(program), loads = 11,
                                            viewport = { width: 1366, height: 768 }, browser, log = () => {} }) {
    const ownBrowser = !browser;
    browser ??= await launchBrowser();
    let pages = null;
    try {
        pages = await comparedPages({ webFolder, program, directory, browser, viewport });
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
        if (pages) await pages.close();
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
