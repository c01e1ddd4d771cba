// The page's terminal on screens from a projector to a small phone, in headless Chromium: it lies
// wholly inside the viewport, grows with it, has cells of whole device pixels, follows a resize
// and fullscreen, and draws the frame's vertical line as one straight column of pixels; the same
// with the DOM renderer where WebGL is missing. Its first frame, drawn by the DOM renderer before
// the WebGL renderer has loaded, stays in place when WebGL takes over.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { isShown, launchBrowser, openPage, openZoomed, toMenu, useServedBuild, waitForProgram, withoutWebgl,
         withWebgl } from "./support.mjs";
import { decodePng } from "./png.mjs";
import { expectScreen } from "./expectations.mjs";


const served = useServedBuild();

const Viewports = [[1920, 1080], [1366, 768], [800, 600], [390, 844], [320, 568]];

// Where the terminal's screen lies (CSS pixels), its cell as the renderer has it (device pixels),
// and which renderer draws it.
async function terminalGeometry(page) {
    return page.evaluate(() => {
        const box = window.term.element.querySelector(".xterm-screen").getBoundingClientRect();
        // The cell in device pixels is no part of xterm.js's public interface.
        const cell = window.term._core._renderService.dimensions.device.cell;
        if (!(cell.width > 0)) throw new Error("xterm.js no longer tells its cell size");
        return {
            box: { left: box.left, top: box.top, right: box.right, bottom: box.bottom,
                   width: box.width, height: box.height },
            cell: { width: cell.width, height: cell.height },
            viewport: { width: window.innerWidth, height: window.innerHeight },
            dpr: window.devicePixelRatio,
            renderer: window.addrmodesPage.renderer,
        };
    });
}

function assertInsideViewport(geometry, what) {
    const { box, viewport } = geometry;
    assert.ok(box.left >= 0 && box.top >= 0 && box.right <= viewport.width && box.bottom <= viewport.height,
              `${what}: the terminal ${JSON.stringify(box)} is not inside the viewport ${JSON.stringify(viewport)}`);
}

async function geometryAt(viewport, options = {}) {
    const opened = await openPage(served.browser, served.server.origin, { viewport, ...options });
    try {
        await waitForProgram(opened.page, 0);
        return await terminalGeometry(opened.page);
    } finally {
        await opened.context.close();
    }
}

for (const [renderer, initScript] of [["webgl", withWebgl], ["dom", withoutWebgl]]) {
    describe(`the terminal's size, drawn by the ${renderer} renderer`, () => {
        const cells = new Map();
        for (const [width, height] of Viewports) {
            test(`fits a ${width}x${height} viewport, in cells of whole device pixels`, async () => {
                const geometry = await geometryAt({ width, height }, { initScript });
                assert.equal(geometry.renderer, renderer);
                assertInsideViewport(geometry, `${width}x${height}`);
                // The DOM renderer takes the glyph's advance as it is, which comes in steps of
                // about 1/100 pixel: whole to within those.
                const tolerance = renderer === "webgl" ? 0 : 0.01;
                assert.ok(Math.abs(geometry.cell.width - Math.round(geometry.cell.width)) <= tolerance,
                          `cell width ${geometry.cell.width}`);
                // The cells lie side by side: the screen is 80 of them wide, 25 high (to the pixel
                // the screen's box is rounded to).
                assert.ok(Math.abs(geometry.box.width - (80 * geometry.cell.width) / geometry.dpr) <= 1,
                          `a screen ${geometry.box.width} px wide for cells of ${geometry.cell.width} px`);
                assert.ok(Math.abs(geometry.box.height - (25 * geometry.cell.height) / geometry.dpr) <= 1);
                // As large as the viewport allows: it takes most of its width or of its height.
                assert.ok(geometry.box.width >= 0.7 * width || geometry.box.height >= 0.7 * height,
                          `a ${geometry.box.width}x${geometry.box.height} terminal in ${width}x${height}`);
                cells.set(width, geometry.cell.width);
            });
        }
        test("grows with the viewport", () => {
            assert.ok(cells.get(1920) > cells.get(1366) && cells.get(1366) > cells.get(800),
                      JSON.stringify([...cells]));
            assert.ok(cells.get(800) > cells.get(320));
        });
    });
}

describe("the terminal's size", () => {
    test("is whole device pixels on a screen of 2 device pixels per CSS pixel too", async () => {
        const geometry = await geometryAt({ width: 1366, height: 768 }, { deviceScaleFactor: 2, initScript: withWebgl });
        assertInsideViewport(geometry, "1366x768 at 2x");
        assert.ok(Number.isInteger(geometry.cell.width));
        // Twice as many device pixels give a cell about twice as wide as at 1x (14 px).
        assert.ok(geometry.cell.width >= 27, `cell ${geometry.cell.width}`);
    });

    test("follows the window when it is resized, and when it goes fullscreen", async () => {
        const opened = await openPage(served.browser, served.server.origin, { viewport: { width: 800, height: 600 } });
        const { page } = opened;
        try {
            await waitForProgram(page, 0);
            const small = await terminalGeometry(page);
            await page.setViewportSize({ width: 1366, height: 768 });
            await page.waitForFunction((width) =>
                window.term._core._renderService.dimensions.device.cell.width > width, small.cell.width);
            const large = await terminalGeometry(page);
            assertInsideViewport(large, "after the resize");
            await page.setViewportSize({ width: 390, height: 844 });
            await page.waitForFunction((width) =>
                window.term._core._renderService.dimensions.device.cell.width < width, small.cell.width);
            assertInsideViewport(await terminalGeometry(page), "after the second resize");

            // The fullscreen button puts the page in fullscreen and takes it out again. (Headless
            // Chromium's screen is its window, so the size stays.)
            assert.ok(await isShown(page, "#fullscreen"));
            await page.click("#fullscreen");
            await page.waitForFunction(() => document.fullscreenElement === document.documentElement);
            // The button says so once the page has heard of the change (fullscreenchange comes
            // after fullscreenElement is set), and the layout follows in the same handler.
            await page.waitForFunction(() =>
                document.getElementById("fullscreen").getAttribute("aria-pressed") === "true");
            const full = await terminalGeometry(page);
            assertInsideViewport(full, "fullscreen");
            // In fullscreen the controls give way to the terminal; "≡" shows them.
            assert.equal(await isShown(page, "#fullscreen"), false);
            await page.click("#more");
            await page.click("#fullscreen");
            await page.waitForFunction(() => document.fullscreenElement === null);
        } finally {
            await opened.context.close();
        }
    });
});

describe("the first frame", () => {
    test("is drawn by the DOM renderer before the WebGL renderer has loaded, which then takes over in the same place and size", async () => {
        const context = await served.browser.newContext({ viewport: { width: 1366, height: 768 } });
        await context.addInitScript(withWebgl);
        try {
            // The WebGL renderer's script is held back until the first frame has been looked at.
            let release;
            const held = new Promise((resolve) => { release = resolve; });
            await context.route("**/addon-webgl.js", async (route) => {
                await held;
                await route.continue();
            });
            const page = await context.newPage();
            await page.goto(served.server.origin + "/", { waitUntil: "commit" });
            await page.waitForFunction(() => {
                const state = window.addrmodesPage;
                return state && state.keyWaits > 0 && state.writesPending === 0;
            });
            await page.evaluate(() => new Promise((resolve) =>
                requestAnimationFrame(() => requestAnimationFrame(resolve))));
            const first = await terminalGeometry(page);
            assert.equal(first.renderer, "dom");
            assert.equal(await page.evaluate(() => window.addrmodesPage.settled), false);
            await expectScreen(page, "title");
            assertInsideViewport(first, "the first frame");

            release();
            await page.waitForFunction(() => window.addrmodesPage.settled);
            const settled = await terminalGeometry(page);
            assert.equal(settled.renderer, "webgl");
            await expectScreen(page, "title");
            // The same whole cell (the DOM renderer's to within its 1/100 pixel), so the same
            // place and, to within a pixel over the 80 cells, the same size: no jump.
            assert.equal(Math.round(first.cell.width), settled.cell.width);
            assert.equal(first.cell.height, settled.cell.height);
            assert.equal(first.box.left, settled.box.left);
            assert.equal(first.box.top, settled.box.top);
            assert.ok(Math.abs(first.box.width - settled.box.width) < 1, `${first.box.width} then ${settled.box.width}`);
            assert.equal(first.box.height, settled.box.height);
        } finally {
            await context.close();
        }
    });
});

// The program's frame: columns 1 and 80 of rows 2 to 23 hold its single vertical lines, yellow on
// blue. Checks, in a screenshot of the terminal in device pixels, that each is one straight column
// of pixels in `columns`.
async function assertStraightFrameLines(page, columns) {
    const { box, cell, renderer, dpr } = await terminalGeometry(page);
    const shot = decodePng(await page.screenshot({
        clip: { x: box.left, y: box.top, width: box.width, height: box.height },
    }));
    assert.ok(Math.abs(shot.width - 80 * cell.width) <= 1, `a screenshot ${shot.width} px wide`);
    const yellow = ([r, g, b]) => r > 170 && g > 170 && b < 140;
    for (const column of columns) {
        const from = Math.round((column - 1) * cell.width), to = Math.round(column * cell.width);
        const rows = [];
        for (let y = cell.height; y < 23 * cell.height; y++) {
            const lit = [];
            for (let x = from; x < to; x++) if (yellow(shot.pixel(x, y))) lit.push(x);
            rows.push(lit.join(","));
        }
        const shapes = [...new Set(rows)];
        assert.equal(shapes.length, 1, `column ${column}, the line's pixels by row: ${shapes.join(" | ")}`);
        assert.notEqual(rows[0], "", `no yellow line in column ${column}`);
        const line = rows[0].split(",").map(Number);
        assert.ok(line.length < cell.width / 2, "a line, not a filled cell");
        // Beside it, the cell is PC blue; the line itself is PC yellow, exactly, where the WebGL
        // renderer draws it (the DOM renderer may smooth a font's glyph). xterm.js draws the line
        // as wide as the density: at a density that is not whole its edges are partly covered
        // pixels, and its middle is PC yellow.
        const beside = line[0] - from >= cell.width / 2 ? from : to - 1;
        assert.deepEqual(shot.pixel(beside, 2 * cell.height), [0, 0, 170]);
        const pure = Number.isInteger(dpr) ? line : [line[Math.floor(line.length / 2)]];
        if (renderer === "webgl")
            for (const x of pure) assert.deepEqual(shot.pixel(x, 2 * cell.height), [255, 255, 85], `pixel ${x}`);
    }
}

async function showMenu(page) {
    await toMenu(page);
    // Two animation frames: what the terminal took in is drawn.
    await page.evaluate(() => new Promise((resolve) =>
        requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

describe("the frame's vertical lines", () => {
    for (const [renderer, initScript] of [["webgl", withWebgl], ["dom", withoutWebgl]]) {
        for (const [width, height] of [[1366, 768], [1920, 1080]]) {
            test(`are each one straight column of pixels at ${width}x${height}, ${renderer} renderer`, async () => {
                const opened = await openPage(served.browser, served.server.origin, { viewport: { width, height }, initScript });
                try {
                    await showMenu(opened.page);
                    assert.equal((await terminalGeometry(opened.page)).renderer, renderer);
                    // Column 1, and column 80 at the far end of every row, where a cell width that
                    // is not whole would have added up to a jog. (The DOM renderer's cells are
                    // whole only to about 1/100 pixel, which can add up to a one-pixel jog at the
                    // far end: for it, column 1 only.)
                    await assertStraightFrameLines(opened.page, renderer === "webgl" ? [1, 80] : [1]);
                } finally {
                    await opened.context.close();
                }
            });
        }
    }

    // A screen of 2 device pixels per CSS pixel, as Chromium shows it on one (Playwright's
    // emulated density does not reach the WebGL canvas in headless Chromium).
    test("are each one straight column of device pixels on a screen of density 2", async () => {
        await onDenseScreen(2, "1366,768", async (page, geometry) => {
            assertInsideViewport(geometry, "density 2");
            assert.ok(Number.isInteger(geometry.cell.width) && geometry.cell.width >= 20,
                      `cell ${geometry.cell.width}`);
            await assertStraightFrameLines(page, [1, 80]);
        });
    });
});

// The menu in a browser whose screen has `density` device pixels per CSS pixel and whose window
// is `size` ("width,height"), drawn by the WebGL renderer; `check(page, geometry)` looks at it.
async function onDenseScreen(density, size, check) {
    const dense = await launchBrowser({ args: [`--force-device-scale-factor=${density}`, `--window-size=${size}`] });
    try {
        const opened = await openPage(dense, served.server.origin, { viewport: null, initScript: withWebgl });
        try {
            await showMenu(opened.page);
            const geometry = await terminalGeometry(opened.page);
            assert.equal(geometry.dpr, density);
            assert.equal(geometry.renderer, "webgl");
            await check(opened.page, geometry);
        } finally {
            await opened.context.close();
        }
    } finally {
        await dense.close();
    }
}

// In cells a few pixels wide the DOM renderer's line is smoothed over two pixels: there the
// line of column 1 must have the same pixels in every row of pixels from screen row 2 to row 23,
// and be there (its pixels nearer PC yellow than the blue around it).
async function assertEvenFrameLine(page) {
    const { box, cell } = await terminalGeometry(page);
    const shot = decodePng(await page.screenshot({
        clip: { x: box.left, y: box.top, width: box.width, height: box.height },
    }));
    const width = Math.ceil(cell.width);
    const profiles = new Set();
    for (let y = cell.height; y < 23 * cell.height; y++) {
        const pixels = [];
        for (let x = 0; x < width; x++) pixels.push(shot.pixel(x, y).join("/"));
        profiles.add(pixels.join(" "));
    }
    assert.equal(profiles.size, 1, `column 1, the pixels by row: ${[...profiles].join(" | ")}`);
    const [profile] = profiles;
    assert.ok(profile.split(" ").some((pixel) => Number(pixel.split("/")[0]) > 60), `no line in ${profile}`);
}

// The DOM renderer's rows are as tall as the cell, which is the glyph box rounded up to device
// pixels (and taller where the height leaves room): at small cells too, the frame's line runs on
// from row to row with no dim pixel between.
describe("the frame's vertical line, drawn by the DOM renderer in small cells", () => {
    for (const [width, height, cell] of [[400, 220, "4x8"], [400, 300, "4x9"], [600, 400, "6x12"]]) {
        test(`is one straight column of pixels in ${cell} cells (${width}x${height})`, async () => {
            const opened = await openPage(served.browser, served.server.origin,
                                          { viewport: { width, height }, initScript: withoutWebgl });
            try {
                await showMenu(opened.page);
                const geometry = await terminalGeometry(opened.page);
                assert.equal(geometry.renderer, "dom");
                assert.equal(`${Math.round(geometry.cell.width)}x${geometry.cell.height}`, cell);
                await assertEvenFrameLine(opened.page);
            } finally {
                await opened.context.close();
            }
        });
    }
});

// Screens of densities that are not whole, as Chromium shows them: xterm.js gives the canvas the
// CSS size of its pixels over the density rounded, which the page makes exact, so the canvas is
// shown at exactly its own pixel size, its CSS size times the density its pixels, and the frame's
// lines have no blended edges; the same at 3.
describe("on a screen of a density that is not whole", () => {
    for (const density of [1.75, 2.25, 2.5, 2.625, 2.75, 3]) {
        test(`at ${density} the canvas is shown at its own pixel size, the frame's lines whole`, async () => {
            await onDenseScreen(density, "800,600", async (page, geometry) => {
                const canvas = await page.evaluate(() => {
                    const element = window.term.element.querySelector("canvas");
                    const box = element.getBoundingClientRect();
                    return { width: element.width, height: element.height,
                             cssWidth: parseFloat(element.style.width), cssHeight: parseFloat(element.style.height),
                             shownWidth: box.width, shownHeight: box.height };
                });
                assert.equal(canvas.width, 80 * geometry.cell.width);
                assert.equal(canvas.height, 25 * geometry.cell.height);
                for (const [pixels, css, shown] of [[canvas.width, canvas.cssWidth, canvas.shownWidth],
                                                    [canvas.height, canvas.cssHeight, canvas.shownHeight]]) {
                    // The style keeps six digits.
                    assert.ok(Math.abs(css - pixels / density) < 1e-3, `${css} CSS pixels for ${pixels}`);
                    // The layout keeps sizes in 1/64 of a pixel.
                    assert.ok(Math.abs(shown * density - pixels) < density / 64, `shown over ${shown * density}`);
                }
                assertInsideViewport(geometry, `density ${density}`);
                await assertStraightFrameLines(page, [1, 80]);
            });
        });
    }
});

// Zoomed in as a user with low vision zooms, the terminal never gets smaller than at 100 % (the
// tools and controls give way, as in fullscreen), and the text of the controls grows.
describe("zoomed in", () => {
    for (const [width, height] of [[1920, 1080], [1366, 768]]) {
        test(`at ${width}x${height}, 200 % and 400 %: the cell no smaller than at 100 %, the controls' text larger`, async () => {
            const seen = [];
            for (const zoom of [1, 2, 4]) {
                const opened = await openZoomed(served.server.origin, zoom, { width, height });
                try {
                    await waitForProgram(opened.page, 0);
                    const geometry = await terminalGeometry(opened.page);
                    assert.ok(Math.abs(geometry.dpr - zoom) < 0.01, `zoomed to ${geometry.dpr}`);
                    assertInsideViewport(geometry, `${zoom * 100} %`);
                    const text = await opened.page.evaluate(() =>
                        parseFloat(getComputedStyle(document.getElementById("status")).fontSize) * devicePixelRatio);
                    seen.push({ zoom, cell: geometry.cell, text });
                } finally {
                    await opened.close();
                }
            }
            const [unzoomed, ...zoomed] = seen;
            for (const { zoom, cell, text } of zoomed) {
                assert.ok(cell.width >= unzoomed.cell.width && cell.height >= unzoomed.cell.height,
                          `${zoom * 100} %: a cell of ${cell.width}x${cell.height} beside ${unzoomed.cell.width}x${unzoomed.cell.height}`);
                assert.ok(text > unzoomed.text, `${zoom * 100} %: text of ${text} device pixels beside ${unzoomed.text}`);
            }
        });
    }
});

test("in fullscreen on a 1920x1080 projector the terminal takes the whole height, the bars give way", async () => {
    const opened = await openPage(served.browser, served.server.origin, { viewport: { width: 1920, height: 1080 } });
    const { page } = opened;
    try {
        await waitForProgram(page, 0);
        const before = await terminalGeometry(page);
        await page.click("#fullscreen");
        await page.waitForFunction(() => document.fullscreenElement !== null);
        await page.waitForFunction((height) =>
            window.term.element.querySelector(".xterm-screen").getBoundingClientRect().height > height, before.box.height);
        const full = await terminalGeometry(page);
        assertInsideViewport(full, "fullscreen");
        // Not one more row of cells would fit.
        const cellHeight = full.cell.height / full.dpr;
        assert.ok(full.box.height > 1080 - cellHeight, `a terminal ${full.box.height} px high`);
        for (const part of ["#tools h1", "#save-picture", "#fullscreen", "#keys-toggle"])
            assert.equal(await isShown(page, part), false, `${part} in fullscreen`);
        // The status line stays for a screen reader, in no room of its own.
        const status = await page.evaluate(() => document.getElementById("status").getBoundingClientRect());
        assert.ok(status.width <= 1 && status.height <= 1, JSON.stringify(status));
        // "≡" shows the tools and the controls over the terminal, and hides them again.
        await page.click("#more");
        assert.ok(await isShown(page, "#save-picture") && await isShown(page, "#fullscreen"));
        assert.equal(await page.getAttribute("#more", "aria-expanded"), "true");
        await page.click("#more");
        assert.equal(await isShown(page, "#fullscreen"), false);
    } finally {
        await opened.context.close();
    }
});
