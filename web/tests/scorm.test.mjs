// The page as an activity of a learning system, in headless Chromium: the SCORM 1.2 package of
// `make scorm` (build/addrmodes-scorm12.zip) unzipped and launched in a frame of a learning
// system's player (lms_host.html: scorm-again's run-time as window.API), as Moodle's player has
// it. Its manifest; the student's progress through the five demonstrations as the system records
// it, over two starts; the page in the frame (focus, Tab, fullscreen, size); and the package
// made in the browser with a teacher's text.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync,
         writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { unzipSync } from "fflate";
import { cp866 } from "./cp866_text.mjs";
import { Expectations, expectScreen } from "./expectations.mjs";
import { PageFiles } from "../src/page_files.js";
import { launchBrowser, openPage, pressKey, readScreen, recordTerminalInput, serveFolder, SourceDir,
         toMenu, waitForProgram, WebDir } from "./support.mjs";

const TestsDir = path.dirname(fileURLToPath(import.meta.url));
const PackageFile = path.join(SourceDir, "build", "addrmodes-scorm12.zip");
if (!existsSync(PackageFile)) throw new Error(`no ${PackageFile}: run make scorm first`);
const ScormAgain = path.join(TestsDir, "..", "node_modules", "scorm-again", "dist", "scorm12.min.js");

const Title = "Методы адресации";

let browser, scratch;
const servers = [];
before(async () => {
    browser = await launchBrowser();
    scratch = mkdtempSync(path.join(tmpdir(), "addrmodes-scorm-"));
});
after(async () => {
    await browser?.close();
    for (const server of servers) await server.close();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// A learning system serving the package `zip` (bytes): its player page, scorm-again, and the
// package unzipped into package/, as a system unpacks an uploaded package. Its origin.
async function learningSystem(zip, name) {
    const root = path.join(scratch, name);
    mkdirSync(path.join(root, "package"), { recursive: true });
    copyFileSync(path.join(TestsDir, "lms_host.html"), path.join(root, "host.html"));
    copyFileSync(ScormAgain, path.join(root, "scorm12.js"));
    for (const [file, bytes] of Object.entries(unzipSync(zip)))
        writeFileSync(path.join(root, "package", file), bytes);
    const server = await serveFolder(root);
    servers.push(server);
    return server.origin;
}

let systemOrigin;
const system = async () => (systemOrigin ??= await learningSystem(readFileSync(PackageFile), "made-by-make"));

// The player at `origin` with `options` (lms_host.html's query) and the package's page in its
// frame, once the program waits for its first key: { opened, host, frame }.
async function launch(origin, options = {}) {
    const query = new URLSearchParams(Object.entries(options).map(([key, value]) =>
        [key, typeof value === "string" ? value : JSON.stringify(value)]));
    const opened = await openPage(browser, `${origin}/host.html?${query}`);
    const host = opened.page;
    await host.waitForFunction(() => document.getElementById("player"));
    const frame = await (await host.$("#player")).contentFrame();
    await recordTerminalInput(frame);
    await waitForProgram(frame, 0);
    return { opened, host, frame };
}

const calls = (host) => host.evaluate(() => window.calls);
const setValues = (all, element) => all.filter(([name, what]) => name === "LMSSetValue" && what === element)
    .map(([, , value, answer]) => ({ value, answer }));
const lastSet = (all, element) => setValues(all, element).at(-1)?.value;

// Leaves the activity as a learning system's player does: its frame goes elsewhere.
async function leave(host) {
    await host.evaluate(() => { document.getElementById("player").src = "about:blank"; });
    await host.waitForFunction(() => window.calls.some(([name]) => name === "LMSFinish"));
}

// The keys that take demonstration `number` from the menu through one repetition and back, as
// the shared expectations play it.
const RunNames = ["direct addressing", "indirect register addressing", "indexed register addressing",
                  "relative addressing by combination", "relative-indexed addressing"];
function demonstrationKeys(number) {
    const run = Expectations.runs.find(({ name }) => name === `${RunNames[number - 1]}, one repetition`);
    return run.steps.slice(2).map((step) => step.keys);
}

// Demonstration `number` taken through one repetition in `frame`; `beforeResult()` is called
// before the last code's Enter.
async function takeThrough(frame, number, beforeResult = async () => {}) {
    const steps = demonstrationKeys(number);
    for (const [index, keys] of steps.entries()) {
        for (const [k, key] of keys.entries()) {
            if (index === steps.length - 2 && k === keys.length - 1) await beforeResult();
            await pressKey(frame, key);
        }
    }
}

// Until what `frame`'s page hands to the system after a screen is drawn has been handed.
const afterDrawing = (frame) => frame.evaluate(() => new Promise((resolve) =>
    requestAnimationFrame(() => setTimeout(() => requestAnimationFrame(() => setTimeout(resolve))))));

// Whether `frame`'s page may go fullscreen, and whether its button for it is hidden.
const fullscreenOffered = (frame) =>
    frame.evaluate(() => [document.fullscreenEnabled, document.getElementById("fullscreen").hidden]);

// The progress as the system keeps it, after demonstrations `numbers` (waited for).
async function expectProgress(host, frame, numbers) {
    const data = `done=${numbers.join(",")}`;
    await host.waitForFunction((expected) => window.API.cmi.suspend_data === expected, data);
    assert.deepEqual(await frame.evaluate(() => window.addrmodesPage.courseProgress), numbers);
}

describe("the package of make scorm", () => {
    test("has at its root a well-formed manifest: one organization, one item, the page as its SCO, every file listed", async () => {
        const files = unzipSync(readFileSync(PackageFile));
        const names = Object.keys(files);
        assert.equal(names[0], "imsmanifest.xml");
        // The page's folder as make web writes it, but for the one file, which it is made of, and the
        // installed page's files (its manifest and icons, its service worker, the compressed copies).
        const folder = readdirSync(WebDir).filter((name) => name !== "addrmodes.html" && name !== "sw.js" &&
            !/\.(?:gz|br)$/.test(name) && !PageFiles.installed.includes(name));
        assert.deepEqual(names.slice(1).sort(), folder.sort());
        // Each the folder's file, a script without its source map's line.
        for (const name of names.slice(1)) {
            const bytes = readFileSync(path.join(WebDir, name));
            const expected = name.endsWith(".js")
                ? Buffer.from(bytes.toString("utf8").replace(/\n\/\/# sourceMappingURL=\S*\s*$/, "\n")) : bytes;
            assert.ok(Buffer.from(files[name]).equals(expected), name);
        }

        const opened = await openPage(browser, `${await system()}/host.html`);
        try {
            const manifest = await opened.page.evaluate((text) => {
                const xml = new DOMParser().parseFromString(text, "application/xml");
                const error = xml.querySelector("parsererror");
                if (error) return { error: error.textContent };
                const cp = "http://www.imsproject.org/xsd/imscp_rootv1p1p2";
                const md = "http://www.imsglobal.org/xsd/imsmd_rootv1p2p1";
                const all = (ns, name) => [...xml.getElementsByTagNameNS(ns, name)];
                const text1 = (ns, name) => all(ns, name).map((element) => element.textContent);
                const [organizations] = all(cp, "organizations");
                const resources = all(cp, "resource");
                return {
                    root: [xml.documentElement.namespaceURI, xml.documentElement.localName],
                    schema: text1(cp, "schema"), version: text1(cp, "schemaversion"),
                    organizations: all(cp, "organization").map((element) => element.getAttribute("identifier")),
                    default: organizations.getAttribute("default"),
                    titles: text1(cp, "title"),
                    items: all(cp, "item").map((item) => item.getAttribute("identifierref")),
                    resources: resources.map((resource) => ({
                        identifier: resource.getAttribute("identifier"), type: resource.getAttribute("type"),
                        scormType: resource.getAttributeNS("http://www.adlnet.org/xsd/adlcp_rootv1p2", "scormtype"),
                        href: resource.getAttribute("href"),
                        files: [...resource.children].filter((child) => child.localName === "file")
                            .map((file) => file.getAttribute("href")),
                    })),
                    language: text1(md, "language"),
                    metadataTitle: all(md, "langstring")
                        .map((element) => [element.getAttribute("xml:lang"), element.textContent]),
                };
            }, Buffer.from(files["imsmanifest.xml"]).toString("utf8"));
            assert.equal(manifest.error, undefined);
            assert.deepEqual(manifest.root, ["http://www.imsproject.org/xsd/imscp_rootv1p1p2", "manifest"]);
            assert.deepEqual([manifest.schema, manifest.version], [["ADL SCORM"], ["1.2"]]);
            assert.deepEqual(manifest.organizations, [manifest.default]);
            assert.deepEqual(manifest.titles, [Title, Title]);
            assert.equal(manifest.resources.length, 1);
            const [resource] = manifest.resources;
            assert.deepEqual(manifest.items, [resource.identifier]);
            assert.deepEqual([resource.type, resource.scormType, resource.href], ["webcontent", "sco", "index.html"]);
            assert.deepEqual(resource.files.sort(), names.slice(1).sort(), "every file of the zip listed");
            assert.deepEqual(manifest.language, ["ru"]);
            assert.deepEqual(manifest.metadataTitle, [["ru", Title]]);
        } finally {
            await opened.context.close();
        }
    });
});

describe("in a learning system's player", () => {
    test("the student's progress: not attempted, incomplete, the demonstrations done kept and resumed, completed after all five", async () => {
        const origin = await system();
        const started = Date.now();
        // The first start: two demonstrations, then the student leaves.
        const first = await launch(origin);
        let kept;
        try {
            const { host, frame } = first;
            let all = await calls(host);
            assert.deepEqual(all[0], ["LMSInitialize", "", "true"]);
            assert.deepEqual(all.find(([name, what]) => name === "LMSGetValue" && what === "cmi.core.lesson_status"),
                             ["LMSGetValue", "cmi.core.lesson_status", "not attempted"]);
            assert.deepEqual(setValues(all, "cmi.core.lesson_status"), [{ value: "incomplete", answer: "true" }]);
            assert.equal(lastSet(all, "cmi.core.exit"), "suspend");
            assert.deepEqual(all.at(-1), ["LMSCommit", "", "true"]);
            assert.deepEqual(await frame.evaluate(() => window.addrmodesPage.courseProgress), []);

            await toMenu(frame);
            // A result counts, not the codes before it.
            await takeThrough(frame, 3, async () => {
                await afterDrawing(frame);
                assert.equal(await host.evaluate(() => window.API.cmi.suspend_data), "");
            });
            await expectProgress(host, frame, [3]);
            await takeThrough(frame, 1);
            await expectProgress(host, frame, [1, 3]);
            all = await calls(host);
            assert.deepEqual(setValues(all, "cmi.core.lesson_status").map(({ value }) => value), ["incomplete"]);
            // Each change committed.
            const suspendAt = all.findLastIndex(([name, what]) =>
                name === "LMSSetValue" && what === "cmi.suspend_data");
            assert.deepEqual(all[suspendAt + 1], ["LMSCommit", "", "true"]);

            await leave(host);
            all = await calls(host);
            const times = setValues(all, "cmi.core.session_time");
            assert.equal(times.length, 1);
            assert.equal(times[0].answer, "true");
            const [hours, minutes, seconds] = times[0].value.match(/^(\d{4}):([0-5]\d):([0-5]\d\.\d\d)$/)
                .slice(1).map(Number);
            const reported = hours * 3600 + minutes * 60 + seconds, elapsed = (Date.now() - started) / 1000;
            assert.ok(reported > 0 && reported <= elapsed, `${times[0].value} of ${elapsed} s`);
            assert.deepEqual(all.filter(([name]) => name === "LMSFinish"), [["LMSFinish", "", "true"]]);
            assert.equal(lastSet(all, "cmi.core.exit"), "suspend");
            assert.equal(await host.evaluate(() => window.API.cmi.core.lesson_status), "incomplete");
            kept = await host.evaluate(() => ({
                core: { lesson_status: window.API.cmi.core.lesson_status, entry: "resume" },
                suspend_data: window.API.cmi.suspend_data,
            }));
            assert.deepEqual(first.opened.consoleErrors, []);
        } finally {
            await first.opened.context.close();
        }

        // The next start, with what the system kept: the same progress, the status left as it
        // was, and complete after the three demonstrations left (one done before repeated).
        const second = await launch(origin, { data: kept });
        try {
            const { host, frame } = second;
            assert.deepEqual(await frame.evaluate(() => window.addrmodesPage.courseProgress), [1, 3]);
            let all = await calls(host);
            assert.deepEqual(setValues(all, "cmi.core.lesson_status"), []);
            assert.equal(lastSet(all, "cmi.core.exit"), "suspend");
            await toMenu(frame);
            for (const [number, done] of [[2, [1, 2, 3]], [1, [1, 2, 3]], [4, [1, 2, 3, 4]]]) {
                await takeThrough(frame, number);
                await expectProgress(host, frame, done);
            }
            assert.equal(await host.evaluate(() => window.API.cmi.core.lesson_status), "incomplete");
            await takeThrough(frame, 5);
            await expectProgress(host, frame, [1, 2, 3, 4, 5]);
            all = await calls(host);
            assert.deepEqual(setValues(all, "cmi.core.lesson_status"), [{ value: "completed", answer: "true" }]);
            assert.equal(lastSet(all, "cmi.core.exit"), "");
            assert.deepEqual(all.at(-1), ["LMSCommit", "", "true"]);
            await leave(host);
            all = await calls(host);
            assert.deepEqual(all.filter(([name]) => name === "LMSFinish"), [["LMSFinish", "", "true"]]);
            assert.equal(await host.evaluate(() => window.API.cmi.core.lesson_status), "completed");
            assert.deepEqual(second.opened.consoleErrors, []);
        } finally {
            await second.opened.context.close();
        }
    });

    test("in its frame: focused on load and on a click, Tab out of the frame and back, fullscreen only where the frame allows, the frame's size", async () => {
        const origin = await system();
        // A frame that may not go fullscreen (a frame of the player's origin may, unless it says so).
        const { opened, host, frame } = await launch(origin, { width: "700", height: "450",
                                                              allow: "fullscreen 'none'" });
        try {
            const focus = () => frame.evaluate(() => ({
                inTerminal: document.getElementById("terminal").contains(document.activeElement),
                frameFocused: window.parent.document.activeElement === window.frameElement,
            }));
            assert.deepEqual(await focus(), { inTerminal: true, frameFocused: true }, "on load");
            await host.focus("#before");
            assert.deepEqual(await focus(), { inTerminal: false, frameFocused: false });
            await host.click("#player", { position: { x: 350, y: 225 } });
            assert.deepEqual(await focus(), { inTerminal: true, frameFocused: true }, "on a click");
            // Tab goes through the page's controls and out of the frame; Shift+Tab comes back.
            let steps = 0;
            while (!(await host.evaluate(() => document.activeElement.id === "after"))) {
                assert.ok(++steps < 30, "Tab never left the frame");
                await host.keyboard.press("Tab");
            }
            await host.keyboard.press("Shift+Tab");
            assert.equal(await host.evaluate(() => document.activeElement.id), "player");
            // Fullscreen is not offered where the frame may not have it.
            assert.deepEqual(await fullscreenOffered(frame), [false, true]);
            // The terminal as the page on its own has it in a window of the frame's size.
            const size = (page) => page.evaluate(() => {
                const { width, height } = document.getElementById("terminal").getBoundingClientRect();
                return { width, height, fontSize: window.addrmodesPage.terminal.options.fontSize };
            });
            const inFrame = await size(frame);
            const alone = await openPage(browser, `${origin}/package/index.html`,
                                         { viewport: { width: 700, height: 450 } });
            try {
                await recordTerminalInput(alone.page);
                await waitForProgram(alone.page, 0);
                assert.deepEqual(inFrame, await size(alone.page));
                assert.equal(await alone.page.evaluate(() => window.addrmodesPage.courseProgress), null,
                             "no learning system: nothing of it runs");
            } finally {
                await alone.context.close();
            }
        } finally {
            await opened.context.close();
        }

        const allowed = await launch(origin);
        try {
            assert.deepEqual(await fullscreenOffered(allowed.frame), [true, false]);
        } finally {
            await allowed.opened.context.close();
        }
    });

    test("what the system refuses is logged to the console, and the program goes on", async () => {
        const { opened, host, frame } = await launch(await system(), { refuse: "LMSCommit" });
        const warnings = [];
        opened.page.on("console", (message) => {
            if (message.type() === "warning") warnings.push(message.text());
        });
        try {
            await toMenu(frame);
            await takeThrough(frame, 1);
            await expectProgress(host, frame, [1]);
            await expectScreen(frame, "menu");
            assert.ok(warnings.some((text) => /^SCORM LMSCommit\(""\) answered "false", error /.test(text)),
                      warnings.join("\n"));
            assert.deepEqual(opened.consoleErrors, []);
        } finally {
            await opened.context.close();
        }
    });
});

describe("the package saved in the browser", () => {
    // A teacher's wm.h, code page 866, 60 lines.
    const TeacherText = cp866(Array.from({ length: 60 }, (_, k) => `Строка ${k + 1} учителя\r\n`).join(""));

    // The package saved from the page at `url` with the teacher's text opened in it.
    async function savedPackage(url) {
        const opened = await openPage(browser, url);
        const { page } = opened;
        try {
            await waitForProgram(page, 0);
            await page.setInputFiles("#text-file", { name: "wm.h", mimeType: "text/plain",
                                                     buffer: Buffer.from(TeacherText) });
            await page.waitForFunction(() => window.addrmodesPage.runs === 2);
            const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save-package")]);
            assert.equal(download.suggestedFilename(), "addrmodes-scorm12.zip");
            const saved = path.join(scratch, `saved-${Date.now()}.zip`);
            await download.saveAs(saved);
            assert.deepEqual(opened.consoleErrors, []);
            return readFileSync(saved);
        } finally {
            await opened.context.close();
        }
    }

    test("from the served folder and from the one file: the package of make scorm with the teacher's text, which it shows", async () => {
        const made = unzipSync(readFileSync(PackageFile));
        const folder = await serveFolder(WebDir);
        servers.push(folder);
        const fromFolder = await savedPackage(folder.origin);
        const fromOneFile = await savedPackage(pathToFileURL(path.join(WebDir, "addrmodes.html")).href);
        for (const [from, zip] of [["the folder", fromFolder], ["the one file", fromOneFile]]) {
            const files = unzipSync(zip);
            assert.deepEqual(Object.keys(files), Object.keys(made), from);
            assert.ok(Buffer.from(files["wm.h"]).equals(Buffer.from(TeacherText)), `${from}: the teacher's text`);
            for (const name of Object.keys(made).filter((name) => name !== "wm.h"))
                assert.ok(Buffer.from(files[name]).equals(Buffer.from(made[name])), `${from}: ${name}`);
        }
        // Launched, it shows the teacher's text.
        const { opened, frame } = await launch(await learningSystem(fromOneFile, "saved"));
        try {
            await pressKey(frame, "Space");
            const [, , firstRow] = (await readScreen(frame)).cells;
            assert.equal(firstRow.slice(1, 79).map((cell) => cell.ch).join("").trimEnd(), "Строка 1 учителя");
        } finally {
            await opened.context.close();
        }
    });
});
