// Where the time to the first frame goes, the page's beside the floor's (first_frame.mjs says what
// the two are): a Chromium performance trace of fresh loads of each, served and from disk, summed
// up per kind of work on the page's main thread (script evaluation per file, compilation,
// function calls, style and layout, paint, HTML parsing), the idle time in between, and when each
// request of the served page started and ended. Not a test:
//
//   node web/tools/trace_first_frame.mjs [web folder [native program [loads]]]
//
// The defaults as load_time.mjs's, 5 loads of each. The figures are medians over the loads; the
// trace itself slows the page a little, so the times are a little longer than load_time.mjs's.
// Marks the page sets with performance.mark() are listed too, at their medians.
import path from "node:path";
import { WebDir, SourceDir, launchBrowser } from "../tests/support.mjs";
import { Ready, comparedPages, inRounds, median as medianOf } from "./first_frame.mjs";

const folder = path.resolve(process.argv[2] ?? WebDir);
const program = path.resolve(process.argv[3] ?? path.join(SourceDir, "build", "addrmodes"));
const loads = Number(process.argv[4] ?? 5);

const Categories = ["devtools.timeline", "disabled-by-default-devtools.timeline", "blink.user_timing",
                    "loading", "v8", "v8.execute", "blink", "disabled-by-default-v8.cpu_profiler"];

// The page's main thread: the renderer main thread that started the navigation.
function mainThread(events) {
    const names = events.filter((e) => e.ph === "M" && e.name === "thread_name" && e.args.name === "CrRendererMain");
    const start = events.find((e) => e.name === "navigationStart" && e.args?.data?.isLoadingMainFrame &&
                              /^(http|file)/.test(e.args.data.documentLoaderURL ?? ""));
    if (start) return { pid: start.pid, tid: start.tid, start: start.ts };
    const thread = names[0];
    return { pid: thread.pid, tid: thread.tid, start: null };
}

const shortUrl = (url) => (url ? decodeURIComponent(url.split("/").pop().split("#")[0]) || "index.html" : "");

// The kind of work an event stands for, or null where it is part of its parent's: script time is
// counted under the file whose code runs (evaluated, or called from the browser), the browser's
// own work under what it does.
function kind(event) {
    const data = event.args?.data ?? event.args?.beginData ?? {};
    const name = event.name;
    if (name === "EvaluateScript") return `script ${shortUrl(data.url) || "(inline)"}`;
    if (name === "FunctionCall") return `script ${shortUrl(data.url) || "(inline)"}`;
    if (name === "v8.compile" || name === "v8.compileModule" || name === "V8.CompileLazy" || name === "V8.CompileCode")
        return "compile JavaScript";
    if (name.startsWith("v8.wasm")) return "compile WebAssembly";
    if (name === "RunMicrotasks") return "script (promise continuations)";
    if (name === "MinorGC" || name === "MajorGC" || name.startsWith("V8.GC")) return "garbage collection";
    if (name === "UpdateLayoutTree" || name === "RecalculateStyles") return "style";
    if (name === "Layout") return "layout";
    if (["Paint", "PrePaint", "Layerize", "Commit", "UpdateLayer", "PaintImage", "RasterTask"].includes(name)) return "paint";
    if (name === "ParseHTML") return "parse HTML";
    if (name === "ParseAuthorStyleSheet" || name === "CSSParserImpl::parseStyleSheet") return "parse CSS";
    if (name === "DecodeFont" || name.startsWith("FontCache")) return "fonts";
    if (name === "DocumentLoader::CommitNavigation" || name === "LocalWindowProxy::Initialize" ||
        name === "DocumentLoader::CreateParserPostCommit" || name === "Frame::Detach") return "navigation";
    return null;
}

// The JavaScript samples of the main thread's CPU profile up to the first frame: Map("function
// file:line" → ms) and Map(file → ms) of self time. Code in the script evaluated inline or from
// a string (the one file's) has no file: it counts as "(inline)".
function jsProfile(events, pid, tid, origin, end) {
    const nodes = new Map(), byFunction = new Map(), byFile = new Map();
    let time = null;
    const chunks = events.filter((e) => e.pid === pid && (e.name === "Profile" || e.name === "ProfileChunk"))
        .sort((a, b) => a.ts - b.ts);
    const profiles = new Set(chunks.filter((e) => e.name === "Profile" && e.tid === tid).map((e) => e.id));
    for (const e of chunks) {
        if (!profiles.has(e.id)) continue;
        if (e.name === "Profile") { time = e.args.data.startTime; continue; }
        const profile = e.args.data.cpuProfile ?? {};
        for (const node of profile.nodes ?? []) nodes.set(node.id, node);
        const deltas = e.args.data.timeDeltas ?? [];
        (profile.samples ?? []).forEach((id, k) => {
            time += deltas[k] ?? 0;
            const next = deltas[k + 1] ?? 0;
            if (time < origin || time > end) return;
            const frame = nodes.get(id)?.callFrame ?? {};
            const file = frame.url ? shortUrl(frame.url) : frame.functionName?.startsWith("(") ? frame.functionName : "(inline)";
            const name = `${frame.functionName || "(anonymous)"} ${file}:${(frame.lineNumber ?? 0) + 1}`;
            byFunction.set(name, (byFunction.get(name) ?? 0) + next / 1000);
            byFile.set(file, (byFile.get(file) ?? 0) + next / 1000);
        });
    }
    return { byFunction, byFile };
}

// One trace: { total, kinds: Map(kind → ms of main-thread time), busy, marks, requests }.
function analyse(trace, frameMs) {
    const events = trace.traceEvents;
    const { pid, tid, start } = mainThread(events);
    const origin = start;
    const end = origin + frameMs * 1000;
    const complete = events.filter((e) => e.pid === pid && e.tid === tid && e.ph === "X" && e.dur !== undefined &&
                                          e.ts < end && e.ts + e.dur > origin)
        .map((e) => ({ ...e, ts: Math.max(e.ts, origin), dur: Math.min(e.ts + e.dur, end) - Math.max(e.ts, origin) }))
        .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    // Nested by time: an event's own time is what no event inside it covers; it counts under its
    // kind, or its nearest enclosing event's that has one.
    const kinds = new Map();
    const add = (key, us) => kinds.set(key, (kinds.get(key) ?? 0) + us / 1000);
    const stack = [];
    let busy = 0;
    const close = (node) => add(node.kind, Math.max(node.e.dur - node.inner, 0));
    for (const e of complete) {
        while (stack.length && stack[stack.length - 1].e.ts + stack[stack.length - 1].e.dur <= e.ts) close(stack.pop());
        const parent = stack[stack.length - 1];
        if (parent && e.ts + e.dur > parent.e.ts + parent.e.dur) continue;  // not nested: left to its parent
        if (parent) parent.inner += e.dur;
        else busy += e.dur;
        stack.push({ e, inner: 0, kind: kind(e) ?? parent?.kind ?? "other (the browser's own)" });
    }
    while (stack.length) close(stack.pop());
    const js = jsProfile(events, pid, tid, origin, end);
    const marks = events.filter((e) => e.pid === pid && (e.cat ?? "").includes("blink.user_timing") &&
                                e.ph !== "M" && e.name !== "navigationStart" && e.ts >= origin)
        .map((e) => ({ name: e.name, ms: (e.ts - origin) / 1000 }));
    const requests = new Map();
    for (const e of events.filter((x) => x.pid === pid && x.name?.startsWith("Resource"))) {
        const data = e.args?.data ?? {};
        const id = data.requestId;
        if (!id) continue;
        const r = requests.get(id) ?? { url: "" };
        if (e.name === "ResourceSendRequest") { r.url = shortUrl(data.url); r.sent = (e.ts - origin) / 1000; }
        if (e.name === "ResourceReceiveResponse") r.response = (e.ts - origin) / 1000;
        if (e.name === "ResourceFinish") r.finished = (e.ts - origin) / 1000;
        requests.set(id, r);
    }
    return { total: frameMs, kinds, js, busy: busy / 1000, marks, requests: [...requests.values()] };
}

// The median of the values there are (a load may lack a mark or a request).
const median = (values) => {
    const present = values.filter((v) => v !== undefined);
    return present.length ? medianOf(present) : NaN;
};

async function traced(browser, url, kind) {
    const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    try {
        const page = await context.newPage();
        await browser.startTracing(page, { categories: Categories });
        await page.goto(url, { waitUntil: "commit" });
        const handle = await page.waitForFunction(Ready[kind], null, { polling: "raf", timeout: 30000 });
        const ms = await handle.jsonValue();
        await page.waitForTimeout(50);
        const trace = JSON.parse((await browser.stopTracing()).toString());
        return analyse(trace, ms);
    } finally {
        await context.close();
    }
}

const browser = await launchBrowser();
let pages = null;
try {
    pages = await comparedPages({ webFolder: folder, program, browser });
    const name = (variant) => `${variant.form} ${variant.kind}`;
    const results = new Map(pages.variants.map((v) => [name(v), []]));
    await inRounds(pages.variants, loads, async (variant, round, counted) => {
        const result = await traced(browser, variant.url, variant.kind);
        if (counted) results.get(name(variant)).push(result);
    });
    for (const [name, runs] of results) {
        console.log(`\n== ${name}: first frame ${median(runs.map((r) => r.total)).toFixed(1)} ms, main thread busy ` +
                    `${median(runs.map((r) => r.busy)).toFixed(1)} ms (medians of ${runs.length})`);
        const keys = new Set(runs.flatMap((r) => [...r.kinds.keys()]));
        const rows = [...keys].map((key) => ({ key, ms: median(runs.map((r) => r.kinds.get(key) ?? 0)) }))
            .filter((row) => row.ms >= 0.3).sort((a, b) => b.ms - a.ms);
        for (const row of rows) console.log(`  ${row.ms.toFixed(1).padStart(7)} ms  ${row.key}`);
        console.log(`  ${median(runs.map((r) => r.total - r.busy)).toFixed(1).padStart(7)} ms  idle (waiting)`);
        for (const [title, key, count] of [["JavaScript self time by file", "byFile", 12], ["by function", "byFunction", 25]]) {
            const names = new Set(runs.flatMap((r) => [...r.js[key].keys()]));
            const top = [...names].map((n) => [n, median(runs.map((r) => r.js[key].get(n) ?? 0))])
                .filter(([, ms]) => ms >= 0.2).sort((a, b) => b[1] - a[1]).slice(0, count);
            console.log(`  ${title}: ` + top.map(([n, ms]) => `${n} ${ms.toFixed(1)}`).join(", "));
        }
        const markNames = new Set(runs.flatMap((r) => r.marks.map((m) => m.name)));
        for (const mark of markNames)
            console.log(`  mark ${mark}: ${median(runs.map((r) => r.marks.find((m) => m.name === mark)?.ms)).toFixed(1)} ms`);
        const urls = new Set(runs.flatMap((r) => r.requests.map((q) => q.url)));
        for (const url of urls) {
            const of = (key) => median(runs.map((r) => r.requests.find((q) => q.url === url)?.[key])).toFixed(1);
            console.log(`  request ${url}: sent ${of("sent")}, response ${of("response")}, finished ${of("finished")} ms`);
        }
    }
} finally {
    if (pages) await pages.close();
    await browser.close();
}
