// The page as an activity of a learning system (SCORM 1.2): where the page runs inside the
// system's player (the package of `make scorm`, or one a teacher saved from the page), it finds
// the system's API and tells it the student's progress: "incomplete" from the first start,
// which of the five demonstrations the student has taken through a whole repetition (kept in
// cmi.suspend_data, so that the next start goes on from there), "completed" once all five are,
// and the session's time when the page is left. Where no API is found (the page on its own, the
// one file) nothing of this runs. What the system answers "false" to, or reports an error for,
// is logged to the console; the program goes on as before.

export const Demonstrations = 5;
// How far up the chain of parent windows the API is looked for, as learning systems expect.
const MaxLevels = 7;

// The API a window offers, or null: the object `API` with the system's functions (a page's
// element of id "API" is a window property too). A window of another origin cannot be read.
function apiOf(win) {
    try {
        const api = win.API;
        return api && typeof api.LMSInitialize === "function" ? api : null;
    } catch {
        return null;
    }
}

function parentOf(win) {
    try {
        const parent = win.parent;
        return parent && parent !== win ? parent : null;
    } catch {
        return null;
    }
}

// The learning system's API, found the standard way: on `win` or the windows above it, at most
// seven levels up, then on the window that opened it and those above that; null where none has
// one.
export function findApi(win) {
    const search = (start) => {
        let current = start;
        for (let level = 0; current && level <= MaxLevels; level++) {
            const api = apiOf(current);
            if (api) return api;
            current = parentOf(current);
        }
        return null;
    };
    let opener = null;
    try {
        opener = win.opener;
    } catch {
        // An opener of another origin is no way to the API either.
    }
    return search(win) ?? (opener ? search(opener) : null);
}

// A session's length as a SCORM 1.2 time span, HHHH:MM:SS.SS (hours up to 9999, the most the
// format holds), from `milliseconds`.
export function sessionTime(milliseconds) {
    const hundredths = Math.min(Math.max(Math.floor(milliseconds / 10), 0), 9999 * 360000 + 359999);
    const pad = (value, width) => String(value).padStart(width, "0");
    const seconds = Math.floor(hundredths / 100);
    return `${pad(Math.floor(seconds / 3600), 4)}:${pad(Math.floor(seconds / 60) % 60, 2)}:` +
           `${pad(seconds % 60, 2)}.${pad(hundredths % 100, 2)}`;
}

// What cmi.suspend_data keeps: the demonstrations (menu items 1 to 5) taken through at least one
// whole repetition, as "done=" and their numbers in order ("done=1,3,5"; "done=" for none).
const ProgressPrefix = "done=";

export function encodeProgress(done) {
    return ProgressPrefix + [...done].sort((a, b) => a - b).join(",");
}

// The demonstrations that `data` says are done; none where it says nothing this page wrote.
export function decodeProgress(data) {
    const done = new Set();
    if (typeof data !== "string" || !/^done=(?:[1-5](?:,[1-5])*)?$/.test(data)) return done;
    for (const number of data.slice(ProgressPrefix.length).split(",").filter(Boolean)) done.add(Number(number));
    return done;
}

const Completed = ["completed", "passed"];

// A session with the learning system's `api`, begun at once (LMSInitialize). `now()` gives the
// time in milliseconds, `log(message)` reports what the system refused, `later(work)` runs work
// once the screen is drawn (a system's commit may wait for its server, and the picture the
// student asked for comes first). { demonstrationDone(n), flush(), finish(), done (a Set) }.
export function startSession(api, { now, log, later }) {
    const started = now();
    const done = new Set();
    let open = false;      // begun, and not finished
    let complete = false;  // the system has "completed" (or "passed")
    let pending = false;   // progress not yet handed to the system

    // Calls the API's function `name`; whether it answered "true". A refusal is logged with the
    // system's error code and its words for it.
    const lastError = () => {
        try {
            const code = String(api.LMSGetLastError());
            return `error ${code}: ${api.LMSGetErrorString(code)}`;
        } catch (error) {
            return String(error);
        }
    };
    function call(name, ...args) {
        try {
            const answer = String(api[name](...args));
            if (answer === "true") return true;
            log(`SCORM ${name}(${args.map((arg) => JSON.stringify(arg)).join(", ")}) answered ` +
                `${JSON.stringify(answer)}, ${lastError()}`);
        } catch (error) {
            log(`SCORM ${name} failed: ${error}`);
        }
        return false;
    }
    function get(element) {
        try {
            const value = String(api.LMSGetValue(element));
            const code = String(api.LMSGetLastError());
            if (code === "0" || code === "") return value;
            log(`SCORM LMSGetValue(${JSON.stringify(element)}) reported ${lastError()}`);
        } catch (error) {
            log(`SCORM LMSGetValue failed: ${error}`);
        }
        return "";
    }
    const set = (element, value) => call("LMSSetValue", element, value);

    // Hands the progress not yet handed over to the system, and commits it.
    function flush() {
        if (!open || !pending) return;
        pending = false;
        set("cmi.suspend_data", encodeProgress(done));
        if (done.size === Demonstrations && !complete) {
            complete = true;
            set("cmi.core.lesson_status", "completed");
            set("cmi.core.exit", "");
        }
        call("LMSCommit", "");
    }

    open = call("LMSInitialize", "");
    if (open) {
        const status = get("cmi.core.lesson_status");
        complete = Completed.includes(status);
        for (const number of decodeProgress(get("cmi.suspend_data"))) done.add(number);
        if (status === "not attempted" || status === "") set("cmi.core.lesson_status", "incomplete");
        // Left before completion, the activity is suspended, so that its next start resumes it.
        set("cmi.core.exit", complete ? "" : "suspend");
        pending = done.size === Demonstrations && !complete;
        if (pending) flush();
        else call("LMSCommit", "");
    }

    return {
        done,
        // The demonstration `number` (menu item 1 to 5) has shown its result.
        demonstrationDone(number) {
            if (!open || !Number.isInteger(number) || number < 1 || number > Demonstrations || done.has(number))
                return;
            done.add(number);
            if (!pending) later(flush);
            pending = true;
        },
        flush,
        // The page is left: what is pending, the session's time, and the end of the session, once.
        finish() {
            if (!open) return;
            flush();
            set("cmi.core.session_time", sessionTime(now() - started));
            open = false;
            call("LMSFinish", "");
        },
    };
}

// The session with the learning system that `win` (the page's window) runs in, begun now; null
// where no API is found. It ends when the page is left (pagehide), and hands over pending progress
// when the page is hidden.
export function connectToCourse(win) {
    const api = findApi(win);
    if (!api) return null;
    const session = startSession(api, {
        now: () => win.performance.now(),
        log: (message) => win.console.warn(message),
        later: (work) => win.requestAnimationFrame(() => win.setTimeout(work)),
    });
    win.addEventListener("pagehide", () => session.finish());
    win.document.addEventListener("visibilitychange", () => {
        if (win.document.visibilityState === "hidden") session.flush();
    });
    return session;
}
