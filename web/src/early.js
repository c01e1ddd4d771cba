// The page's first work, inline in index.html after the loading note (web/bundle.mjs puts it
// there), done before any of the page's scripts has arrived:
// - it asks for the first start's files (PageFiles.firstStart: xterm.js, the program's glue and
//   WebAssembly, page.js; index.html's preloads have started them), the theory text and the
//   terminal's style sheet, all side by side, compiles the program as it arrives, runs each script
//   as soon as it is there (page.js, main.js, waits for the ones it needs), and says in the
//   loading note how many of their bytes have arrived;
// - once the page is parsed and its font is there, it lays the page out as it stays (the
//   on-screen keys on a touch screen, the controls this browser has, a teacher's text kept from
//   before) and sizes and places the title frame (index.html's markup of the program's own first
//   frame, made by the build) where and as large as the terminal will be, and shows the page;
// - it keeps the first key pressed while the title frame shows, for the program's title page,
//   opens the file chooser of "Открыть свой текст" at once and keeps the text chosen (or dropped),
//   and lets "≡" open the panels; the other controls wait (aria-disabled in index.html).
// page.js takes over with handOver(). In the one file (its <html> marked data-one-file) the files
// are inside the file: nothing is asked for and there is nothing to count.
import { setPanelsOpen, setUpPanels, showPageControls } from "./controls.js";
import { offerEarlyPage } from "./globals.js";
import { heldKeyData, isTouchScreen, keyData, showTouchKeys, touchKeysShown } from "./keys.js";
import { ownTextNote, restoredOwnText } from "./own_text.js";
import { PageFiles } from "./page_files.js";
import { FontFamily } from "./screen.js";
import { createSizing } from "./sizing.js";
import { makeStorage, ownTextKey } from "./storage.js";

// The bytes of the first start's files as the build wrote them (web/bundle.mjs).
/* global ADDRMODES_FIRST_START_BYTES */
const FirstStartBytes = ADDRMODES_FIRST_START_BYTES;
// The mark of the moment the title frame has been painted, for measures.
const TitleFrameMark = "addrmodes: title frame shown";
// How long the title frame waits for the page's font before it is laid out without it.
const FontWait = 3000;

const root = document.documentElement;
const byId = (id) => document.getElementById(id);
const oneFile = root.hasAttribute("data-one-file");
const touchScreen = isTouchScreen();

// The page's sizing (web/src/sizing.js), made once the page is parsed.
let sizing = null;
let parsedDone;
// The page is parsed: what works from the start is set up before anything else waits on it.
const parsed = new Promise((resolve) => { parsedDone = resolve; }).then(() => {
    sizing = createSizing({ touchScreen, keysShown: touchKeysShown, closePanels: () => setPanelsOpen(false) });
    if (!oneFile) showProgress();
    listenOnThePage();
    layOutPage();
});
document.addEventListener("DOMContentLoaded", () => parsedDone());

// ---- The first start's files, asked for at once (the served folder only).

let arrived = 0;
let noteShown = null;  // the loading note's text, once written
function showProgress() {
    const note = byId("loading-bytes");
    if (!note) return;
    const kilobytes = (bytes) => Math.round(bytes / 1000);
    const text = `${kilobytes(arrived)} из ${kilobytes(FirstStartBytes)} кБ / ${kilobytes(arrived)} of ` +
        `${kilobytes(FirstStartBytes)} kB`;
    if (text !== noteShown) note.textContent = noteShown = text;
}
let progressFrame = null;
function counted(bytes) {
    arrived += bytes;
    progressFrame ??= requestAnimationFrame(() => {
        progressFrame = null;
        showProgress();
    });
}

// The bytes of a response's body counted as they arrive, read from `copy`, a clone of it: the body
// itself goes to the browser's own reader (a blob, the WebAssembly compiler) as it comes, without a
// turn of the page's thread for each piece, which the page's first work keeps busy. Once that
// reader has `all` of it (a promise of its size in bytes), the copy is left unread and the rest
// counted at once.
function countArrival(copy, all = new Promise(() => {})) {
    const reader = copy.body.getReader();
    let seen = 0, finished = false;
    const read = () => reader.read().then(({ done, value }) => {
        if (done || finished) return;
        seen += value.byteLength;
        counted(value.byteLength);
        read();
    });
    read().catch(() => {});
    all.then((size) => {
        finished = true;
        reader.cancel().catch(() => {});
        counted(Math.max(size - seen, 0));
    }, () => {});
}

const fetched = (name, options) => fetch(name, options).then((response) => {
    if (!response.ok) throw new Error(`${name}: ${response.status}`);
    return response;
});

// Runs the script of `blob` once the page is parsed (the script may look for the page's
// elements); settles once it has run. From a blob: address the browser compiles it off the page's
// thread, as a file it fetches itself.
async function runScript(name, blob) {
    await parsed;
    const source = URL.createObjectURL(blob);
    try {
        await new Promise((resolve, reject) => {
            const script = document.createElement("script");
            script.onload = resolve;
            script.onerror = () => reject(new Error(`${name} could not be run`));
            script.src = source;
            document.head.append(script);
        });
    } finally {
        URL.revokeObjectURL(source);
    }
}

const scripts = new Map();
let program, theory, terminalStyle;
if (oneFile) {
    terminalStyle = Promise.resolve();
} else {
    for (const name of PageFiles.firstStart.filter((file) => file.endsWith(".js")))
        scripts.set(name, fetched(name).then((response) => {
            const copy = response.clone();
            const blob = response.blob();
            countArrival(copy, blob.then((whole) => whole.size));
            return blob;
        }).then((blob) => runScript(name, blob)));
    // Compiled as it arrives where the server says it is WebAssembly; once it is all there
    // otherwise.
    program = fetched("addrmodes.wasm").then((response) => {
        countArrival(response.clone());
        const whole = response.clone();
        return WebAssembly.compileStreaming(response)
            .catch(() => whole.arrayBuffer().then((bytes) => WebAssembly.compile(bytes)));
    });
    // The bytes of the theory text, or null where there is none.
    theory = fetch("wm.h", { cache: "no-store" }).then((response) => (response.ok ? response.arrayBuffer() : null));
    // The terminal's style sheet, which the title frame does not need: asked for here, so that it
    // holds up nothing before it.
    terminalStyle = new Promise((resolve) => {
        const link = document.createElement("link");
        link.rel = "stylesheet";
        link.href = "xterm.css";
        link.onload = link.onerror = resolve;
        document.head.append(link);
    });
    theory.catch(() => {});
    // What could not be loaded is said over the title frame (page.js, which would say it, may be
    // what is missing).
    for (const [name, request] of [...scripts, ["addrmodes.wasm", program]]) {
        request.catch((error) => parsed.then(() =>
            note("loading-error", `Не загрузилось / Could not be loaded: ${name} (${error.message})`)));
    }
}

// ---- What is pressed and chosen before the program is ready.

let titleShown = false;
let heldKey = null;  // what the terminal would have sent for it
let forward = null;  // once page.js has taken over: sends a key's bytes to the program
let chosenText = null;
// The early handlers: those of the keys, until the terminal takes the keys; the others, until
// page.js takes over.
const handlers = { keys: [], others: [] };
const listen = (group, target, type, handler, options) => {
    target.addEventListener(type, handler, options);
    handlers[group].push(() => target.removeEventListener(type, handler, options));
};

function note(id, text) {
    const element = byId(id);
    if (element) {
        element.textContent = text;
        element.hidden = false;
    }
}

function hold(data) {
    if (data !== null && forward) {
        forward(data);
        return true;
    }
    if (!titleShown || heldKey !== null || data === null) return false;
    heldKey = data;
    note("loading-key", "Клавиша нажата: программа получит её, как только запустится / " +
         "The key goes to the program once it runs");
    return true;
}

// A key pressed while the keyboard is on the page itself, not on one of its controls (nor, once
// there, on the terminal, which takes its keys itself).
listen("keys", window, "keydown", (event) => {
    const focus = document.activeElement;
    const onPage = !focus || focus === document.body;
    if (!onPage && (forward || !byId("screen-area")?.contains(focus))) return;
    if (hold(heldKeyData(event))) event.preventDefault();
}, true);

// A click on a control that does not work yet does nothing (for good: it is not one of the early
// handlers).
document.addEventListener("click", (event) => {
    if (event.target.closest?.("[aria-disabled='true']")) {
        event.preventDefault();
        event.stopImmediatePropagation();
    }
}, true);

function choose(file) {
    if (!file) return;
    chosenText = file;
    note("loading-text", `Текст «${file.name}» откроется, как только программа запустится / ` +
         "The text opens once the program runs");
}

function listenOnThePage() {
    const textFile = byId("text-file");
    listen("others", byId("open-text"), "click", () => textFile.click());
    listen("others", textFile, "change", () => {
        choose(textFile.files[0]);
        textFile.value = "";
    });
    listen("others", document, "dragover", (event) => {
        if (event.dataTransfer?.types.includes("Files")) event.preventDefault();
    });
    listen("others", document, "drop", (event) => {
        event.preventDefault();
        choose(event.dataTransfer?.files[0]);
    });
    for (const button of byId("touch-keys").querySelectorAll("button[data-key]")) {
        listen("keys", button, "pointerdown", (event) => event.preventDefault());
        listen("keys", button, "click", () => hold(keyData(button.dataset.key, false)));
    }
    setUpPanels();
}

// ---- The layout and the title frame.

let handedOver = false;

// The title frame placed as the terminal would be; again where placing it changed the room it
// has (the hint to turn the device comes and goes with the size).
function place() {
    for (let tries = 0; tries < 3 && !handedOver; tries++) {
        const fit = sizing.proposeHere();
        sizing.place(fit);
        if (sizing.proposeHere() === fit) break;
    }
}

// The page as it stays, but for what takes the font's measures: done as soon as the page is
// parsed, so that the browser's first layout of the whole page is already the one that stays.
function layOutPage() {
    const storage = makeStorage();
    root.classList.toggle("touch", touchScreen);
    showPageControls(touchScreen);
    let own = null;
    try {
        own = restoredOwnText(storage.get(ownTextKey(location.pathname)));
    } catch {
        // page.js forgets what cannot be read
    }
    byId("supplied-text").hidden = !own;
    byId("text-note").textContent = ownTextNote(own);
    showTouchKeys(touchScreen, () => {});
    sizing.renderer = "dom";
    byId("terminal").classList.add("dom-renderer");
}

// Once the font is there: the page collapsed or not, and the title frame sized and placed as the
// terminal will be (drawn by the DOM renderer first).
function layOut() {
    sizing.layOut();
    place();
    root.classList.add("laid-out");
}

// The page's font, asked for at once (page.css, in the head, has named its face). Not preloaded
// by index.html: Chromium holds back the page's first paint, and with it the loading note, for a
// preloaded font.
const font = Promise.race([document.fonts.load(`16px ${FontFamily}`).catch(() => {}),
                           new Promise((resolve) => setTimeout(resolve, FontWait))]);
const laidOut = parsed.then(() => font).then(() => {
    layOut();
    titleShown = true;
    window.addEventListener("resize", place);
    // Shown at the next frame's paint.
    requestAnimationFrame(() => setTimeout(() => performance.mark(TitleFrameMark)));
});

offerEarlyPage({
    oneFile,
    // The first start's requests (the served folder): the program's module, compiled; the theory
    // text's bytes or null; the terminal's style sheet, loaded; each first start's script, run.
    program, theory, terminalStyle, scripts,
    // The page's sizing (web/src/sizing.js), there once the page is parsed (before any of the
    // page's scripts runs), the page laid out by it once `laidOut` settles.
    get sizing() {
        return sizing;
    },
    laidOut,
    // index.html's last script: the page is parsed (before the one file's own scripts).
    pageParsed: () => parsedDone(),
    // page.js takes over (its terminal is about to open on the title frame): the early handlers
    // stop; what was pressed (the terminal's bytes, or null) and chosen (a File, or null). Keys
    // pressed from now on until `keysTaken()` go to `send(bytes)` as they come.
    handOver(send) {
        handedOver = true;
        forward = send;
        handlers.others.forEach((remove) => remove());
        window.removeEventListener("resize", place);
        return { key: heldKey, text: chosenText };
    },
    // The terminal has the keyboard's focus and takes the keys itself, the on-screen keys theirs.
    keysTaken() {
        handlers.keys.forEach((remove) => remove());
    },
});
