// The on-screen keys, in headless Chromium: shown on a touch screen (and through the toggle
// elsewhere), large enough for a finger, never over the terminal, sending exactly what the
// keyboard sends for the same key, keeping the device's own keyboard closed; and a whole run of
// the program by taps alone, checked against the shared expected screens.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { Expectations, expectScreen, keyBytes } from "./expectations.mjs";
import { openPage, recordTerminalInput, useServedBuild, waitForProgram } from "./support.mjs";


const served = useServedBuild();

// The on-screen keys by the browser's names for them, and the key names of the expectations.
const KeyNames = ["0", "1", "Backspace", "Enter", "Escape", "ArrowUp", "ArrowDown", "Space", "y", "n", "Alt+X"];
const KeyOfExpectations = { Esc: "Escape", Up: "ArrowUp", Down: "ArrowDown" };
// How Playwright presses each on a keyboard (Alt+X is the lower-case key, as a user presses it).
const KeyboardKey = (name) => (name === "Alt+X" ? "Alt+x" : name);

const Phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const SmallPhone = { viewport: { width: 320, height: 568 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };

function overlap(a, b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

async function keysLayout(page) {
    return page.evaluate(() => {
        const rect = (element) => {
            const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
            return { left, top, right, bottom, width, height };
        };
        const row = document.getElementById("touch-keys");
        return {
            shown: !row.hidden && row.getBoundingClientRect().height > 0,
            terminal: rect(window.term.element),
            keys: [...row.querySelectorAll("button[data-key]")].map((button) => ({
                key: button.dataset.key, label: button.textContent.trim(), ...rect(button),
            })),
            viewport: { width: window.innerWidth, height: window.innerHeight },
            inputMode: window.term.textarea.getAttribute("inputmode"),
        };
    });
}

// Taps the on-screen key, waits for the program to take it, and returns what the terminal sent.
async function tapKey(page, name) {
    const before = await page.evaluate(() => ({
        waits: window.addrmodesPage.keyWaits, sent: window.sentByTerminal.length,
    }));
    await page.tap(`#touch-keys button[data-key="${name}"]`);
    await waitForProgram(page, before.waits);
    return page.evaluate((from) => window.sentByTerminal.slice(from).join(""), before.sent);
}

describe("the on-screen keys", () => {
    for (const [name, device] of [["a phone", Phone], ["a small phone", SmallPhone]]) {
        test(`on ${name}: shown, each at least 44x44, all in view and none over the terminal`, async () => {
            const opened = await openPage(served.browser, served.server.origin, device);
            try {
                await waitForProgram(opened.page, 0);
                const layout = await keysLayout(opened.page);
                assert.ok(layout.shown);
                assert.deepEqual(layout.keys.map((key) => key.key), KeyNames);
                for (const key of layout.keys) {
                    assert.ok(key.width >= 44 && key.height >= 44, `${key.key}: ${key.width}x${key.height}`);
                    assert.ok(key.label.length > 0, `${key.key} has a label`);
                    assert.ok(!overlap(key, layout.terminal), `${key.key} covers the terminal`);
                    assert.ok(key.left >= 0 && key.top >= 0 && key.right <= layout.viewport.width &&
                              key.bottom <= layout.viewport.height, `${key.key} is out of view`);
                }
                const { terminal, viewport } = layout;
                assert.ok(terminal.left >= 0 && terminal.top >= 0 && terminal.right <= viewport.width &&
                          terminal.bottom <= viewport.height, "the terminal is out of view");
                // Upright and narrow: the page suggests turning the device.
                assert.ok(await opened.page.isVisible("#rotate-hint"));
                // The terminal's input field brings up no keyboard of the device's own...
                assert.equal(layout.inputMode, "none");
                // ...until the user asks for it.
                await opened.page.tap("#phone-keyboard");
                assert.equal((await keysLayout(opened.page)).inputMode, null);
                assert.equal(await opened.page.evaluate(() => document.activeElement === window.term.textarea), true);
            } finally {
                await opened.context.close();
            }
        });
    }

    test("are hidden without a touch screen, and shown and hidden again by the toggle", async () => {
        const opened = await openPage(served.browser, served.server.origin);
        const { page } = opened;
        try {
            await waitForProgram(page, 0);
            assert.equal((await keysLayout(page)).shown, false);
            assert.equal((await keysLayout(page)).inputMode, null, "a real keyboard's page keeps its input field");
            assert.equal(await page.isVisible("#rotate-hint"), false);
            const before = (await keysLayout(page)).terminal;
            await page.click("#keys-toggle");
            const layout = await keysLayout(page);
            assert.ok(layout.shown);
            assert.equal(await page.getAttribute("#keys-toggle", "aria-pressed"), "true");
            for (const key of layout.keys) assert.ok(!overlap(key, layout.terminal), `${key.key} covers the terminal`);
            assert.ok(layout.terminal.bottom <= layout.viewport.height);
            assert.ok(layout.terminal.height <= before.height, "the terminal makes room for the keys");
            await page.click("#keys-toggle");
            assert.equal((await keysLayout(page)).shown, false);
        } finally {
            await opened.context.close();
        }
    });

    test("send exactly what the keyboard sends for the same key", async () => {
        const opened = await openPage(served.browser, served.server.origin, { hasTouch: true });
        const { page } = opened;
        try {
            await recordTerminalInput(page);
            await waitForProgram(page, 0);
            const sent = async (press) => {
                const from = await page.evaluate(() => window.sentByTerminal.length);
                await press();
                await page.waitForFunction((n) => window.sentByTerminal.length > n, from);
                return page.evaluate((n) => window.sentByTerminal.slice(n).join(""), from);
            };
            const compare = async (mode) => {
                for (const name of KeyNames) {
                    await page.focus(".xterm-helper-textarea");
                    const typed = await sent(() => page.keyboard.press(KeyboardKey(name)));
                    const tapped = await sent(() => page.tap(`#touch-keys button[data-key="${name}"]`));
                    assert.equal(JSON.stringify(tapped), JSON.stringify(typed), `${name}, ${mode}`);
                }
            };
            await compare("normal cursor keys");
            // A terminal in application cursor key mode sends the arrows otherwise; so do the keys.
            await page.evaluate(() => new Promise((resolve) => window.term.write("\x1b[?1h", resolve)));
            await compare("application cursor keys");
            const up = await sent(() => page.tap('#touch-keys button[data-key="ArrowUp"]'));
            assert.equal(up, "\x1bOA");
        } finally {
            await opened.context.close();
        }
    });
});

describe("a run by taps alone", () => {
    test("title, theory pages, a demonstration with a code, the menu, and out with Alt+X and y", async () => {
        const run = Expectations.runs.find((candidate) => candidate.name === "direct addressing, one repetition");
        assert.ok(run, "the expectations have a run of the direct addressing demonstration");
        const opened = await openPage(served.browser, served.server.origin, Phone);
        const { page } = opened;
        try {
            await recordTerminalInput(page);
            await waitForProgram(page, 0);
            const steps = [...run.steps, { keys: ["Alt+X"], screen: "menu asking to exit" }];
            for (const step of steps) {
                for (const key of step.keys)
                    assert.equal(await tapKey(page, KeyOfExpectations[key] ?? key), keyBytes(key),
                                 `what the on-screen key ${key} sends`);
                await expectScreen(page, step.screen);
            }
            assert.equal(await tapKey(page, "y"), "y");
            const state = await page.evaluate(() => ({
                state: window.addrmodesPage.state, exitCode: window.addrmodesPage.exitCode,
            }));
            assert.deepEqual(state, { state: "ended", exitCode: 1 });
            assert.deepEqual(opened.outside, []);
            assert.deepEqual(opened.consoleErrors, []);
        } finally {
            await opened.context.close();
        }
    });
});
