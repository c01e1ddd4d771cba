// The keyboard in the page, in headless Chromium: Tab and Shift+Tab leave the terminal for the
// page's controls (the program sees neither) and the page says how to get back; Ctrl+C with text
// selected copies it and leaves the program running; with reduced motion asked for, the cursor
// stands still; a burst of megabytes typed at once is taken whole.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { expectScreen } from "./expectations.mjs";
import { decodePng } from "./png.mjs";
import { openPage, pressKey, recordTerminalInput, useServedBuild, waitForProgram } from "./support.mjs";

const served = useServedBuild();

const Phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };

describe("Tab and Shift+Tab", () => {
    // Where each lands from the terminal: the first control after it (an on-screen key where they
    // are shown, else one of the bar below) and the last one before it, of the tools above.
    const cases = [
        ["a desktop", {}, "Tab", "bar"],
        ["a desktop", {}, "Shift+Tab", "save-picture"],
        ["a touch screen", Phone, "Tab", "touch-keys"],
        ["a touch screen", Phone, "Shift+Tab", "save-picture"],
    ];
    for (const [device, options, key, reached] of cases) {
        test(`${key} from the terminal on ${device} reaches the page's ${reached}, and the program sees nothing`, async () => {
            const opened = await openPage(served.browser, served.server.origin, options);
            const { page } = opened;
            try {
                await recordTerminalInput(page);
                await waitForProgram(page, 0);
                await page.focus(".xterm-helper-textarea");
                const waits = await page.evaluate(() => window.addrmodesPage.keyWaits);
                await page.keyboard.press(key);
                const focused = await page.evaluate(() => {
                    const element = document.activeElement;
                    return element.closest("#touch-keys") ? "touch-keys" : element.closest("#bar") ? "bar" : element.id;
                });
                assert.equal(focused, reached);
                // Nothing reached the program: it still shows its title page (Tab would turn it).
                await page.waitForTimeout(200);
                assert.deepEqual(await page.evaluate(() => window.sentByTerminal), []);
                assert.equal(await page.evaluate(() => window.addrmodesPage.keyWaits), waits);
                await expectScreen(page, "title");
                // The page says how to get back to the program, over the terminal.
                assert.ok(await page.isVisible("#focus-hint"));
                await page.click(".xterm-screen");
                assert.equal(await page.isVisible("#focus-hint"), false);
                assert.equal(await pressKey(page, "Space"), " ");
                await expectScreen(page, "theory page 1");
            } finally {
                await opened.context.close();
            }
        });
    }
});

describe("Ctrl+C", () => {
    test("with text selected copies it and leaves the program running; without, it ends the program", async () => {
        const opened = await openPage(served.browser, served.server.origin);
        const { context, page } = opened;
        try {
            await context.grantPermissions(["clipboard-read", "clipboard-write"]);
            await recordTerminalInput(page);
            await waitForProgram(page, 0);
            // "НОРИС", on row 3 from column 37 (0-based: 36, 2).
            await page.evaluate(() => window.term.select(36, 2, 5));
            await page.focus(".xterm-helper-textarea");
            await page.keyboard.press("Control+c");
            await page.waitForTimeout(200);
            assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "НОРИС");
            assert.deepEqual(await page.evaluate(() => window.sentByTerminal), []);
            assert.equal(await page.evaluate(() => window.addrmodesPage.state), "running");
            await expectScreen(page, "title");
            // Without a selection Ctrl+C is the program's: it stops at once, exit code 255.
            await page.evaluate(() => window.term.clearSelection());
            assert.equal(await pressKey(page, "Ctrl+C"), "\x03");
            assert.deepEqual(await page.evaluate(() => [window.addrmodesPage.state, window.addrmodesPage.exitCode]),
                             ["ended", 255]);
        } finally {
            await opened.context.close();
        }
    });
});

describe("reduced motion", () => {
    // The cursor's cell, in two screenshots half a blink apart and more.
    async function cursorShots(page) {
        const box = await page.evaluate(() => {
            const screen = window.term.element.querySelector(".xterm-screen").getBoundingClientRect();
            const { cursorX, cursorY } = window.term.buffer.active;
            const width = screen.width / 80, height = screen.height / 25;
            return { x: screen.left + cursorX * width, y: screen.top + cursorY * height, width, height };
        });
        const shots = [];
        for (let i = 0; i < 6; i++) {
            shots.push(decodePng(await page.screenshot({ clip: box })));
            await page.waitForTimeout(150);
        }
        // Each shot as the count of its pixels in the cursor's light grey (the field is magenta).
        return shots.map((shot) => {
            let lit = 0;
            for (let y = 0; y < shot.height; y++)
                for (let x = 0; x < shot.width; x++) if (shot.pixel(x, y)[1] > 100) lit++;
            return lit;
        });
    }

    for (const [motion, blinks] of [["no-preference", true], ["reduce", false]]) {
        test(`${motion}: the cursor ${blinks ? "blinks" : "stands still"}, and so does blinking text`, async () => {
            const opened = await openPage(served.browser, served.server.origin, { reducedMotion: motion });
            const { page } = opened;
            try {
                await recordTerminalInput(page);
                await waitForProgram(page, 0);
                for (const key of ["Space", "Space", "Space", "Space", "Enter"]) await pressKey(page, key);
                await expectScreen(page, "direct addressing, entry");
                assert.equal(await page.evaluate(() => window.term.options.cursorBlink), blinks);
                const lit = await cursorShots(page);
                assert.ok(Math.max(...lit) > 0, "the cursor is drawn");
                assert.equal(new Set(lit).size > 1, blinks, `lit pixels of the cursor's cell: ${lit}`);
                const animation = await page.evaluate(() =>
                    getComputedStyle(document.querySelector("#blink-layer .blink")).animationName);
                assert.equal(animation, blinks ? "addrmodes-blink" : "none");
            } finally {
                await opened.context.close();
            }
        });
    }
});

describe("a burst of typed input", () => {
    test("8 MiB at once, and the same in 65,536 pieces, are taken whole: each leaves one page, the rest dropped", async () => {
        const opened = await openPage(served.browser, served.server.origin);
        const { page } = opened;
        // Types `pieces` pieces of `length` bytes ("a") at once and waits for the program's next wait.
        const burst = async (pieces, length) => {
            const waits = await page.evaluate(() => window.addrmodesPage.keyWaits);
            await page.evaluate(([count, size]) => {
                const piece = "a".repeat(size);
                for (let k = 0; k < count; k++) window.addrmodesPage.terminal.input(piece, true);
            }, [pieces, length]);
            await waitForProgram(page, waits);
        };
        try {
            await recordTerminalInput(page);
            await waitForProgram(page, 0);
            await burst(1, 8 * 1024 * 1024);
            await expectScreen(page, "theory page 1");
            // Nothing of the burst is left to act as a key: one key turns one page.
            await pressKey(page, "Space");
            await expectScreen(page, "theory page 2");
            await burst(65536, 128);
            await expectScreen(page, "theory page 3");
            await pressKey(page, "Space");
            await expectScreen(page, "menu");
            assert.deepEqual(opened.consoleErrors, []);
        } finally {
            await opened.context.close();
        }
    });
});
