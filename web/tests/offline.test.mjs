// The page installed and offline (build/web, `make web`), in headless Chromium with its service
// worker, each test on a copy of the folder that it may change: after one visit the page starts and
// runs every demonstration with the network gone; a teacher's new wm.h on the server is shown at
// the next start, and offline the one fetched last; a new version of the page on the server is
// taken at the next start, and the page says so until then; Chromium finds the page installable,
// with its manifest and icons as they should be.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { cp866 } from "./cp866_text.mjs";
import { Expectations, playRun } from "./expectations.mjs";
import { launchBrowser, launchProfile, serveFolder, SourceDir, waitForProgram, WebDir } from "./support.mjs";
import { decodePng } from "./png.mjs";
import { writeServiceWorker } from "../service_worker.mjs";

let browser;
const scratch = [], servers = [];
before(async () => {
    browser = await launchBrowser();
});
after(async () => {
    await browser?.close();
    for (const server of servers) await server.close();
    for (const folder of scratch) rmSync(folder, { recursive: true, force: true });
});

// A copy of the web build, served: { folder, server }.
async function servedCopy() {
    const folder = mkdtempSync(path.join(tmpdir(), "addrmodes-offline-"));
    scratch.push(folder);
    cpSync(WebDir, folder, { recursive: true });
    const server = await serveFolder(folder);
    servers.push(server);
    return { folder, server };
}

// The page at `origin` in a new context with its service worker, once the worker has the page's
// files and has taken the page over.
async function visit(origin, context) {
    context ??= await browser.newContext({ viewport: { width: 1100, height: 800 } });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    await page.goto(`${origin}/`);
    await waitForProgram(page, 0);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 });
    return { context, page, errors };
}

// The network gone: the server too, not only the browser's link.
async function goOffline(server, context) {
    await server.close();
    await context.setOffline(true);
}

// The text of row `row` (1-based) of the page's terminal.
const rowText = (page, row) => page.evaluate((y) => window.term.buffer.active.getLine(y - 1).translateToString(), row);

// A theory file as data/wm.h, its first line `first`.
function theoryWith(first) {
    const bytes = readFileSync(path.join(SourceDir, "data", "wm.h"));
    const rest = bytes.subarray(bytes.indexOf(13));
    return Buffer.concat([Buffer.from(cp866(first)), rest]);
}

describe("after one visit", () => {
    test("with the network gone, the page starts again and runs every demonstration", async () => {
        const { server } = await servedCopy();
        const { context, page, errors } = await visit(server.origin);
        try {
            await goOffline(server, context);
            const demonstrations = Expectations.runs.filter((run) => run.theory_file && / addressing/.test(run.name));
            assert.equal(demonstrations.length, 5);
            for (const run of demonstrations) {
                await page.reload();
                await playRun(page, run);
                assert.equal(await page.evaluate(() => window.addrmodesPage.state), "running", run.name);
            }
            assert.deepEqual(errors, []);
        } finally {
            await context.close();
        }
    });

    test("a teacher's new wm.h on the server is shown at the next start, and with the network gone the one fetched last", async () => {
        const { folder, server } = await servedCopy();
        const { context, page } = await visit(server.origin);
        try {
            writeFileSync(path.join(folder, "wm.h"), theoryWith("  Новый текст учителя"));
            for (const offline of [false, true]) {
                if (offline) await goOffline(server, context);
                await page.reload();
                await waitForProgram(page, 0);
                const waits = await page.evaluate(() => window.addrmodesPage.keyWaits);
                await page.keyboard.press("Space");
                await waitForProgram(page, waits);
                assert.match(await rowText(page, 3), /^│ {2}Новый текст учителя {2}/, offline ? "offline" : "online");
            }
        } finally {
            await context.close();
        }
    });

    test("a new version on the server is taken at the next start, and the page says so until then", async () => {
        const { folder, server } = await servedCopy();
        const { context, page } = await visit(server.origin);
        try {
            assert.equal(await page.isVisible("#update-note"), false);
            const index = path.join(folder, "index.html");
            writeFileSync(index, readFileSync(index, "utf8").replace("<title>Методы адресации</title>",
                                                                     "<title>Методы адресации, версия 2</title>"));
            await writeServiceWorker(folder);
            // The next start: the version that runs, which finds the new one and installs it beside.
            await page.reload();
            await waitForProgram(page, 0);
            assert.equal(await page.title(), "Методы адресации");
            await page.waitForSelector("#update-note", { state: "visible", timeout: 20000 });
            assert.match(await page.textContent("#update-note"), /^Доступна новая версия/);
            // The start after it: the new version, alone.
            await page.reload();
            await page.waitForFunction(() => document.title === "Методы адресации, версия 2", null, { timeout: 20000 });
            await waitForProgram(page, 0);
            assert.equal(await page.isVisible("#update-note"), false);
            assert.equal((await page.evaluate(() => caches.keys())).length, 1, "the caches of older versions are removed");
        } finally {
            await context.close();
        }
    });
});

test("Chromium finds the page installable; its manifest and icons as they should be", async () => {
    const { folder, server } = await servedCopy();
    const profile = await launchProfile({ viewport: { width: 1100, height: 800 } });
    try {
        const { page } = await visit(server.origin, profile.context);
        const session = await profile.context.newCDPSession(page);
        const { installabilityErrors } = await session.send("Page.getInstallabilityErrors");
        assert.deepEqual(installabilityErrors, []);
        const { errors, data } = await session.send("Page.getAppManifest");
        assert.deepEqual(errors, []);
        const manifest = JSON.parse(data);
        assert.deepEqual([manifest.name, manifest.lang, manifest.display, manifest.start_url, manifest.theme_color,
                          manifest.background_color],
                         ["Методы адресации", "ru", "standalone", "./", "#0000aa", "#ffff55"]);
        // 192 and 512 pixels, each for any use and maskable.
        assert.deepEqual(manifest.icons.map((icon) => `${icon.sizes} ${icon.purpose}`).sort(),
                         ["192x192 any", "192x192 maskable", "512x512 any", "512x512 maskable"]);
        for (const icon of manifest.icons) {
            const picture = decodePng(readFileSync(path.join(folder, icon.src)));
            assert.equal(`${picture.width}x${picture.height}`, icon.sizes, icon.src);
            // A maskable icon is the program's blue to its edges; the other, the program's screen on
            // nothing.
            const corner = [...picture.pixel(0, 0), picture.alpha(0, 0)];
            assert.deepEqual(corner, icon.purpose === "maskable" ? [0, 0, 170, 255] : [0, 0, 0, 0], icon.src);
            const middle = picture.pixel(picture.width / 2, picture.height / 2);
            assert.ok(middle.some((channel) => channel > 0), `${icon.src} is empty in the middle`);
        }
    } finally {
        await profile.close();
    }
});
