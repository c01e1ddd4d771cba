// The page's screen-reader mode, in headless Chromium: with it on, the browser's accessibility
// tree holds the rows of the screen (the menu's captions among them) and the keys work as before;
// with it off, the drawn terminal gives a screen reader nothing to read.
import { test } from "node:test";
import assert from "node:assert/strict";
import { expectScreen } from "./expectations.mjs";
import { openPage, pressKey, toMenu, useServedBuild } from "./support.mjs";

const MenuCaptions = ["Прямая адресация", "Косвенная регистровая адресация",
                      "Индексная регистровая адресация", "Относительная адресация по методу совмещения",
                      "Относительно - индексная адресация"];

const served = useServedBuild();

// Every name and value in the page's accessibility tree, as the browser gives it to assistive
// technology.
async function accessibleTexts(opened) {
    const session = await opened.context.newCDPSession(opened.page);
    try {
        const { nodes } = await session.send("Accessibility.getFullAXTree");
        return nodes.filter((node) => !node.ignored)
            .flatMap((node) => [node.name?.value, node.value?.value])
            .filter((text) => typeof text === "string" && text.length > 0);
    } finally {
        await session.detach();
    }
}

const holdsCaption = (texts, caption) => texts.some((text) => text.includes(caption));

test("with the screen-reader mode on, the accessibility tree holds the menu's captions", async () => {
    const opened = await openPage(served.browser, served.server.origin);
    const { page } = opened;
    try {
        await page.waitForFunction(() => window.term);
        await page.check("#screen-reader");
        assert.equal(await page.evaluate(() => window.term.options.screenReaderMode), true);
        await toMenu(page);
        // xterm.js fills its accessibility tree a little after the rows are drawn: wait for all of them.
        await page.waitForFunction((captions) => {
            const tree = document.querySelector(".xterm-accessibility-tree")?.textContent ?? "";
            return captions.every((caption) => tree.includes(caption));
        }, MenuCaptions);
        const texts = await accessibleTexts(opened);
        for (const caption of MenuCaptions)
            assert.ok(holdsCaption(texts, caption), `"${caption}" in the accessibility tree`);
        // The keys work as before: Down and Enter open the second demonstration.
        await page.focus(".xterm-helper-textarea");
        await pressKey(page, "Down");
        await pressKey(page, "Enter");
        await expectScreen(page, "indirect register addressing, entry");
        assert.deepEqual(opened.consoleErrors, []);
    } finally {
        await opened.context.close();
    }
});

test("with the screen-reader mode off, as the page starts, the tree holds no row of the screen", async () => {
    const opened = await openPage(served.browser, served.server.origin);
    const { page } = opened;
    try {
        assert.equal(await page.isChecked("#screen-reader"), false);
        await toMenu(page);
        const texts = await accessibleTexts(opened);
        for (const caption of MenuCaptions) assert.ok(!holdsCaption(texts, caption), caption);
        // The control is there to be found: it has an accessible name.
        assert.ok(texts.some((text) => text.includes("Для диктора")), texts.join(" | "));
    } finally {
        await opened.context.close();
    }
});
