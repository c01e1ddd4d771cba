// What the browser tests share: a static server for build/web on 127.0.0.1, headless Chromium
// (the one on PATH, or $CHROMIUM) driven by playwright-core with every request outside the
// server's origin refused, and readers for the page's terminal and its title frame.
import { createServer } from "node:http";
import { existsSync, readFileSync } from "node:fs";
import { mkdir, mkdtemp, readFile, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before } from "node:test";
import { chromium } from "playwright-core";

export const SourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const WebDir = path.join(SourceDir, "build", "web");

const ContentTypes = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".ttf": "font/ttf",
    ".woff2": "font/woff2",
    ".png": "image/png",
    ".webmanifest": "application/manifest+json",
    ".txt": "text/plain; charset=utf-8",
};

// The compressed copies a server may send for a file (NAME.br, NAME.gz, as make web writes them),
// in the order it prefers them, by the Accept-Encoding that names them.
const Encodings = [["br", ".br"], ["gzip", ".gz"]];

// The page's font, as page.css holds it inside index.html (in `folder`, the web build):
// { type, bytes }.
export function pageFont(folder = WebDir) {
    const html = readFileSync(path.join(folder, "index.html"), "utf8");
    const match = /url\(["']?data:(font\/[a-z0-9]+);base64,([A-Za-z0-9+/=]+)/.exec(html);
    if (!match) throw new Error("index.html holds no font");
    return { type: match[1], bytes: Buffer.from(match[2], "base64") };
}

// Serves `root` on 127.0.0.1 at a free port; the names in `hidden` answer 404 as if absent. With
// `compressed`, a file's compressed copy beside it is sent where the browser takes it, as nginx's
// gzip_static does (`compressed` names the encodings the server sends: ["gzip"], or ["br", "gzip"]).
export async function serveFolder(root, { hidden = [], compressed = [] } = {}) {
    const server = createServer(async (request, response) => {
        const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
        const relative = name === "/" ? "index.html" : name.slice(1);
        const file = path.join(root, relative);
        const inside = file.startsWith(root + path.sep);
        try {
            if (!inside || hidden.includes(relative) || !(await stat(file)).isFile())
                throw new Error("absent");
            const accepted = (request.headers["accept-encoding"] ?? "").split(",").map((part) => part.trim().split(";")[0]);
            let body = null, encoding = null;
            for (const [coding, suffix] of Encodings) {
                if (body || !compressed.includes(coding) || !accepted.includes(coding)) continue;
                body = await readFile(file + suffix).catch(() => null);
                if (body) encoding = coding;
            }
            body ??= await readFile(file);
            response.writeHead(200, {
                "Content-Type": ContentTypes[path.extname(file)] ?? "application/octet-stream",
                "Cache-Control": "no-store",
                ...(encoding ? { "Content-Encoding": encoding, Vary: "Accept-Encoding" } : {}),
            });
            response.end(body);
        } catch {
            response.writeHead(404, { "Content-Type": "text/plain" });
            response.end("not found");
        }
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const origin = `http://127.0.0.1:${server.address().port}`;
    // Closed at once, the browser's open connections too (as a server that has gone away).
    return { origin, close: () => new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections();
    }) };
}

function chromiumPath() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
        for (const name of ["chromium", "chromium-browser"]) {
            const candidate = path.join(dir, name);
            if (existsSync(candidate)) return candidate;
        }
    }
    throw new Error("no chromium on PATH (set CHROMIUM to its full path)");
}

// Chromium's own background traffic would meet this machine's closed network.
const BrowserArgs = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync"];

// `args`: more Chromium switches (a real screen density, a window size).
export async function launchBrowser({ args = [] } = {}) {
    return chromium.launch({ executablePath: chromiumPath(), headless: true, args: [...BrowserArgs, ...args] });
}

// Chromium with a profile of its own in a scratch folder, as a user's browser is (a browser
// launched as above is one "incognito" context, in which a page cannot be installed), with
// `preferences` as the profile's where given: its one context, and close(), which also removes the
// profile.
export async function launchProfile(contextOptions = {}, preferences = null) {
    const profile = await mkdtemp(path.join(tmpdir(), "addrmodes-profile-"));
    if (preferences) {
        await mkdir(path.join(profile, "Default"));
        await writeFile(path.join(profile, "Default", "Preferences"), JSON.stringify(preferences));
    }
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: chromiumPath(), headless: true, args: BrowserArgs, ...contextOptions,
    });
    return { context, close: async () => {
        await context.close();
        await rm(profile, { recursive: true, force: true });
    } };
}

// Opens the page at `origin` in a browser of its own zoomed to `zoom` (1 for 100 %), as a user
// zooms it (the zoom the browser keeps in its profile, not a denser screen: the window's outer
// size stays, its inner size in CSS pixels is divided), in a `viewport`. Returns the opened page
// as openPage does, and close(), which closes the browser and removes its profile.
export async function openZoomed(origin, zoom, viewport) {
    // Chromium keeps a zoom as its logarithm to the base 1.2.
    const browser = await launchProfile({ viewport },
                                        { partition: { default_zoom_level: { x: Math.log(zoom) / Math.log(1.2) } } });
    const page = browser.context.pages()[0] ?? await browser.context.newPage();
    await page.goto(origin + "/");
    return { ...browser, page };
}

// Opens the page at `url` (the folder served at an origin, or a file:// address) in a new context;
// `options` are Playwright's context options (viewport, deviceScaleFactor, hasTouch, isMobile;
// the page's service worker is blocked unless `serviceWorkers: "allow"` asks for it) and
// `initScript`, a function run in the page before its own scripts. Records every request, and
// refuses (and records) every one outside the origin, or every one at all for a file:// page;
// records every console error and every uncaught page error. With `hold` (a RegExp), the requests
// whose address it matches are held back until the returned `release()` is called.
export async function openPage(browser, url, { initScript, hold, ...options } = {}) {
    const context = await browser.newContext({ viewport: { width: 1100, height: 800 }, serviceWorkers: "block",
                                               ...options });
    if (initScript) await context.addInitScript(initScript);
    let release = () => {};
    const held = new Promise((resolve) => { release = resolve; });
    const origin = new URL(url).origin;
    const fromFile = url.startsWith("file:");
    const outside = [];
    const requests = [];
    await context.route("**/*", async (route) => {
        const requested = route.request().url();
        requests.push(requested);
        if (fromFile ? requested === url : new URL(requested).origin === origin) {
            if (hold?.test(requested)) await held;
            return route.continue();
        }
        outside.push(requested);
        return route.abort("blockedbyclient");
    });
    const page = await context.newPage();
    const consoleErrors = [];
    page.on("console", (message) => {
        if (message.type() === "error")
            consoleErrors.push({ text: message.text(), url: message.location().url });
    });
    page.on("pageerror", (error) => consoleErrors.push({ text: String(error), url: "" }));
    // An origin as its folder's address; any other address as it is.
    await page.goto(fromFile || new URL(url).pathname !== "/" ? url : url.replace(/\/?$/, "/"),
                    { waitUntil: hold ? "commit" : "load" });
    return { context, page, requests, outside, consoleErrors, release };
}

// Makes WebGL unavailable in the pages of a context (an `initScript`), as in a browser without it.
export function withoutWebgl() {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
        return /webgl/i.test(type) ? null : getContext.call(this, type, ...rest);
    };
    if (typeof OffscreenCanvas !== "undefined") {
        const offscreen = OffscreenCanvas.prototype.getContext;
        OffscreenCanvas.prototype.getContext = function (type, ...rest) {
            return /webgl/i.test(type) ? null : offscreen.call(this, type, ...rest);
        };
    }
}

// Makes the page draw its terminal with the WebGL renderer whatever it would choose (an
// `initScript`): the renderer chosen by hand, as the browser keeps it. The tests' Chromium has no
// GPU, where the page itself keeps the DOM renderer.
export function withWebgl() {
    localStorage.setItem("addrmodes.renderer", "webgl");
}

// ---- The page's terminal --------------------------------------------------------------------

// The PC colour of an ANSI palette index (PC blue is ANSI 4, and so on; bit 3 is "bright").
const AnsiToPc = [0, 4, 2, 6, 1, 5, 3, 7];

// Every cell of the page's terminal as { ch, fg, bg, blink } with PC colour numbers (the
// terminal's default foreground reads as 7, its default background as 0, a colour outside the
// sixteen as -1), and the cursor, 1-based.
export async function readScreen(page) {
    const raw = await page.evaluate(() => {
        const terminal = window.addrmodesPage.terminal;
        const buffer = terminal.buffer.active;
        const cells = [];
        for (let y = 0; y < terminal.rows; y++) {
            const line = buffer.getLine(buffer.viewportY + y);
            const row = [];
            for (let x = 0; x < terminal.cols; x++) {
                const cell = line.getCell(x);
                row.push({
                    ch: cell.getChars() || " ",
                    fg: cell.isFgDefault() ? "default" : cell.isFgPalette() ? cell.getFgColor() : "other",
                    bg: cell.isBgDefault() ? "default" : cell.isBgPalette() ? cell.getBgColor() : "other",
                    blink: cell.isBlink() !== 0,
                });
            }
            cells.push(row);
        }
        // Whether the cursor is shown is no part of xterm.js's public interface.
        const hidden = terminal._core.coreService.isCursorHidden;
        if (typeof hidden !== "boolean") throw new Error("xterm.js no longer tells the cursor state");
        return { cells, cursor: { visible: !hidden, column: buffer.cursorX + 1, row: buffer.cursorY + 1 },
                 size: { columns: terminal.cols, rows: terminal.rows } };
    });
    const colour = (value, fallback) =>
        value === "default" ? fallback : typeof value === "number" && value < 16
            ? AnsiToPc[value & 7] | (value & 8) : -1;
    for (const row of raw.cells)
        for (const cell of row) {
            cell.fg = colour(cell.fg, 7);
            cell.bg = colour(cell.bg, 0);
        }
    return raw;
}

// The page's own title frame (#title-frame, drawn before any script), read as readScreen reads the
// terminal: each cell from the runs of its row, its colours from their classes (t<n>, u<n>: the
// xterm.js palette's index of the foreground and background); it draws no cursor.
export async function readTitleFrame(page) {
    const rows = await page.evaluate(() => [...document.querySelectorAll("#title-frame > div")].map((row) =>
        [...row.children].flatMap((run) => {
            const colour = (prefix) => {
                const name = [...run.classList].find((one) => one.startsWith(prefix));
                return name === undefined ? "default" : Number(name.slice(1));
            };
            return [...run.textContent].map((ch) => ({ ch, fg: colour("t"), bg: colour("u") }));
        })));
    const colour = (value, fallback) => (value === "default" ? fallback : AnsiToPc[value & 7] | (value & 8));
    return {
        cells: rows.map((row) => row.map((cell) => ({ ch: cell.ch, fg: colour(cell.fg, 7), bg: colour(cell.bg, 0),
                                                       blink: false }))),
        cursor: { visible: false },
        size: { columns: Math.max(...rows.map((row) => row.length)), rows: rows.length },
    };
}

// The key each name of the expectations file stands for, as Playwright presses it.
const PlaywrightKeys = {
    Enter: "Enter", Esc: "Escape", Space: "Space", Up: "ArrowUp", Down: "ArrowDown",
    Backspace: "Backspace", "Alt+X": "Alt+x", "Ctrl+C": "Control+c",
};

// Starts recording what the page's terminal sends for keystrokes (its onData).
export async function recordTerminalInput(page) {
    await page.waitForFunction(() => window.addrmodesPage?.terminal);
    await page.evaluate(() => {
        window.sentByTerminal = [];
        window.addrmodesPage.terminal.onData((data) => window.sentByTerminal.push(data));
    });
}

// Waits until the program waits for a key once more than `waits` times, or has ended, the
// terminal has taken in all it was sent, and its renderer is the one that stays (the WebGL
// renderer comes in after the first frame).
export async function waitForProgram(page, waits) {
    await page.waitForFunction(
        (before) => {
            const state = window.addrmodesPage;
            return state !== undefined && (state.keyWaits > before || state.state === "ended") &&
                state.writesPending === 0 && state.settled;
        },
        waits, { timeout: 20000 });
}

// Presses the key the way a user does, waits for the program to take it, and returns what the
// page's terminal sent for it. `page`: the page, or the frame the page is in (the key goes to
// where the keyboard's focus is).
export async function pressKey(page, name) {
    const before = await page.evaluate(() => ({
        waits: window.addrmodesPage.keyWaits, sent: window.sentByTerminal.length,
    }));
    const keyboard = page.keyboard ?? page.page().keyboard;
    if (PlaywrightKeys[name]) await keyboard.press(PlaywrightKeys[name]);
    else await keyboard.type(name);
    await waitForProgram(page, before.waits);
    return page.evaluate((from) => window.sentByTerminal.slice(from).join(""), before.sent);
}

// From the page's start to the menu: the title page and the three theory pages passed with Space,
// the keys the terminal sends recorded from the start.
export async function toMenu(page) {
    await recordTerminalInput(page);
    await waitForProgram(page, 0);
    for (const key of ["Space", "Space", "Space", "Space"]) await pressKey(page, key);
}

// For a test file run against the folder build: fails at once where there is none, and has one
// browser and one server for all of the file's tests, opened before them and closed after them.
// The returned object holds `browser` and `server` once the tests run.
export function useServedBuild() {
    if (!existsSync(path.join(WebDir, "addrmodes.wasm")))
        throw new Error(`no web build in ${WebDir}: run make web first`);
    const served = {};
    before(async () => {
        served.browser = await launchBrowser();
        served.server = await serveFolder(WebDir);
    });
    after(async () => {
        await served.browser?.close();
        await served.server?.close();
    });
    return served;
}

// Whether the element `selector` is shown to the eye: it has a box, and the point in the middle of
// it is its own (a part hidden behind "≡" is still in the page for assistive technology, clipped
// to nothing).
export function isShown(page, selector) {
    return page.evaluate((s) => {
        const element = document.querySelector(s);
        if (!element) return false;
        const { left, top, width, height } = element.getBoundingClientRect();
        if (width < 2 || height < 2) return false;
        const hit = document.elementFromPoint(left + width / 2, top + height / 2);
        return hit !== null && element.contains(hit);
    }, selector);
}
