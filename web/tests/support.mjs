// What the browser tests share: a static server for build/web on 127.0.0.1, headless Chromium
// (the one on PATH, or $CHROMIUM) driven by playwright-core with every request outside the
// server's origin refused, and readers for the page's terminal.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const SourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const WebDir = path.join(SourceDir, "build", "web");

const ContentTypes = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".ttf": "font/ttf",
    ".txt": "text/plain; charset=utf-8",
};

// Serves `root` on 127.0.0.1 at a free port; the names in `hidden` answer 404 as if absent.
export async function serveFolder(root, { hidden = [] } = {}) {
    const server = createServer(async (request, response) => {
        const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
        const relative = name === "/" ? "index.html" : name.slice(1);
        const file = path.join(root, relative);
        const inside = file.startsWith(root + path.sep);
        try {
            if (!inside || hidden.includes(relative) || !(await stat(file)).isFile())
                throw new Error("absent");
            const body = await readFile(file);
            response.writeHead(200, {
                "Content-Type": ContentTypes[path.extname(file)] ?? "application/octet-stream",
                "Cache-Control": "no-store",
            });
            response.end(body);
        } catch {
            response.writeHead(404, { "Content-Type": "text/plain" });
            response.end("not found");
        }
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const origin = `http://127.0.0.1:${server.address().port}`;
    return { origin, close: () => new Promise((resolve) => server.close(resolve)) };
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

export async function launchBrowser() {
    return chromium.launch({
        executablePath: chromiumPath(),
        headless: true,
        // Chromium's own background traffic would meet this machine's closed network.
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"],
    });
}

// Opens the page served at `origin`. Records every request outside the origin (and refuses it),
// every console error and every uncaught page error.
export async function openPage(browser, origin) {
    const context = await browser.newContext({ viewport: { width: 1100, height: 800 } });
    const outside = [];
    await context.route("**/*", (route) => {
        const url = route.request().url();
        if (new URL(url).origin === origin) return route.continue();
        outside.push(url);
        return route.abort("blockedbyclient");
    });
    const page = await context.newPage();
    const consoleErrors = [];
    page.on("console", (message) => {
        if (message.type() === "error")
            consoleErrors.push({ text: message.text(), url: message.location().url });
    });
    page.on("pageerror", (error) => consoleErrors.push({ text: String(error), url: "" }));
    await page.goto(origin + "/");
    return { context, page, outside, consoleErrors };
}
