// The page before its scripts have arrived (build/web, `make web`), in headless Chromium, the
// scripts and the program held back by the test's router: the program's title frame is on screen,
// cell for cell the program's own, and the terminal takes its place pixel for pixel; a key pressed
// over it is the title page's key; the loading note counts the bytes that have arrived; "Открыть
// свой текст" opens its chooser at once and the text comes in once the program runs; the other
// controls wait, marked so; nothing moves on the page as it loads; and nothing in index.html holds
// the page up.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, statSync } from "node:fs";
import path from "node:path";
import { differences, expectedScreen, expectScreen, screenText } from "./expectations.mjs";
import { openPage, readScreen, readTitleFrame, useServedBuild, waitForProgram, WebDir } from "./support.mjs";
import { decodePng } from "./png.mjs";

const served = useServedBuild();

// Every script and the program's WebAssembly.
const Scripts = /\.(?:m?js|wasm)(?:$|\?)/;
const Desktop = { viewport: { width: 1366, height: 768 } };
const Phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };

const titleFrameShown = (page) =>
    page.waitForFunction(() => performance.getEntriesByName("addrmodes: title frame shown").length > 0);

// Where an element lies, as a screenshot's clip.
const boxOf = (page, selector) => page.evaluate((query) => {
    const { left, top, width, height } = document.querySelector(query).getBoundingClientRect();
    return { x: left, y: top, width, height };
}, selector);

describe("the title frame", () => {
    for (const [device, options] of [["a desktop", Desktop], ["a phone", Phone]]) {
        test(`on ${device}: on screen before any script has arrived, cell for cell the program's own, ` +
             "and the terminal takes its place pixel for pixel", async () => {
            const opened = await openPage(served.browser, served.server.origin, { ...options, hold: Scripts });
            const { page } = opened;
            try {
                await titleFrameShown(page);
                assert.deepEqual(await page.evaluate(() => [typeof window.addrmodesPage, typeof window.Terminal,
                                                            typeof window.createAddrmodes]),
                                 ["undefined", "undefined", "undefined"], "a script has run");
                const frame = await readTitleFrame(page);
                assert.deepEqual(frame.size, { columns: 80, rows: 25 });
                const found = differences(frame, expectedScreen("title", frame));
                assert.deepEqual(found, [], `${found.join("\n")}\n${screenText(frame)}`);
                // The loading note stands over it; the picture is of the frame beneath.
                await page.evaluate(() => { document.getElementById("loading").style.visibility = "hidden"; });
                const box = await boxOf(page, "#title-frame");
                const before = decodePng(await page.screenshot({ clip: box }));

                opened.release();
                await waitForProgram(page, 0);
                await page.evaluate(() => { document.getElementById("loading").style.visibility = ""; });
                await expectScreen(page, "title");
                const screen = await readScreen(page);
                const cells = (rows) => rows.map((row) => row.map(({ ch, fg, bg }) => ({ ch, fg, bg })));
                assert.deepEqual(cells(screen.cells), cells(frame.cells), "the terminal's cells and the frame's");
                assert.equal(await page.$("#title-frame"), null, "the title frame is left over the terminal");
                // In the same place and size (xterm.js rounds its screen's width to a whole CSS pixel).
                const screenBox = await boxOf(page, ".xterm-screen");
                assert.deepEqual([screenBox.x, screenBox.y, screenBox.height], [box.x, box.y, box.height]);
                assert.ok(Math.abs(screenBox.width - box.width) < 1, `${screenBox.width} wide, the frame ${box.width}`);
                const after = decodePng(await page.screenshot({ clip: box }));
                // As drawn, but for a few pixels at the edges of glyphs that the two draw a hair apart.
                let differing = 0;
                for (let y = 0; y < before.height; y++)
                    for (let x = 0; x < before.width; x++)
                        if (before.pixel(x, y).join() !== after.pixel(x, y).join()) differing += 1;
                assert.ok(differing <= 16, `${differing} of ${before.width * before.height} pixels differ`);
                assert.deepEqual(opened.consoleErrors, []);
            } finally {
                await opened.context.close();
            }
        });
    }
});

describe("before the program is ready", () => {
    // [how, the device, the press]
    const Presses = [
        ["Space on the keyboard", Desktop, (page) => page.keyboard.press("Space")],
        ["Enter on the on-screen keys", Phone, (page) => page.tap('#touch-keys button[data-key="Enter"]')],
    ];
    for (const [how, options, press] of Presses) {
        test(`a key pressed over the title frame (${how}) is the title page's key`, async () => {
            const opened = await openPage(served.browser, served.server.origin, { ...options, hold: Scripts });
            const { page } = opened;
            try {
                await titleFrameShown(page);
                await press(page);
                assert.ok(await page.isVisible("#loading-key"), "the note says the key is kept");
                opened.release();
                await waitForProgram(page, 1);
                await expectScreen(page, "theory page 1");
                assert.deepEqual(await page.evaluate(() => [window.addrmodesPage.keyWaits, window.addrmodesPage.runs]), [2, 1]);
            } finally {
                await opened.context.close();
            }
        });
    }

    test("the loading note counts the bytes that have arrived while xterm.js is held back; the controls wait, marked so", async () => {
        const opened = await openPage(served.browser, served.server.origin, { hold: /\/xterm\.js$/ });
        const { page } = opened;
        try {
            await titleFrameShown(page);
            const firstStart = ["xterm.js", "addrmodes.js", "addrmodes.wasm", "page.js"];
            const size = (name) => statSync(path.join(WebDir, name)).size;
            const total = Math.round(firstStart.reduce((sum, name) => sum + size(name), 0) / 1000);
            const others = Math.round((firstStart.reduce((sum, name) => sum + size(name), 0) - size("xterm.js")) / 1000);
            // All but xterm.js arrive; the note says so.
            await page.waitForFunction((text) => document.getElementById("loading-bytes").textContent.startsWith(text),
                                       `${others} из ${total} кБ`, { timeout: 20000 });
            const note = await page.evaluate(() => {
                const element = document.getElementById("loading");
                return { role: element.getAttribute("role"), text: element.innerText, shown: element.checkVisibility() };
            });
            assert.equal(note.role, "status");
            assert.ok(note.shown);
            assert.match(note.text, /^Загрузка программы/);
            // Every control but "Открыть свой текст" (and "≡") waits, its reason in the note.
            const waiting = await page.evaluate(() => [...document.querySelectorAll("[aria-disabled='true']")]
                .map((control) => [control.id, control.getAttribute("aria-describedby")]));
            assert.deepEqual(waiting.map(([id]) => id).sort(),
                             ["fullscreen", "keys-toggle", "phone-keyboard", "save-package", "save-page", "save-picture",
                              "screen-reader", "supplied-text"]);
            assert.ok(waiting.every(([, reason]) => reason === "loading-reason"));
            assert.match(await page.textContent("#loading-reason"), /Кнопки/);
            // A click on one does nothing (the screen reader's mode is not switched).
            await page.click("#screen-reader-control", { force: true });
            assert.equal(await page.isChecked("#screen-reader"), false);

            opened.release();
            await waitForProgram(page, 0);
            assert.equal(await page.isVisible("#loading"), false);
            assert.deepEqual(await page.evaluate(() => document.querySelectorAll("[aria-disabled]").length), 0);
        } finally {
            await opened.context.close();
        }
    });

    test("\"Открыть свой текст\" opens the file chooser at once, and the text chosen comes in once the program runs", async () => {
        const opened = await openPage(served.browser, served.server.origin, { hold: Scripts });
        const { page } = opened;
        try {
            await titleFrameShown(page);
            const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#open-text")]);
            const lines = Array.from({ length: 60 }, (_, k) => `Строка учителя ${k + 1}`);
            await chooser.setFiles({ name: "учитель.txt", mimeType: "text/plain", buffer: Buffer.from(lines.join("\n")) });
            assert.match(await page.textContent("#loading-text"), /«учитель\.txt»/);
            opened.release();
            await page.waitForFunction(() => window.addrmodesPage?.runs === 2 && window.addrmodesPage.keyWaits > 1,
                                       null, { timeout: 20000 });
            await waitForProgram(page, 0);
            await page.keyboard.press("Space");
            await page.waitForFunction(() => window.term.buffer.active.getLine(2).translateToString().includes("Строка учителя 1"));
            assert.match(await page.textContent("#text-note"), /«учитель\.txt»/);
        } finally {
            await opened.context.close();
        }
    });
});

describe("the page as it loads", () => {
    for (const [device, options] of [["a desktop", Desktop], ["a phone", Phone]]) {
        test(`on ${device}: nothing moves from the start to the renderer that stays`, async () => {
            const opened = await openPage(served.browser, served.server.origin, {
                ...options,
                initScript: () => {
                    window.layoutShifts = [];
                    new PerformanceObserver((list) => window.layoutShifts.push(...list.getEntries().map((entry) =>
                        ({ value: entry.value, sources: entry.sources.map((source) => source.node?.id || source.node?.nodeName) }))))
                        .observe({ type: "layout-shift", buffered: true });
                },
            });
            const { page } = opened;
            try {
                await waitForProgram(page, 0);
                await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
                assert.deepEqual(await page.evaluate(() => window.layoutShifts), []);
                // On a touch screen the on-screen keys had their place from the start.
                if (options.hasTouch) assert.ok(await page.isVisible("#touch-keys"));
            } finally {
                await opened.context.close();
            }
        });
    }

    test("index.html names no script and no style sheet that would hold it up", () => {
        const html = readFileSync(path.join(WebDir, "index.html"), "utf8");
        assert.doesNotMatch(html, /<script[^>]*\ssrc=/i);
        assert.doesNotMatch(html, /<link[^>]+rel="stylesheet"/i);
        // Its own scripts: the first work, after the loading note and before the page, and the line
        // that says the page is parsed.
        const scripts = [...html.matchAll(/<script([^>]*)>/g)].map(([, attributes]) => attributes.trim());
        assert.deepEqual(scripts, ['id="early"', ""]);
        assert.ok(html.indexOf('<div id="loading"') < html.indexOf('<script id="early">'));
        assert.ok(html.indexOf('<script id="early">') < html.indexOf("<main>"));
        assert.ok(html.indexOf("addrmodesEarly.pageParsed()") > html.indexOf("</main>"));
    });
});
