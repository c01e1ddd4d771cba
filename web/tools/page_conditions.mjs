// The page beside its floor page (first_frame.mjs says what the two are) where students are: on
// slow links and slow processors, as Chromium's own throttling makes them (its network emulation
// and its CPU throttling, through the DevTools protocol), and the time a menu key takes to paint.
// Fresh loads, the page and the floor taking turns in each round, so that whatever slows the
// machine slows both.
//
// Per load of the page: when its loading note was painted (its Element Timing), when its own title
// frame was shown (its mark, after the paint), when its terminal opened on the program's first
// frame (its mark), and when the program's answer to a key pressed as soon as the title frame
// showed was there (the animation frame that first sees theory page 1 drawn); of the floor: its
// first frame (as first_frame.mjs reads it). All in milliseconds from the start of navigation.
// Per key: from the key's keydown to the end of the paint of the frame that shows the answer.
// And the tasks of 50 ms or more on the page's main thread once its first frame is painted (the
// Long Tasks API, which reports no shorter ones).
//
//   import { Conditions, compareConditions, compareKeyPaint } from "./page_conditions.mjs";
import { Ready, inRounds, median } from "./first_frame.mjs";

// Chromium's network emulation: megabits per second both ways and the latency it adds.
const link = (megabits, latency) => ({ latency, downloadThroughput: (megabits * 1e6) / 8,
                                       uploadThroughput: (megabits * 1e6) / 8 });

// The rows: a name, the server's answers (`gzip`: the files' gzip copies), the link and the
// processor (`cpu`: how many times slower).
export const Conditions = [
    { name: "local, gzip", gzip: true },
    { name: "CPU 4x slower, gzip", gzip: true, cpu: 4 },
    { name: "10 Mbps, 40 ms, uncompressed", network: link(10, 40) },
    { name: "10 Mbps, 40 ms, gzip", gzip: true, network: link(10, 40) },
    { name: "1.6 Mbps, 150 ms, uncompressed", network: link(1.6, 150) },
    { name: "1.6 Mbps, 150 ms, gzip", gzip: true, network: link(1.6, 150) },
];

// Records the main thread's long tasks from the start (an init script).
function recordLongTasks() {
    window.longTasks = [];
    new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.longTasks.push([entry.startTime, entry.duration]);
    }).observe({ type: "longtask", buffered: true });
}

// A page of its own in a fresh context, throttled as `condition` says.
async function throttledPage(browser, condition, viewport) {
    const context = await browser.newContext({ viewport });
    await context.addInitScript(recordLongTasks);
    const page = await context.newPage();
    const session = await context.newCDPSession(page);
    if (condition.network) {
        await session.send("Network.enable");
        await session.send("Network.emulateNetworkConditions", { offline: false, ...condition.network });
    }
    if (condition.cpu) await session.send("Emulation.setCPUThrottlingRate", { rate: condition.cpu });
    return { context, page, session };
}

const mark = (page, name) => page.evaluate((markName) => performance.getEntriesByName(markName)[0]?.startTime ?? null, name);

// One fresh load of the page or the floor (`kind`) at `url` under `condition`.
async function loadUnder(browser, url, kind, condition, viewport) {
    const { context, page } = await throttledPage(browser, condition, viewport);
    try {
        await page.goto(url, { waitUntil: "commit" });
        if (kind === "floor") {
            const handle = await page.waitForFunction(Ready.floor, null, { polling: "raf", timeout: 60000 });
            return { first: await handle.jsonValue() };
        }
        await page.waitForFunction(() => performance.getEntriesByName("addrmodes: title frame shown").length > 0,
                                   null, { polling: "raf", timeout: 60000 });
        await page.keyboard.press("Space");
        const answered = await page.waitForFunction(() => {
            const state = window.addrmodesPage;
            return state && state.keyWaits > 1 && state.writesPending === 0 ? performance.now() : false;
        }, null, { polling: "raf", timeout: 60000 });
        const progress = await page.evaluate(() => new Promise((resolve) => {
            new PerformanceObserver((list) => resolve(list.getEntries()[0]?.renderTime ?? null))
                .observe({ type: "element", buffered: true });
            setTimeout(() => resolve(null), 1000);
        }));
        return { answer: await answered.jsonValue(), title: await mark(page, "addrmodes: title frame shown"),
                 first: await mark(page, "addrmodes: first frame"), progress };
    } finally {
        await context.close();
    }
}

// The page and the floor under each of `conditions`, `loads` fresh loads of each after one that is
// not counted. `pages`: first_frame.mjs's comparedPages. Returns a row per condition:
// { condition, page: { answer, title, first, progress }, floor: { first } }, each a list of times.
export async function compareConditions({ browser, pages, conditions = Conditions, loads, viewport, log = () => {} }) {
    const rows = [];
    for (const condition of conditions) {
        const addresses = condition.gzip ? pages.addresses.gzip : pages.addresses.plain;
        const row = { condition, page: { answer: [], title: [], first: [], progress: [] }, floor: { first: [] } };
        await inRounds(["page", "floor"], loads, async (kind, round, counted) => {
            const result = await loadUnder(browser, addresses[kind], kind, condition, viewport);
            if (!counted) return;
            for (const [name, value] of Object.entries(result)) if (value !== null) row[kind][name].push(value);
        });
        log(`${condition.name}: page's title frame ${median(row.page.title).toFixed(0)} ms, first key answered ` +
            `${median(row.page.answer).toFixed(0)} ms; floor's first frame ${median(row.floor.first).toFixed(0)} ms`);
        rows.push(row);
    }
    return rows;
}

// Sets up the measure of the next key in the page: its time, from keydown to the end of the paint
// of the frame that shows the answer, is window.keyPainted (a promise) once the key is pressed.
function armKeyPaint(kind) {
    const state = () => (kind === "page" ? window.addrmodesPage.keyWaits : window.floorAnswered);
    const before = state();
    // The answer is all there: the program waits again with all it wrote parsed, or the floor has
    // written its answer.
    const answered = () => state() > before && (kind === "floor" || window.addrmodesPage.writesPending === 0);
    window.keyPainted = new Promise((resolve) => {
        let start = null;
        window.addEventListener("keydown", (event) => { start = event.timeStamp; }, { capture: true, once: true });
        // At the animation frame that first sees the answer (its drawing comes after this callback
        // in the same frame), then once that frame is painted.
        const poll = () => {
            if (start !== null && answered()) setTimeout(() => resolve(performance.now() - start));
            else requestAnimationFrame(poll);
        };
        requestAnimationFrame(poll);
    });
}

// A page at the menu (the page's program, or the floor's keys.html), throttled as `condition` says
// from its start; `presses` menu keys (down and up in turn), each timed. Returns { times, long }:
// the key times and the durations of the main-thread tasks of 50 ms or more after the first frame
// (through the page's work after it, the menu reached and the keys).
async function keyPaints(browser, url, kind, condition, presses, viewport) {
    const { context, page } = await throttledPage(browser, condition, viewport);
    try {
        await page.goto(url);
        let painted;
        if (kind === "page") {
            await page.waitForFunction(() => window.addrmodesPage?.settled && window.addrmodesPage.keyWaits > 0,
                                       null, { timeout: 60000 });
            for (let k = 1; k <= 4; k++) {
                await page.keyboard.press("Space");
                await page.waitForFunction((waits) => window.addrmodesPage.keyWaits > waits, k);
            }
            const renderer = await page.evaluate(() => window.addrmodesPage.renderer);
            if (renderer !== "dom") throw new Error(`the page draws with the ${renderer} renderer, not the DOM renderer`);
            painted = await mark(page, "addrmodes: first frame painted");
        } else {
            painted = await (await page.waitForFunction(() => window.floorFramePainted, null, { timeout: 60000 })).jsonValue();
        }
        const times = [];
        for (let k = 0; k < presses; k++) {
            await page.evaluate(armKeyPaint, kind);
            await page.keyboard.press(k % 2 === 0 ? "ArrowDown" : "ArrowUp");
            times.push(await page.evaluate(() => window.keyPainted));
        }
        const long = await page.evaluate((after) => window.longTasks
            .filter(([start]) => start >= after).map(([, duration]) => duration), painted);
        return { times, long };
    } finally {
        await context.close();
    }
}

// The time a menu key takes to paint in the page (with the DOM renderer, the one the page keeps
// without a GPU) beside the floor (bare xterm.js writing the program's own answer), unthrottled and
// with the processor 4x slower: `loads` fresh loads of each, `presses` keys in each. Returns a row
// per condition: { condition, page: { times, long }, floor: { times, long } } (`long`, every long
// task after a first frame, of all the loads).
export async function compareKeyPaint({ browser, pages, loads, presses = 10, viewport, log = () => {} }) {
    const rows = [];
    for (const condition of [{ name: "unthrottled" }, { name: "CPU 4x slower", cpu: 4 }]) {
        const row = { condition, page: { times: [], long: [] }, floor: { times: [], long: [] } };
        const urls = { page: pages.addresses.plain.page, floor: pages.addresses.keys };
        await inRounds(["page", "floor"], loads, async (kind, round, counted) => {
            const result = await keyPaints(browser, urls[kind], kind, condition, presses, viewport);
            if (!counted) return;
            row[kind].times.push(...result.times);
            row[kind].long.push(...result.long);
        });
        const longest = (long) => (long.length ? `${long.length}, the longest ${Math.max(...long).toFixed(0)} ms` : "none");
        log(`menu key, ${condition.name}: page ${median(row.page.times).toFixed(1)} ms, floor ` +
            `${median(row.floor.times).toFixed(1)} ms; tasks of 50 ms or more after the first frame: page ` +
            `${longest(row.page.long)}, floor ${longest(row.floor.long)}`);
        rows.push(row);
    }
    return rows;
}
