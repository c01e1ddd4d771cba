// The page for low vision, in headless Chromium: with forced colours (a high-contrast theme, light
// or dark) the blinking text stands still and readable; the toggles look pressed or not, in
// forced colours too, not by aria-pressed alone; the terminal shows a ring while it has the
// keyboard, on the menu too, where the program hides its cursor.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { expectScreen } from "./expectations.mjs";
import { openPage, toMenu, useServedBuild } from "./support.mjs";
import { decodePng } from "./png.mjs";

const served = useServedBuild();

// "Выход Alt+X" on the menu, blinking light red on black from column 13 of row 19.
const Blinking = { column: 13, row: 19, length: 11 };

// The pixels of the cells `run` covers, as a picture a line of text long, at one moment.
async function runPixels(page, run) {
    const { box, cell } = await page.evaluate(() => {
        const { left, top } = window.term.element.querySelector(".xterm-screen").getBoundingClientRect();
        const { width, height } = window.term._core._renderService.dimensions.css.cell;
        return { box: { left, top }, cell: { width, height } };
    });
    const shot = decodePng(await page.screenshot({
        clip: { x: box.left + (run.column - 1) * cell.width, y: box.top + (run.row - 1) * cell.height,
                width: run.length * cell.width, height: cell.height },
    }));
    const pixels = [];
    for (let y = 0; y < shot.height; y++) for (let x = 0; x < shot.width; x++) pixels.push(shot.pixel(x, y).join(","));
    return pixels;
}

describe("forced colours", () => {
    for (const scheme of ["light", "dark"]) {
        test(`${scheme}: the blinking text stands, readable, over the whole blink`, async () => {
            const opened = await openPage(served.browser, served.server.origin);
            const { page } = opened;
            try {
                await page.emulateMedia({ forcedColors: "active", colorScheme: scheme });
                await toMenu(page);
                await expectScreen(page, "menu");
                // A blink lasts 0.534 s: looked at across more than one.
                const moments = [];
                for (let k = 0; k < 5; k++) {
                    moments.push(await runPixels(page, Blinking));
                    await page.waitForTimeout(150);
                }
                for (const pixels of moments) {
                    // The text's light red on the terminal's black: no box of the theme's colour over it.
                    assert.ok(pixels.some((rgb) => rgb === "255,85,85"), "the text is seen");
                    assert.deepEqual(pixels, moments[0], "the text stands still");
                }
            } finally {
                await opened.context.close();
            }
        });
    }
});

describe("the toggles", () => {
    for (const forced of ["none", "active"]) {
        test(`look pressed or not, not by their state alone (forced colours ${forced})`, async () => {
            const opened = await openPage(served.browser, served.server.origin);
            const { page } = opened;
            try {
                await page.emulateMedia({ forcedColors: forced });
                await page.waitForFunction(() => window.addrmodesPage?.settled);
                const look = () => page.evaluate(() => {
                    const button = document.getElementById("keys-toggle");
                    const style = getComputedStyle(button), mark = getComputedStyle(button, "::before");
                    return { pressed: button.getAttribute("aria-pressed"), background: style.backgroundColor,
                             colour: style.color, border: style.borderTopStyle, mark: mark.content };
                });
                const off = await look();
                await page.click("#keys-toggle");
                const on = await look();
                assert.deepEqual([off.pressed, on.pressed], ["false", "true"]);
                assert.notEqual(on.background, off.background);
                assert.notEqual(on.border, off.border);
                // A tick, seen without telling colours apart.
                assert.match(on.mark, /✓/);
                assert.ok(["none", "normal"].includes(off.mark), off.mark);
            } finally {
                await opened.context.close();
            }
        });
    }
});

test("the terminal shows a ring while it has the keyboard, on the menu too, and none when it has not", async () => {
    const opened = await openPage(served.browser, served.server.origin);
    const { page } = opened;
    try {
        await toMenu(page);
        const ring = () => page.evaluate(() => {
            const style = getComputedStyle(document.getElementById("terminal"));
            return { style: style.outlineStyle, width: parseFloat(style.outlineWidth), colour: style.outlineColor,
                     cursorHidden: window.term._core.coreService.isCursorHidden };
        });
        await page.focus(".xterm-helper-textarea");
        const focused = await ring();
        // The menu hides the program's cursor: the ring alone says where the keys go.
        assert.equal(focused.cursorHidden, true);
        assert.equal(focused.style, "solid");
        assert.ok(focused.width >= 2, JSON.stringify(focused));
        // The ring lies inside the terminal's area, all of it seen.
        const inside = await page.evaluate(() => {
            const area = document.getElementById("screen-area").getBoundingClientRect();
            const terminal = document.getElementById("terminal").getBoundingClientRect();
            const reach = 4;  // the outline's width and offset
            return terminal.left - reach >= area.left && terminal.top - reach >= area.top &&
                terminal.right + reach <= area.right && terminal.bottom + reach <= area.bottom;
        });
        assert.ok(inside, "the ring is cut by the terminal's area");
        await page.focus("#keys-toggle");
        assert.equal((await ring()).style, "none");
    } finally {
        await opened.context.close();
    }
});
