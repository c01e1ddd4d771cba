// The on-screen keys, in headless Chromium: shown on a touch screen (and through the toggle
// elsewhere), large enough for a finger, never over the terminal, sending exactly what the
// keyboard sends for the same key, keeping the device's own keyboard closed; and a whole run of
// the program by taps alone, checked against the shared expected screens.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { Expectations, expectScreen, keyBytes } from "./expectations.mjs";
import { isShown, openPage, recordTerminalInput, useServedBuild, waitForProgram } from "./support.mjs";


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

const rectOf = (page, selector) => page.evaluate((s) => {
    const { left, top, right, bottom, width, height } = document.querySelector(s).getBoundingClientRect();
    return { left, top, right, bottom, width, height };
}, selector);
const inView = (box, viewport) => box.left >= 0 && box.top >= 0 && box.right <= viewport.width + 0.01 &&
    box.bottom <= viewport.height + 0.01;

// Phones held on their side, with the on-screen keys that touch screens show.
const Landscape = [[844, 390, 3], [667, 375, 2], [568, 320, 2]].map(([width, height, dpr]) =>
    [`${width}x${height}`, { viewport: { width, height }, deviceScaleFactor: dpr, hasTouch: true, isMobile: true }]);

describe("a phone on its side", () => {
    for (const [name, device] of Landscape) {
        test(`${name}: the terminal fills at least 85 % of the height, in view, the keys beside it`, async () => {
            const opened = await openPage(served.browser, served.server.origin, device);
            const { page } = opened;
            try {
                await waitForProgram(page, 0);
                const layout = await keysLayout(page);
                assert.ok(layout.shown);
                const { terminal, viewport } = layout;
                assert.ok(terminal.height >= 0.85 * viewport.height, `${terminal.height} of ${viewport.height}`);
                assert.ok(inView(terminal, viewport), JSON.stringify(terminal));
                for (const key of layout.keys) {
                    assert.ok(key.width >= 44 && key.height >= 44, `${key.key}: ${key.width}x${key.height}`);
                    assert.ok(!overlap(key, terminal), `${key.key} covers the terminal`);
                    assert.ok(inView(key, viewport), `${key.key} is out of view`);
                }
                // Turning back would not make it larger: no hint.
                assert.equal(await page.isVisible("#rotate-hint"), false);
                // The page's buttons are behind "≡", which stays clear of the terminal too.
                const more = await rectOf(page, "#more");
                assert.ok(inView(more, viewport) && !overlap(more, terminal) && more.width >= 44 && more.height >= 44);
                assert.equal(await isShown(page, "#fullscreen"), false);
                await page.tap("#more");
                assert.ok(await isShown(page, "#fullscreen") && await isShown(page, "#open-text"));
                await page.tap("#more");
                assert.equal(await isShown(page, "#open-text"), false);
            } finally {
                await opened.context.close();
            }
        });
    }
});

test("in fullscreen on a phone upright the terminal takes the whole width, the keys and \"≡\" under it", async () => {
    const opened = await openPage(served.browser, served.server.origin, Phone);
    const { page } = opened;
    try {
        await waitForProgram(page, 0);
        const before = (await keysLayout(page)).terminal;
        await page.tap("#fullscreen");
        await page.waitForFunction(() => document.documentElement.classList.contains("collapsed"));
        await page.waitForFunction((width) => window.term.element.getBoundingClientRect().width > width, before.width);
        const layout = await keysLayout(page);
        const { terminal, viewport } = layout;
        // The whole width, but the ring's room round it: a cell one device pixel wider would not fit.
        const dpr = await page.evaluate(() => devicePixelRatio);
        assert.ok(terminal.width + 80 / dpr > viewport.width - 10, `${terminal.width} of ${viewport.width}`);
        assert.ok(inView(terminal, viewport), JSON.stringify(terminal));
        const more = await rectOf(page, "#more");
        for (const key of [...layout.keys, { key: "≡", ...more }]) {
            assert.ok(key.top >= terminal.bottom, `${key.key} beside or over the terminal`);
            assert.ok(inView(key, viewport), `${key.key} is out of view`);
            assert.ok(key.width >= 44 && key.height >= 44, `${key.key}: ${key.width}x${key.height}`);
        }
        // "≡" shows the panels over the terminal, clear of the keys.
        await page.tap("#more");
        const bar = await rectOf(page, "#bar");
        for (const key of layout.keys) assert.ok(!overlap(key, bar), `${key.key} under the controls`);
        assert.ok(await isShown(page, "#fullscreen"));
    } finally {
        await opened.context.close();
    }
});

describe("the hint to turn the device", () => {
    // Shown only where the terminal would be larger on the device's other side.
    const cases = [
        ["a phone upright", Phone, true],
        ["a small phone upright", SmallPhone, true],
        ["a phone on its side", Landscape[0][1], false],
        ["an upright screen nearly square, its keys shown", { viewport: { width: 500, height: 560 }, hasTouch: true,
                                                                 isMobile: true }, true],
        ["the same screen with its keys hidden, which turned gives no larger terminal",
         { viewport: { width: 500, height: 560 }, hasTouch: true, isMobile: true, hideKeys: true }, false],
        ["a desktop without a touch screen, upright", { viewport: { width: 700, height: 1000 } }, false],
    ];
    for (const [name, { hideKeys, ...device }, shown] of cases) {
        test(`${shown ? "shown" : "not shown"} on ${name}`, async () => {
            const opened = await openPage(served.browser, served.server.origin, device);
            try {
                await waitForProgram(opened.page, 0);
                if (hideKeys) await opened.page.tap("#keys-toggle");
                assert.equal(await opened.page.isVisible("#rotate-hint"), shown);
            } finally {
                await opened.context.close();
            }
        });
    }
});

// Every control of the page where a finger can reach it: the buttons and the screen-reader
// switch's label, shown or behind "≡".
async function controlSizes(page) {
    return page.evaluate(() => [...document.querySelectorAll("button, label")]
        .filter((element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden")
        .map((element) => {
            const { width, height } = element.getBoundingClientRect();
            return { control: element.id || element.dataset.key || element.textContent.trim(), width, height };
        }));
}

describe("the controls on a touch screen", () => {
    for (const [name, device] of [["a phone", Phone], ["a small phone", SmallPhone], ...Landscape.slice(0, 1)]) {
        test(`on ${name}: every control at least 44x44, the device keyboard a toggle`, async () => {
            const opened = await openPage(served.browser, served.server.origin, device);
            const { page } = opened;
            try {
                await waitForProgram(page, 0);
                if (await page.isVisible("#more")) await page.tap("#more");
                const controls = await controlSizes(page);
                assert.ok(controls.length >= 18, JSON.stringify(controls));
                for (const { control, width, height } of controls)
                    assert.ok(width >= 44 && height >= 44, `${control}: ${width}x${height}`);
                // "Клавиатура" opens the device's keyboard and closes it again.
                assert.equal(await page.getAttribute("#phone-keyboard", "aria-pressed"), "false");
                await page.tap("#phone-keyboard");
                assert.equal(await page.getAttribute("#phone-keyboard", "aria-pressed"), "true");
                assert.equal((await keysLayout(page)).inputMode, null);
                await page.tap("#phone-keyboard");
                assert.equal(await page.getAttribute("#phone-keyboard", "aria-pressed"), "false");
                assert.equal((await keysLayout(page)).inputMode, "none");
                assert.equal(await page.evaluate(() => document.activeElement === window.term.textarea), true);
            } finally {
                await opened.context.close();
            }
        });
    }
});

describe("the end of the program", () => {
    for (const [name, device] of [["a desktop", {}], ["a phone", Phone], ["a phone on its side", Landscape[2][1]]]) {
        test(`on ${name}: said over the terminal with the exit code, "Запустить снова" in view, clear of the keys`, async () => {
            const opened = await openPage(served.browser, served.server.origin, device);
            const { page } = opened;
            try {
                await recordTerminalInput(page);
                await waitForProgram(page, 0);
                await page.focus(".xterm-helper-textarea");
                for (const key of ["Space", "Space", "Space", "Space", "Alt+x", "y"]) {
                    const waits = await page.evaluate(() => window.addrmodesPage.keyWaits);
                    await page.keyboard.press(key);
                    await waitForProgram(page, waits);
                }
                const layout = await keysLayout(page);
                const notice = await rectOf(page, "#end-notice");
                const restart = await rectOf(page, "#restart");
                assert.match(await page.textContent("#end-notice"), /Программа завершена, код выхода 1/);
                assert.ok(await page.isVisible("#restart"));
                const { terminal, viewport } = layout;
                assert.ok(notice.left >= terminal.left - 0.5 && notice.right <= terminal.right + 0.5 &&
                          notice.top >= terminal.top - 0.5 && notice.bottom <= terminal.bottom + 0.5,
                          `the notice ${JSON.stringify(notice)} over the terminal ${JSON.stringify(terminal)}`);
                assert.ok(inView(restart, viewport));
                for (const key of layout.shown ? layout.keys : []) assert.ok(!overlap(key, restart), key.key);
                if (device.hasTouch) assert.ok(restart.width >= 44 && restart.height >= 44);
                assert.equal(await page.evaluate(() => document.activeElement.id), "restart");
                await page.click("#restart");
                await page.waitForFunction(() => window.addrmodesPage.state === "running");
                assert.equal(await page.isVisible("#end-notice"), false);
            } finally {
                await opened.context.close();
            }
        });
    }
});
