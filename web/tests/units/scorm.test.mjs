// The page's part of a learning system's activity (web/src/scorm.js), in Node.js alone: the API
// found over chains of fake windows, the session's time as SCORM 1.2 writes it, the progress kept
// in cmi.suspend_data, and a session's calls against a fake API, refusals included.
import { test } from "node:test";
import assert from "node:assert/strict";
import { decodeProgress, encodeProgress, findApi, sessionTime, startSession } from "../../src/scorm.js";

const fakeApi = (name) => ({ name, LMSInitialize: () => "true" });

// A chain of windows from the page's up: `levels` windows above it (the last is the top, its own
// parent), the API on the one `apiAt` levels up (or none); `opener` as the page's opener.
function windowChain(levels, apiAt, { opener = null, foreignAt = -1 } = {}) {
    const windows = [];
    for (let level = 0; level <= levels; level++) windows.push({ level });
    windows.forEach((win, level) => {
        win.parent = windows[Math.min(level + 1, levels)];
        if (level === apiAt) win.API = fakeApi(`level ${level}`);
        if (level === foreignAt)
            Object.defineProperty(win, "API", { get: () => { throw new Error("SecurityError: cross-origin"); } });
    });
    windows[0].opener = opener;
    return windows[0];
}

// `win` with `api` as the API of the window `level` levels above it.
function withApi(win, level, api) {
    let above = win;
    for (let k = 0; k < level; k++) above = above.parent;
    above.API = api;
    return win;
}

test("the API is found on the window or up to seven levels above it, then through the opener", () => {
    // [what, the page's window, the API's name expected, or null]
    const Cases = [
        ["on the page's own window", windowChain(0, 0), "level 0"],
        ["on the parent (the learning system's player around a frame)", windowChain(1, 1), "level 1"],
        ["seven levels up", windowChain(9, 7), "level 7"],
        ["eight levels up: too far", windowChain(9, 8), null],
        ["the nearest of two", withApi(windowChain(4, 3), 2, fakeApi("level 2")), "level 2"],
        ["past a window of another origin", windowChain(4, 3, { foreignAt: 1 }), "level 3"],
        ["nowhere, the page on its own", windowChain(0, -1), null],
        ["on the opener's parent, none above the page", windowChain(2, -1, { opener: windowChain(1, 1) }), "level 1"],
        ["above the page before the opener", windowChain(2, 2, { opener: windowChain(0, 0) }), "level 2"],
        ["an element of id API is not the API", withApi(windowChain(1, -1), 1, { tagName: "DIV" }), null],
    ];
    for (const [what, win, expected] of Cases) assert.equal(findApi(win)?.name ?? null, expected, what);
});

test("an opener that cannot be read is passed over", () => {
    const win = windowChain(0, -1);
    Object.defineProperty(win, "opener", { get: () => { throw new Error("SecurityError"); } });
    assert.equal(findApi(win), null);
});

test("the session's time is HHHH:MM:SS.SS, hundredths cut, at most 9999 hours", () => {
    const Cases = [
        [0, "0000:00:00.00"],
        [9, "0000:00:00.00"],
        [1234, "0000:00:01.23"],
        [59999, "0000:00:59.99"],
        [60000, "0000:01:00.00"],
        [3600000 * 25 + 61010, "0025:01:01.01"],
        [3600000 * 9999 + 3599990, "9999:59:59.99"],
        [3600000 * 20000, "9999:59:59.99"],
        [-5, "0000:00:00.00"],
    ];
    for (const [milliseconds, expected] of Cases) {
        assert.equal(sessionTime(milliseconds), expected, `${milliseconds} ms`);
        assert.match(sessionTime(milliseconds), /^\d{4}:[0-5]\d:[0-5]\d\.\d\d$/);
    }
});

test("the progress is kept as the numbers done, and read back; anything else reads as nothing done", () => {
    for (const done of [[], [1], [5, 1, 3], [1, 2, 3, 4, 5]]) {
        const data = encodeProgress(new Set(done));
        assert.ok(data.length <= 4096, "fits cmi.suspend_data");
        assert.deepEqual([...decodeProgress(data)].sort(), [...done].sort(), data);
    }
    assert.equal(encodeProgress(new Set([5, 1, 3])), "done=1,3,5");
    const Foreign = ["", "done", "done=0", "done=6", "done=1,,2", "done=1;2", " done=1", '{"done":[1]}', null, undefined];
    for (const data of Foreign)
        assert.deepEqual([...decodeProgress(data)], [], String(data));
});

// A learning system's API as a fake: its data model `data` (element -> value), every call
// recorded as [name, ...arguments], and `refuse` (name or "name element" -> the error code
// answered with "false", as the call fails).
function fakeSystem(data = {}, refuse = {}) {
    const model = { "cmi.core.lesson_status": "not attempted", "cmi.suspend_data": "", ...data };
    const calls = [];
    let lastError = "0";
    const answer = (key, result) => {
        if (refuse[key] === undefined) {
            lastError = "0";
            return result();
        }
        lastError = refuse[key];
        return key.startsWith("LMSGetValue") ? "" : "false";
    };
    const api = {
        LMSInitialize: (arg) => (calls.push(["LMSInitialize", arg]), answer("LMSInitialize", () => "true")),
        LMSGetValue: (element) => (calls.push(["LMSGetValue", element]),
                                   answer(`LMSGetValue ${element}`, () => model[element] ?? "")),
        LMSSetValue: (element, value) => (calls.push(["LMSSetValue", element, value]),
                                          answer(`LMSSetValue ${element}`, () => { model[element] = value; return "true"; })),
        LMSCommit: (arg) => (calls.push(["LMSCommit", arg]), answer("LMSCommit", () => "true")),
        LMSFinish: (arg) => (calls.push(["LMSFinish", arg]), answer("LMSFinish", () => "true")),
        LMSGetLastError: () => lastError,
        LMSGetErrorString: (code) => `message ${code}`,
    };
    return { api, model, calls };
}

// A session over `system`, its later work run when `run()` is called, its clock at `clock.now`.
function session(system) {
    const queued = [], logged = [], clock = { now: 1000 };
    const started = startSession(system.api, {
        now: () => clock.now, log: (message) => logged.push(message), later: (work) => queued.push(work),
    });
    return { session: started, logged, clock, run: () => queued.splice(0).forEach((work) => work()) };
}

const setsAndCommits = (calls) => calls.filter(([name]) => name !== "LMSGetValue");

test("a first start: incomplete and suspended; each demonstration done once, committed; all five complete it", () => {
    const system = fakeSystem();
    const { session: started, run, logged, clock } = session(system);
    assert.deepEqual(setsAndCommits(system.calls), [
        ["LMSInitialize", ""],
        ["LMSSetValue", "cmi.core.lesson_status", "incomplete"],
        ["LMSSetValue", "cmi.core.exit", "suspend"],
        ["LMSCommit", ""],
    ]);
    system.calls.length = 0;
    started.demonstrationDone(2);
    assert.deepEqual(system.calls, [], "handed over once the screen is drawn");
    started.demonstrationDone(2);
    run();
    assert.deepEqual(system.calls, [["LMSSetValue", "cmi.suspend_data", "done=2"], ["LMSCommit", ""]]);
    system.calls.length = 0;
    for (const number of [0, 6, 2.5, "3", NaN]) started.demonstrationDone(number);
    run();
    assert.deepEqual(system.calls, [], "no demonstration of that number");
    for (const number of [1, 3, 4, 5]) started.demonstrationDone(number);
    run();
    assert.deepEqual(system.calls, [
        ["LMSSetValue", "cmi.suspend_data", "done=1,2,3,4,5"],
        ["LMSSetValue", "cmi.core.lesson_status", "completed"],
        ["LMSSetValue", "cmi.core.exit", ""],
        ["LMSCommit", ""],
    ]);
    system.calls.length = 0;
    clock.now += 3723450;
    started.finish();
    started.finish();
    started.demonstrationDone(1);
    run();
    assert.deepEqual(system.calls, [["LMSSetValue", "cmi.core.session_time", "0001:02:03.45"], ["LMSFinish", ""]]);
    assert.deepEqual(logged, []);
});

test("a start after a suspended one goes on from the progress kept; one already complete stays so", () => {
    const resumed = fakeSystem({ "cmi.core.lesson_status": "incomplete", "cmi.suspend_data": "done=1,4" });
    const first = session(resumed);
    assert.deepEqual([...first.session.done].sort(), [1, 4]);
    assert.deepEqual(setsAndCommits(resumed.calls).filter(([, element]) => element === "cmi.core.lesson_status"), [],
                     "the status stays");
    for (const number of [1, 2, 3, 4]) first.session.demonstrationDone(number);
    first.run();
    assert.equal(resumed.model["cmi.core.lesson_status"], "incomplete");
    first.session.demonstrationDone(5);
    // Left before the work was run: the progress goes with the end of the session.
    first.session.finish();
    assert.equal(resumed.model["cmi.suspend_data"], "done=1,2,3,4,5");
    assert.equal(resumed.model["cmi.core.lesson_status"], "completed");
    assert.equal(resumed.model["cmi.core.exit"], "");
    assert.deepEqual(resumed.calls.at(-1), ["LMSFinish", ""]);

    for (const status of ["completed", "passed"]) {
        const done = fakeSystem({ "cmi.core.lesson_status": status, "cmi.suspend_data": "done=1,2,3,4,5" });
        session(done);
        assert.deepEqual(setsAndCommits(done.calls),
                         [["LMSInitialize", ""], ["LMSSetValue", "cmi.core.exit", ""], ["LMSCommit", ""]], status);
    }
    // All five kept, the status not: completed at once.
    const mended = fakeSystem({ "cmi.core.lesson_status": "incomplete", "cmi.suspend_data": "done=1,2,3,4,5" });
    session(mended);
    assert.equal(mended.model["cmi.core.lesson_status"], "completed");
    assert.equal(mended.model["cmi.core.exit"], "");
});

test("what the system refuses is logged with its error, and the session goes on; a refused start does nothing more", () => {
    const refusing = fakeSystem({}, { "LMSSetValue cmi.core.exit": "405", LMSCommit: "101",
                                      "LMSGetValue cmi.suspend_data": "401" });
    const { session: started, logged, run } = session(refusing);
    started.demonstrationDone(3);
    run();
    started.finish();
    assert.equal(refusing.model["cmi.suspend_data"], "done=3");
    assert.deepEqual(refusing.calls.at(-1), ["LMSFinish", ""]);
    const refused = /LMSSetValue\("cmi\.core\.exit", "suspend"\) answered "false", error 405: message 405/;
    assert.ok(logged.some((line) => refused.test(line)), logged.join("\n"));
    assert.ok(logged.some((line) => /LMSCommit\(""\) answered "false", error 101/.test(line)));
    assert.ok(logged.some((line) => /LMSGetValue\("cmi\.suspend_data"\) reported error 401/.test(line)));

    const throwing = fakeSystem();
    throwing.api.LMSCommit = () => { throw new Error("the server went away"); };
    const second = session(throwing);
    second.session.demonstrationDone(1);
    second.run();
    assert.ok(second.logged.some((line) => line.includes("LMSCommit failed: Error: the server went away")));

    const closed = fakeSystem({}, { LMSInitialize: "101" });
    const third = session(closed);
    third.session.demonstrationDone(1);
    third.run();
    third.session.finish();
    assert.deepEqual(closed.calls, [["LMSInitialize", ""]]);
    assert.equal(third.logged.length, 1);
});
