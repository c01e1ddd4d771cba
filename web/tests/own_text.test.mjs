// A teacher's own theory text in the page, in headless Chromium: the converter loaded at its first
// use, with the program's own code page 866 table (the conversion itself is tested without a
// browser, in units/theory_text.test.mjs); a wm.h and a UTF-8 text opened (or dropped) in the
// page, shown on the first theory page, kept across a reload and left again for the page's own; a
// Windows-1251 text named and read again in an encoding chosen; a binary, an empty and a huge file
// refused, the text in use left as it is; a text that cannot be kept leaving nothing older kept;
// the page saved with the text inside, opened from disk, served or from the one file alike.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, rm, readFile, truncate, writeFile } from "node:fs/promises";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";
import { makeTheoryText } from "../src/theory_text.js";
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

// The program started anew with its title, then the first theory page with `lines` (the
// teacher's, as shown, unless told).
async function expectTeacherText(page, lines = TeacherLines.slice(0, 20).map(AsShown)) {
    await recordTerminalInput(page);
    await waitForProgram(page, 0);
    await expectScreen(page, "title");
    await pressKey(page, "Space");
    assert.deepEqual(await theoryLines(page), lines);
}

const Files = [
    ["a wm.h in code page 866", "wm.h", () => cp866(TeacherLines.map(AsShown).join("\r\n") + "\r\n"),
     /^Свой текст «wm\.h»\. Кодировка: CP866 \(DOS\), заменено символов: 0 \//],
    ["a UTF-8 text", "теория.txt", () => utf8(TeacherLines.join("\n") + "\n"),
     /^Свой текст «теория\.txt»\. Кодировка: UTF-8, заменено символов: 180; концы строк LF заменены на CR LF \//],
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

// The teacher's lines as an older Windows editor saves them: Windows-1251, LF line ends.
const Windows1251 = () => execFileSync("iconv", ["-f", "UTF-8", "-t", "WINDOWS-1251"], { input: TeacherLines.join("\n") + "\n" });
const Windows1251Note = /^Свой текст «старый\.txt»\. Кодировка: Windows-1251, заменено символов: 180; концы строк LF заменены на CR LF \//;

// Opens `file` (Playwright's file, or the path of one) in the page and waits for the run it starts.
async function openText(page, file) {
    const runs = await page.evaluate(() => window.addrmodesPage.runs);
    await page.setInputFiles("#text-file", file);
    await page.waitForFunction((before) => window.addrmodesPage.runs > before, runs);
}
const noteOf = (page) => page.textContent("#text-note");

describe("a teacher's text in an older encoding, a file that is no text, a text that cannot be kept", () => {
    test("a Windows-1251 text: named, shown on the first theory page, read again in the encoding chosen, the choice kept", async () => {
        const opened = await openPage(served.browser, served.server.origin);
        const { page } = opened;
        try {
            await waitForProgram(page, 0);
            assert.equal(await page.isVisible("#text-encoding"), false);
            await openText(page, { name: "старый.txt", mimeType: "text/plain", buffer: Windows1251() });
            assert.match(await noteOf(page), Windows1251Note);
            await expectTeacherText(page);
            assert.equal(await page.inputValue("#text-encoding"), "windows-1251");
            // Read as KOI8-R, as the converter does it; kept so across a reload.
            const asKoi8 = makeTheoryText(Glyphs.map((ch) => ch.codePointAt(0))).fromFile(Windows1251(), "koi8-r");
            const koi8Lines = shown(asKoi8.bytes).split("\r\n").slice(0, 20).map((line) => line.trimEnd());
            assert.notDeepEqual(koi8Lines, TeacherLines.slice(0, 20).map(AsShown));
            const runs = await page.evaluate(() => window.addrmodesPage.runs);
            await page.selectOption("#text-encoding", "koi8-r");
            await page.waitForFunction((before) => window.addrmodesPage.runs > before, runs);
            await expectTeacherText(page, koi8Lines);
            await page.reload();
            await expectTeacherText(page, koi8Lines);
            assert.match(await noteOf(page), /^Свой текст «старый\.txt»\. Кодировка \(выбрана\): KOI8-R, /);
            assert.equal(await page.inputValue("#text-encoding"), "koi8-r");
            // Found again.
            await page.selectOption("#text-encoding", "");
            await page.waitForFunction(() => window.addrmodesPage.ownText?.encoding === "windows-1251");
            await expectTeacherText(page);
            assert.match(await noteOf(page), Windows1251Note);
            assert.deepEqual(opened.consoleErrors, []);
        } finally {
            await opened.context.close();
        }
    });

    test("on a phone the choice of encoding is a control of 44 px, and axe-core finds nothing with it shown", async () => {
        const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
        const opened = await openPage(served.browser, served.server.origin, phone);
        const { page } = opened;
        try {
            await waitForProgram(page, 0);
            await openText(page, { name: "старый.txt", mimeType: "text/plain", buffer: Windows1251() });
            const box = await page.locator("#text-encoding").boundingBox();
            assert.ok(box.width >= 44 && box.height >= 44, JSON.stringify(box));
            await page.addScriptTag({ content: readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8") });
            const { violations, passes } = await page.evaluate(() => window.axe.run(document));
            assert.ok(passes.length > 10, "axe-core checked the page");
            assert.deepEqual(violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(", ")}`), []);
        } finally {
            await opened.context.close();
        }
    });

    test("a binary, an empty and a 200 MiB file are refused with their reason; the text in use and kept stays", async () => {
        const huge = path.join(folder, "огромный.txt");
        await writeFile(huge, "");
        await truncate(huge, 200 * 1024 * 1024);
        const Refused = [
            [{ name: "текст.txt.gz", mimeType: "application/gzip", buffer: gzipSync(Windows1251()) },
             /^Текст не открыт \/ The text was not opened: в нём есть байты NUL: это двоичный файл/],
            [{ name: "пустой.txt", mimeType: "text/plain", buffer: Buffer.alloc(0) },
             /^Текст не открыт \/ The text was not opened: файл пуст \/ the file is empty$/],
            [huge, /^Текст не открыт \/ The text was not opened: файл в 200,0 МиБ больше 1 МиБ, который страница может сохранить/],
        ];
        const opened = await openPage(served.browser, served.server.origin);
        const { page } = opened;
        try {
            await waitForProgram(page, 0);
            await openText(page, { name: "старый.txt", mimeType: "text/plain", buffer: Windows1251() });
            await expectTeacherText(page);
            const inUse = await page.evaluate(() => window.addrmodesPage.runs);
            for (const [file, reason] of Refused) {
                await page.setInputFiles("#text-file", file);
                await page.waitForFunction((said) => new RegExp(said).test(document.getElementById("status").textContent),
                                           reason.source);
                assert.match(await noteOf(page), Windows1251Note);
                assert.equal(await page.evaluate(() => window.addrmodesPage.runs), inUse, "the program goes on");
                // The same run takes keys still: its next page.
                await pressKey(page, "Space");
            }
            await page.reload();
            await expectTeacherText(page);
            assert.match(await noteOf(page), Windows1251Note);
            assert.deepEqual(opened.consoleErrors, []);
        } finally {
            await opened.context.close();
        }
    });

    test("a text that cannot be kept is used, said not to be kept, and the one kept before forgotten", async () => {
        // A browser whose storage holds little: it refuses any value over 100,000 characters.
        const smallStorage = () => {
            const setItem = Storage.prototype.setItem;
            Storage.prototype.setItem = function (key, value) {
                if (String(value).length > 100000) throw new DOMException("full", "QuotaExceededError");
                return setItem.call(this, key, value);
            };
        };
        const opened = await openPage(served.browser, served.server.origin, { initScript: smallStorage });
        const { page } = opened;
        try {
            await waitForProgram(page, 0);
            await openText(page, { name: "старый.txt", mimeType: "text/plain", buffer: Windows1251() });
            assert.match(await noteOf(page), Windows1251Note);
            // 200 KB: the teacher's 60 lines, then more of them.
            const large = utf8([...TeacherLines, ...Array(5000).fill("Дальше не читается")].join("\n") + "\n");
            await openText(page, { name: "большой.txt", mimeType: "text/plain", buffer: Buffer.from(large) });
            await expectTeacherText(page);
            assert.match(await noteOf(page), /^Свой текст «большой\.txt»\. .* \(не сохранён в браузере: после перезагрузки будет текст страницы \/ not kept in the browser: after a reload, the page's own text\)$/);
            // Neither the text in use nor the older one after a reload: the page's own.
            await page.reload();
            await recordTerminalInput(page);
            await waitForProgram(page, 0);
            await pressKey(page, "Space");
            await expectScreen(page, "theory page 1");
            assert.equal(await noteOf(page), "");
            assert.equal(await page.isVisible("#supplied-text"), false);
            assert.deepEqual(opened.consoleErrors, []);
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
            const originalPage = readFileSync(path.join(WebDir, "addrmodes.html"), "utf8");
            const original = JSON.parse(/window\.addrmodesEmbedded = (\{.*\});/.exec(originalPage)[1]);
            assert.deepEqual(Object.keys(embedded.files), Object.keys(original.files));
            // The licences, which the one file reads back from its comment, whole.
            const licences = (page) => page.slice(page.lastIndexOf("<!--"));
            assert.equal(licences(html), licences(originalPage));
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
