// The one-file page (build/web/addrmodes.html) opened straight from disk, in headless Chromium:
// no server anywhere, every request refused, and still the program runs from its title page
// through the theory text inside the file to the menu; what the file holds; and the same page
// made in a browser by the function that makes it.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { gunzipSync } from "node:zlib";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { fromBase85, toBase85 } from "../src/base85.js";
import { expectScreen } from "./expectations.mjs";
import { launchBrowser, openPage, pressKey, recordTerminalInput, serveFolder, waitForProgram,
         pageFont, WebDir } from "./support.mjs";

const OneFile = path.join(WebDir, "addrmodes.html");
if (!existsSync(OneFile)) throw new Error(`no ${OneFile}: run make web first`);

let browser;
before(async () => {
    browser = await launchBrowser();
});
after(async () => {
    await browser?.close();
});

test("addrmodes.html from a file:// address reaches the menu with no request leaving the file", async () => {
    const url = pathToFileURL(OneFile).href;
    const opened = await openPage(browser, url);
    const { page } = opened;
    const loaded = [];
    page.on("request", (request) => loaded.push(request.url()));
    try {
        await recordTerminalInput(page);
        await waitForProgram(page, 0);
        await expectScreen(page, "title");
        for (const [key, screen] of [["Space", "theory page 1"], ["Space", "theory page 2"],
                                     ["Space", "theory page 3"], ["Space", "menu"]]) {
            await pressKey(page, key);
            await expectScreen(page, screen);
        }
        // The tests' Chromium draws WebGL in software: the DOM renderer stays.
        assert.deepEqual(await page.evaluate(() => [window.addrmodesPage.renderer, window.addrmodesPage.rendererChoice.reason]),
                         ["dom", "software WebGL"]);
        assert.deepEqual(opened.outside, [], "requests the page made");
        assert.deepEqual(loaded.filter((address) => !address.startsWith("data:")), [],
                         "requests after the page itself");
        assert.deepEqual(opened.requests, [url], "the file is the one thing loaded");
        assert.deepEqual(opened.consoleErrors, []);
    } finally {
        await opened.context.close();
    }
});

test("addrmodes.html holds the scripts, the font, the program, wm.h and the licences, and points nowhere else", () => {
    const html = readFileSync(OneFile, "utf8");
    assert.doesNotMatch(html, /<script[^>]+src=/i);
    assert.doesNotMatch(html, /<link[^>]+href="(?!data:)/i);
    assert.doesNotMatch(html, /sourceMappingURL/);
    // The page's first work and its title frame as in the folder, told that the files are inside;
    // no manifest and no preloads (there is nothing to install, nothing to ask for).
    assert.match(html, /^<!doctype html>\n<html lang="ru" data-one-file>/);
    assert.ok(html.includes('<script id="early">') && html.includes('<div id="title-frame"'));
    assert.doesNotMatch(html, /<link[^>]+rel="(?:manifest|preload)"/);
    const embedded = JSON.parse(/window\.addrmodesEmbedded = (\{.*\});/.exec(html)[1]);
    // No script of the folder's inline but its first work: page.js and the files it loads are inside,
    // gzip-compressed, each the folder's file once opened (a script without its source map line).
    assert.doesNotMatch(html, /<script data-file=/);
    const folderFile = (name) => {
        const bytes = readFileSync(path.join(WebDir, name));
        return name.endsWith(".js") ? Buffer.from(bytes.toString("utf8").replace(/\n\/\/# sourceMappingURL=\S*\s*$/, "\n")) : bytes;
    };
    // With what a page needs to make this file again with another theory text.
    assert.deepEqual(Object.keys(embedded.files).sort(), [
        "addon-webgl.js", "addrmodes.js", "addrmodes.wasm", "cp866.js", "index.html", "one_file_page.mjs", "page.js",
        "scorm_package.js", "theory_text.js", "xterm.js"]);
    // index.html without what the file holds of it as it is (its style sheet and its first work,
    // there inline): the one file fills them in again when it reads its index.html back.
    const shared = /(<style data-file="[^"]+">\n|<script id="early">\n)[\s\S]*?(\n<\/(?:style|script)>)/g;
    const keptPage = folderFile("index.html").toString("utf8").replace(shared, "$1$2");
    assert.ok(keptPage.length < folderFile("index.html").length / 2, "index.html kept without its inline parts");
    for (const [name, packed] of Object.entries(embedded.files)) {
        const gzipped = Buffer.from(fromBase85(packed));
        assert.deepEqual([...gzipped.subarray(0, 2)], [0x1f, 0x8b], `${name} is gzip`);
        assert.deepEqual(gunzipSync(gzipped), name === "index.html" ? Buffer.from(keptPage) : folderFile(name), name);
    }
    for (const [block, opening] of folderFile("index.html").toString("utf8").matchAll(shared))
        assert.ok(html.includes(block), `${opening.trim()} inline in the file as in index.html`);
    assert.deepEqual(Buffer.from(embedded.theoryFile, "base64"), readFileSync(path.join(WebDir, "wm.h")));
    const font = pageFont().bytes.toString("base64");
    assert.ok(html.includes(`data:font/woff2;base64,${font}`), "the font inside");
    // With the licences of what it carries, each whole as the folder has it beside the page, in the
    // comment at the end.
    const comment = html.slice(html.lastIndexOf("<!--"));
    for (const name of ["xterm-LICENSE.txt", "addon-webgl-LICENSE.txt", "DejaVu-LICENSE.txt", "jschardet-LICENSE.txt"])
        assert.ok(comment.includes(`==== ${name}\n${readFileSync(path.join(WebDir, name), "utf8")}`), `the licence ${name} inside`);
    // Light enough to parse fast.
    assert.ok(statSync(OneFile).size <= 450 * 1000, `${statSync(OneFile).size} bytes`);
});

// The page with each file inside opened: the same whatever compressed it (zlib's settings differ
// between Node.js and the browser).
function withFilesOpened(html) {
    return html.replace(/window\.addrmodesEmbedded = (\{.*\});/, (_, json) => {
        const embedded = JSON.parse(json);
        for (const [name, packed] of Object.entries(embedded.files))
            embedded.files[name] = toBase85(gunzipSync(fromBase85(packed)));
        return `window.addrmodesEmbedded = ${JSON.stringify(embedded)};`;
    });
}

test("a browser makes the same one-file page with web/one_file_page.mjs, and it works from disk", async () => {
    // The folder served with the maker beside it (its one_file_page.mjs), as a page of it has it.
    const folder = mkdtempSync(path.join(tmpdir(), "addrmodes-one-file-"));
    cpSync(WebDir, folder, { recursive: true });
    const server = await serveFolder(folder);
    try {
        const maker = await openPage(browser, `${server.origin}/xterm-LICENSE.txt`);
        let html;
        try {
            html = await maker.page.evaluate(async () => {
                const { oneFilePage } = await import("/one_file_page.mjs");
                return oneFilePage(async (name) => {
                    const response = await fetch(`/${name}`);
                    return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
                });
            });
        } finally {
            await maker.context.close();
        }
        assert.equal(withFilesOpened(html), withFilesOpened(readFileSync(OneFile, "utf8")));
        const made = path.join(folder, "made.html");
        writeFileSync(made, html);
        const opened = await openPage(browser, pathToFileURL(made).href);
        try {
            await waitForProgram(opened.page, 0);
            await expectScreen(opened.page, "title");
            assert.deepEqual(opened.outside, []);
            assert.deepEqual(opened.consoleErrors, []);
        } finally {
            await opened.context.close();
        }
    } finally {
        await server.close();
        rmSync(folder, { recursive: true, force: true });
    }
});
