// The program in the web page (build/web, `make web`), in headless Chromium: the runs of the
// shared expectations file read back from the page's terminal cell by cell, the ends of the
// program as the page reports them, starting it again, and the page's own promises: nothing
// fetched from outside its folder, no console errors, at most 1 MB moved to the first frame, a
// font with every glyph the screen uses.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { brotliDecompressSync, gunzipSync } from "node:zlib";
import { Expectations, expectScreen as expectCells, playRun } from "./expectations.mjs";
import { launchBrowser, openPage, pressKey, readScreen, recordTerminalInput, serveFolder,
         pageFont, SourceDir, waitForProgram, WebDir, withWebgl } from "./support.mjs";
import { cmapCodePoints } from "./font.mjs";
import { screenGlyphs } from "../font_glyphs.mjs";
import { decodePng } from "./png.mjs";
import { allPageFiles } from "../src/page_files.js";

// The font the page's is cut from (Debian's fonts-dejavu-core).
const WebFontSource = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

if (!existsSync(path.join(WebDir, "addrmodes.wasm")))
    throw new Error(`no web build in ${WebDir}: run make web first`);

let browser, withTheory, withoutTheory;

before(async () => {
    browser = await launchBrowser();
    withTheory = await serveFolder(WebDir);
    withoutTheory = await serveFolder(WebDir, { hidden: ["wm.h"] });
});

after(async () => {
    await browser?.close();
    await withTheory?.close();
    await withoutTheory?.close();
});

// The console errors that are no fault of the page: with no theory file served, Chromium reports
// the answer 404 to the page's request for it.
function unexpectedErrors(opened, origin, theoryServed) {
    return opened.consoleErrors.filter((error) =>
        theoryServed || !(error.url === `${origin}/wm.h` && error.text.includes("404")));
}

// The runs of blinking characters that the expected screen has, as the page lists the ones it
// makes blink.
function expectedBlinking(expected) {
    const runs = [];
    const cells = [...expected.cells]
        .filter(([, cell]) => cell.blink && cell.ch !== " ")
        .map(([position]) => position.split(",").map(Number))
        .sort(([c1, r1], [c2, r2]) => r1 - r2 || c1 - c2);
    for (const [column, row] of cells) {
        const last = runs[runs.length - 1];
        if (last && last.row === row && last.column + last.length === column) last.length += 1;
        else runs.push({ column, row, length: 1 });
    }
    return runs;
}

async function expectScreen(page, name, values) {
    const expected = await expectCells(page, name, values);
    const blinking = await page.evaluate(() => window.addrmodesPage.blinking);
    assert.deepEqual(blinking, expectedBlinking(expected), `what blinks on screen "${name}"`);
}

async function pageStatus(page) {
    return page.evaluate(() => ({
        state: window.addrmodesPage.state,
        exitCode: window.addrmodesPage.exitCode,
        status: document.getElementById("status").textContent,
        restartShown: !document.getElementById("end-notice").hidden,
    }));
}

describe("the runs of the shared expectations", () => {
    for (const run of Expectations.runs) {
        test(run.name, async () => {
            const server = run.theory_file ? withTheory : withoutTheory;
            const opened = await openPage(browser, server.origin);
            const { page } = opened;
            try {
                await playRun(page, run, expectScreen);
                const status = await pageStatus(page);
                if (run.exit) {
                    assert.equal(status.state, "ended");
                    assert.equal(status.exitCode, run.exit.code);
                    assert.match(status.status, new RegExp(`код выхода ${run.exit.code} /`));
                    assert.match(status.status, new RegExp(`exit code ${run.exit.code}$`));
                    assert.ok(status.restartShown, "the page offers to start the program again");
                } else {
                    assert.equal(status.state, "running");
                    assert.ok(!status.restartShown);
                }
                assert.deepEqual(opened.outside, [], "requests outside the page's folder");
                assert.deepEqual(unexpectedErrors(opened, server.origin, run.theory_file), []);
            } finally {
                await opened.context.close();
            }
        });
    }
});

describe("the page", () => {
    test("starts the program again after it has ended, reading the theory file anew", async () => {
        const opened = await openPage(browser, withTheory.origin);
        const { page } = opened;
        try {
            await recordTerminalInput(page);
            await waitForProgram(page, 0);
            for (const key of ["Space", "Space", "Space", "Space", "Alt+X", "y"])
                await pressKey(page, key);
            assert.equal((await pageStatus(page)).exitCode, 1);
            const waits = await page.evaluate(() => window.addrmodesPage.keyWaits);
            await page.click("#restart");
            await waitForProgram(page, waits);
            const status = await pageStatus(page);
            assert.equal(status.state, "running");
            assert.ok(!status.restartShown);
            await expectScreen(page, "title");
            await pressKey(page, "Space");
            await expectScreen(page, "theory page 1");
            const theoryRequests = opened.requests.filter((url) => url.endsWith("/wm.h"));
            assert.equal(theoryRequests.length, 2, "one request for wm.h per start");
            assert.deepEqual(opened.outside, []);
            assert.deepEqual(opened.consoleErrors, []);
        } finally {
            await opened.context.close();
        }
    });

    test("is an 80x25 terminal in the font served beside it, and makes blinking text blink", async () => {
        const opened = await openPage(browser, withTheory.origin);
        const { page } = opened;
        try {
            await waitForProgram(page, 0);
            const screen = await readScreen(page);
            assert.deepEqual(screen.size, { columns: 80, rows: 25 });
            // Its xterm.js terminal is window.term, the one the page reads and writes.
            assert.equal(await page.evaluate(() => window.term === window.addrmodesPage.terminal), true);
            assert.deepEqual(await page.evaluate(() => [window.term.options.cursorStyle, window.term.options.cursorBlink]),
                             ["underline", true]);
            const font = await page.evaluate(async () => {
                await document.fonts.ready;
                return [...document.fonts].map((face) => [face.family, face.status]);
            });
            assert.deepEqual(font, [["AddrmodesMono", "loaded"]]);
            // The title page blinks nowhere; the menu's "Выход Alt+X" blinks, on black.
            assert.deepEqual(await page.evaluate(() => window.addrmodesPage.blinking), []);
            await recordTerminalInput(page);
            for (const key of ["Space", "Space", "Space", "Space"]) await pressKey(page, key);
            // Two runs: the blank between the words shows nothing that could blink.
            const boxes = await page.evaluate(() =>
                [...document.querySelectorAll("#blink-layer .blink")].map((box) => {
                    const style = getComputedStyle(box);
                    return [style.backgroundColor, style.animationName];
                }));
            assert.deepEqual(boxes, [["rgb(0, 0, 0)", "addrmodes-blink"], ["rgb(0, 0, 0)", "addrmodes-blink"]]);
            const fetched = opened.requests.map((url) => new URL(url).pathname).sort();
            // The converter of teachers' texts (cp866.js, theory_text.js) only once a text is opened;
            // the WebGL renderer not at all where WebGL is drawn in software, as in the tests'
            // Chromium, without a GPU.
            assert.deepEqual(fetched, ["/", "/addrmodes.js", "/addrmodes.wasm",
                                       "/page.js", "/wm.h", "/xterm.css", "/xterm.js"]);
            const { renderer, rendererChoice: choice } = await page.evaluate(() => ({
                renderer: window.addrmodesPage.renderer, rendererChoice: window.addrmodesPage.rendererChoice }));
            assert.deepEqual([renderer, choice.renderer, choice.reason, choice.dom, choice.webgl],
                             ["dom", "dom", "software WebGL", null, null]);
            assert.match(choice.webglName, /SwiftShader/);
        } finally {
            await opened.context.close();
        }
    });

    test("moves at most 1 MB to its first frame, and asks for the WebGL renderer only after it", async () => {
        // What the page asked for before it opened the terminal on the first frame (its mark), read
        // once the WebGL renderer (chosen by hand here) has taken over.
        const opened = await openPage(browser, withTheory.origin, { initScript: withWebgl });
        try {
            await waitForProgram(opened.page, 0);
            await opened.page.waitForFunction(() => window.addrmodesPage.settled);
            const { firstFrame, requests } = await opened.page.evaluate(() => {
                const [mark] = performance.getEntriesByName("addrmodes: first frame", "mark");
                const [navigation] = performance.getEntriesByType("navigation");
                return {
                    firstFrame: mark ? mark.startTime : null,
                    requests: [navigation, ...performance.getEntriesByType("resource")]
                        .map((entry) => [new URL(entry.name).pathname, entry.startTime, entry.encodedBodySize]),
                };
            });
            assert.notEqual(firstFrame, null, "no mark of the first frame");
            const before = requests.filter(([, start]) => start < firstFrame);
            const names = before.map(([name]) => name);
            for (const needed of ["/xterm.js", "/addrmodes.wasm", "/page.js"]) assert.ok(names.includes(needed), needed);
            const webgl = requests.filter(([name]) => name === "/addon-webgl.js");
            assert.equal(webgl.length, 1, names.join(" "));
            assert.ok(webgl[0][1] >= firstFrame, `addon-webgl.js asked for at ${webgl[0][1]} ms, the first frame at ${firstFrame} ms`);
            const bytes = before.reduce((total, [, , size]) => total + size, 0);
            assert.ok(bytes > 100 * 1000 && bytes <= 1000 * 1000, `${bytes} bytes to the first frame`);
            assert.equal(await opened.page.evaluate(() => window.addrmodesPage.renderer), "webgl");
        } finally {
            await opened.context.close();
        }
    });

    test("where WebGL is drawn on a GPU, it is tried after the first frame, and the renderer that drew the screen faster stays", async () => {
        const opened = await openPage(browser, withTheory.origin, { initScript: () => {
            // The name a GPU's driver gives its renderer (the tests' Chromium draws WebGL in software).
            for (const context of [WebGLRenderingContext, WebGL2RenderingContext]) {
                const getParameter = context.prototype.getParameter;
                context.prototype.getParameter = function (name) {
                    return name === 0x9246 ? "ANGLE (NVIDIA, NVIDIA GeForce GTX 1650 Direct3D11 vs_5_0 ps_5_0, D3D11)"
                        : getParameter.call(this, name);
                };
            }
        } });
        const { page } = opened;
        try {
            await waitForProgram(page, 0);
            const { renderer, choice } = await page.evaluate(() => ({
                renderer: window.addrmodesPage.renderer, choice: window.addrmodesPage.rendererChoice }));
            assert.match(choice.webglName, /NVIDIA/);
            assert.ok(choice.dom > 0 && choice.webgl > 0, JSON.stringify(choice));
            assert.deepEqual([renderer, choice.renderer, choice.reason],
                             choice.webgl > choice.dom ? ["dom", "dom", "WebGL slower"] : ["webgl", "webgl", "WebGL"]);
            assert.ok(opened.requests.some((url) => url.endsWith("/addon-webgl.js")));
            await expectScreen(page, "title");
            assert.deepEqual(opened.consoleErrors, []);
        } finally {
            await opened.context.close();
        }
    });

    test("its folder holds the page's files, each beside its compressed copies where they are smaller, and nothing else", () => {
        const names = readdirSync(WebDir);
        const originals = names.filter((name) => !/\.(?:gz|br)$/.test(name));
        // The page's list, the service worker and the one file.
        assert.deepEqual(originals.sort(), [...allPageFiles(), "sw.js", "addrmodes.html"].sort());
        for (const name of originals) {
            const bytes = readFileSync(path.join(WebDir, name));
            for (const [suffix, open] of [[".gz", gunzipSync], [".br", brotliDecompressSync]]) {
                const copy = path.join(WebDir, name + suffix);
                if (!existsSync(copy)) continue;
                const packed = readFileSync(copy);
                assert.ok(packed.length < bytes.length, `${name}${suffix} is not smaller`);
                assert.deepEqual(open(packed), bytes, `${name}${suffix}`);
            }
        }
        for (const name of ["index.html", "page.js", "xterm.js", "addrmodes.js", "addrmodes.wasm", "wm.h", "sw.js"])
            for (const suffix of [".gz", ".br"]) assert.ok(names.includes(name + suffix), `no ${name}${suffix}`);
        assert.ok(!names.some((name) => /\.(?:gz|br)$/.test(name) && !originals.includes(name.replace(/\.(?:gz|br)$/, ""))));
    });

    test("its font holds every glyph the console can send and every character of its own texts", () => {
        // The console sends each screen byte as its glyph of the code page 866 table.
        const glyphs = screenGlyphs(readFileSync(path.join(SourceDir, "console", "cp866.h"), "utf8"));
        assert.equal(glyphs.length, 256);
        const font = pageFont().bytes;
        const covered = cmapCodePoints(font);
        assert.deepEqual(glyphs.filter((ch) => !covered(ch.codePointAt(0))), []);
        // The page's labels, and the status line's messages, in the same font.
        const sources = ["index.html", ...readdirSync(path.join(SourceDir, "web", "src")).map((name) => `src/${name}`)];
        const own = [...new Set(sources.map((name) =>
            readFileSync(path.join(SourceDir, "web", name), "utf8")).join(""))].filter((ch) => ch > " ");
        assert.ok(own.includes("↑") && own.includes("З"), "the page's texts read");
        assert.deepEqual(own.filter((ch) => !covered(ch.codePointAt(0))), []);
        // The check itself can fail: the subset has nothing for characters the page never shows,
        // which the full font has.
        const full = cmapCodePoints(readFileSync(WebFontSource));
        assert.equal(full(0x2603), true);
        assert.equal(covered(0x2603), false);
        assert.equal(covered(0xE000), false);
    });

    test("saves a picture of the screen as a PNG at its shown size, cell for cell as shown", async () => {
        const opened = await openPage(browser, withTheory.origin, { initScript: withWebgl });
        const { page } = opened;
        try {
            await recordTerminalInput(page);
            await waitForProgram(page, 0);
            for (const key of ["Space", "Space", "Space", "Space", "Down"]) await pressKey(page, key);
            await expectScreen(page, "menu, bar on item 2");
            await page.waitForFunction(() => window.addrmodesPage.settled);
            await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
            const { cell, box } = await page.evaluate(() => {
                const screen = window.term.element.querySelector(".xterm-screen").getBoundingClientRect();
                return { cell: window.term._core._renderService.dimensions.device.cell,
                         box: { x: screen.left, y: screen.top, width: screen.width, height: screen.height } };
            });
            // The screen as shown, before the button takes the focus (and the page's hint shows).
            const shot = decodePng(await page.screenshot({ clip: box }));
            const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save-picture")]);
            assert.equal(download.suggestedFilename(), "addrmodes-screen.png");
            const picture = decodePng(readFileSync(await download.path()));
            assert.deepEqual([picture.width, picture.height], [80 * cell.width, 25 * cell.height]);
            const boxDrawing = (await readScreen(page)).cells.flat().map((c) => /[\u2500-\u257f]/.test(c.ch));
            // Each cell's commonest colour (its background), whether anything else is drawn in it
            // (a glyph) and whether some of it is PC yellow, in the picture and on the screen. The
            // WebGL renderer draws its own lines for the box-drawing characters, the picture the
            // font's: for those, the yellow.
            const cellsOf = (image) => {
                const cells = [];
                for (let row = 0; row < 25; row++)
                    for (let column = 0; column < 80; column++) {
                        const counts = new Map();
                        for (let y = row * cell.height; y < (row + 1) * cell.height; y++)
                            for (let x = column * cell.width; x < (column + 1) * cell.width; x++) {
                                const colour = image.pixel(x, y).join(",");
                                counts.set(colour, (counts.get(colour) ?? 0) + 1);
                            }
                        const [background, count] = [...counts].sort((a, b) => b[1] - a[1])[0];
                        const yellow = [...counts.keys()].some((colour) => colour === "255,255,85");
                        const k = cells.length;
                        cells.push(boxDrawing[k] ? { yellow } : { background, inked: count < cell.width * cell.height });
                    }
                return cells;
            };
            const inPicture = cellsOf(picture), onScreen = cellsOf(shot);
            const differing = inPicture.map((c, k) => [c, onScreen[k], k])
                .filter(([a, b]) => JSON.stringify(a) !== JSON.stringify(b))
                .map(([a, b, k]) => `(${(k % 80) + 1}, ${Math.floor(k / 80) + 1}): ${JSON.stringify(a)} / ${JSON.stringify(b)}`);
            assert.deepEqual(differing, []);
            // The bar is there: the second item's cells on PC blue.
            assert.equal(inPicture[8 * 80 + 12].background, "0,0,170");
            assert.deepEqual(opened.consoleErrors, []);
        } finally {
            await opened.context.close();
        }
    });
});
