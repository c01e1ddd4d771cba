// A teacher's own theory text in the page, in headless Chromium: the converter loaded at its first
// use, with the program's own code page 866 table (the conversion itself is tested without a
// browser, in units/theory_text.test.mjs); a wm.h and a UTF-8 text opened (or dropped) in the
// page, shown on the first theory page, kept across a reload and left again for the page's own;
// the page saved with the text inside, opened from disk, served or from the one file alike.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, rm, readFile } from "node:fs/promises";
import { readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { cp866, Glyphs, shown, utf8 } from "./cp866_text.mjs";
import { expectScreen } from "./expectations.mjs";
import { openPage, pressKey, readScreen, recordTerminalInput, useServedBuild, waitForProgram,
         WebDir } from "./support.mjs";

const served = useServedBuild();
let folder;
before(async () => {
    folder = await mkdtemp(path.join(tmpdir(), "addrmodes-own-text-"));
});
after(async () => {
    if (folder) await rm(folder, { recursive: true, force: true });
});

describe("the conversion of a teacher's text", () => {
    test("uses the program's code page 866 table, as console/cp866.h has it", async () => {
        const opened = await openPage(served.browser, served.server.origin);
        try {
            await waitForProgram(opened.page, 0);
            // Loaded when first needed, not with the page.
            assert.equal(await opened.page.evaluate(() => window.addrmodesCp866), undefined);
            const table = await opened.page.evaluate(async () => {
                await window.addrmodesPage.theoryText();
                return window.addrmodesCp866;
            });
            assert.deepEqual(table, Glyphs.map((ch) => ch.codePointAt(0)));
        } finally {
            await opened.context.close();
        }
    });
});

// A theory text of 60 lines, each saying where it stands, with characters of both kinds.
const TeacherLines = Array.from({ length: 60 }, (_, k) => `Строка ${k + 1} — «свой текст» учителя`);
const AsShown = (line) => line.replace("—", "-").replace(/[«»]/g, '"');

// The lines of the theory page on the screen (rows 3 to 22, columns 2 to 79, blanks at the end
// dropped).
async function theoryLines(page) {
    const screen = await readScreen(page);
    return screen.cells.slice(2, 22).map((row) => row.slice(1, 79).map((cell) => cell.ch).join("").trimEnd());
}

async function expectTeacherText(page) {
    await recordTerminalInput(page);
    await waitForProgram(page, 0);
    await expectScreen(page, "title");
    await pressKey(page, "Space");
    assert.deepEqual(await theoryLines(page), TeacherLines.slice(0, 20).map(AsShown));
}

const Files = [
    ["a wm.h in code page 866", "wm.h", () => cp866(TeacherLines.map(AsShown).join("\r\n") + "\r\n"),
     /Свой текст «wm\.h»: как есть/],
    ["a UTF-8 text", "теория.txt", () => utf8(TeacherLines.join("\n") + "\n"),
     /Свой текст «теория\.txt»: из UTF-8, заменено символов: 180/],
];

describe("a teacher's own text in the page", () => {
    for (const [what, name, bytes, note] of Files) {
        test(`${what}, opened: shown on the first theory page, kept across a reload, and left again`, async () => {
            const opened = await openPage(served.browser, served.server.origin);
            const { page } = opened;
            try {
                await waitForProgram(page, 0);
                await page.setInputFiles("#text-file", { name, mimeType: "text/plain", buffer: Buffer.from(bytes()) });
                await page.waitForFunction(() => window.addrmodesPage.runs === 2);
                assert.match(await page.textContent("#text-note"), note);
                await expectTeacherText(page);
                await page.reload();
                await expectTeacherText(page);
                assert.match(await page.textContent("#text-note"), note);
                // Back to the text supplied with the page, which stays after a reload too.
                await page.click("#supplied-text");
                await page.waitForFunction(() => window.addrmodesPage.ownText === null && window.addrmodesPage.state === "running");
                await page.reload();
                await recordTerminalInput(page);
                await waitForProgram(page, 0);
                await pressKey(page, "Space");
                await expectScreen(page, "theory page 1");
                assert.equal(await page.isVisible("#supplied-text"), false);
                assert.deepEqual(opened.consoleErrors, []);
            } finally {
                await opened.context.close();
            }
        });
    }

    test("a file dropped on the page is opened as the text, while the program runs", async () => {
        const opened = await openPage(served.browser, served.server.origin);
        const { page } = opened;
        try {
            await recordTerminalInput(page);
            await waitForProgram(page, 0);
            await pressKey(page, "Space");
            await page.evaluate((bytes) => {
                const transfer = new DataTransfer();
                transfer.items.add(new File([Uint8Array.from(bytes)], "dropped.txt"));
                document.dispatchEvent(new DragEvent("dragover", { dataTransfer: transfer, cancelable: true }));
                document.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, cancelable: true }));
            }, [...Files[1][2]()]);
            await page.waitForFunction(() => window.addrmodesPage.runs === 2);
            await expectTeacherText(page);
            assert.match(await page.textContent("#text-note"), /«dropped\.txt»/);
        } finally {
            await opened.context.close();
        }
    });
});

// Saves the page with the teacher's text from `url`, and opens the saved file from disk.
async function saveAndOpen(url, name) {
    const opened = await openPage(served.browser, url);
    const { page } = opened;
    let saved;
    try {
        await waitForProgram(page, 0);
        await page.setInputFiles("#text-file", { name: "wm.txt", mimeType: "text/plain", buffer: Buffer.from(Files[1][2]()) });
        await page.waitForFunction(() => window.addrmodesPage.runs === 2);
        const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save-page")]);
        assert.equal(download.suggestedFilename(), "addrmodes.html");
        saved = path.join(folder, name);
        await download.saveAs(saved);
        assert.deepEqual(opened.consoleErrors, []);
    } finally {
        await opened.context.close();
    }
    return saved;
}

describe("the page saved with the teacher's text", () => {
    for (const [from, url] of [["the served folder", () => served.server.origin],
                               ["the one file opened from disk", () => pathToFileURL(path.join(WebDir, "addrmodes.html")).href]]) {
        test(`from ${from}: one self-contained file that shows the text opened from disk`, async () => {
            const saved = await saveAndOpen(url(), `saved from ${from}.html`);
            const html = await readFile(saved, "utf8");
            assert.doesNotMatch(html, /<script[^>]+src=|<link[^>]+href="(?!data:)/i);
            const embedded = JSON.parse(/window\.addrmodesEmbedded = (\{.*\});/.exec(html)[1]);
            assert.equal(shown(Buffer.from(embedded.theoryFile, "base64")).split("\r\n")[0], AsShown(TeacherLines[0]));
            const original = JSON.parse(/window\.addrmodesEmbedded = (\{.*\});/.exec(readFileSync(path.join(WebDir, "addrmodes.html"), "utf8"))[1]);
            assert.deepEqual(Object.keys(embedded.files), Object.keys(original.files));
            // In a browser that has never seen the page (nothing kept), from disk, with every
            // request refused: the teacher's text is the page's own.
            const fileUrl = pathToFileURL(saved).href;
            const opened = await openPage(served.browser, fileUrl);
            try {
                await expectTeacherText(opened.page);
                assert.equal(await opened.page.isVisible("#supplied-text"), false);
                assert.deepEqual(opened.outside, []);
                assert.deepEqual(opened.requests, [fileUrl]);
                assert.deepEqual(opened.consoleErrors, []);
            } finally {
                await opened.context.close();
            }
        });
    }
});
