// The page around the program: an 80x25 terminal (xterm.js, drawn by its WebGL renderer where the
// browser has WebGL, by its DOM renderer otherwise) with the PC's sixteen colours, as large as
// the window allows in whole device pixels per cell; the theory file "wm.h" fetched from beside
// the page (or, in the one-file page, taken from inside it), or a teacher's own text opened in the
// page; one run of the program at a time; on-screen keys for touch screens; the screen's text for
// a screen reader; a picture of the screen, the page itself and its SCORM package with the
// teacher's text to save; the student's progress told to the learning system the page runs in,
// if any; the page installed and offline where it is served; and a line saying whether the
// program runs or how it ended. Each of those is a module of its own; this one makes them, hands
// each what it shares with another, and keeps the first frame's order.
// The first frame comes first: the page itself shows the program's title frame before any script
// has arrived (web/src/early.js, which has also asked for this script and the others), the DOM
// renderer, ready soonest, draws the same frame over it, and the renderer that stays (the WebGL
// renderer where it is quicker) takes over after it at the same size.
import { BlinkAddon } from "./blink.js";
import { enableControls, setUpControls } from "./controls.js";
import { earlyPage, showPageState, showTerminal } from "./globals.js";
import { browserKey, isTouchScreen, setUpKeys } from "./keys.js";
import { useServiceWorker } from "./offline.js";
import { createOutput } from "./output.js";
import { createOwnText } from "./own_text.js";
import { pageFiles } from "./page_files.js";
import { createProgram } from "./program.js";
import { setUpSaving } from "./save.js";
import { connectToCourse } from "./scorm.js";
import { Rows, screenCells } from "./screen.js";
import { ScreenReader } from "./screen_reader.js";
import { say, showBilingual } from "./status.js";
import { makeStorage, RendererKey, ScreenReaderKey } from "./storage.js";
import { chooseRenderer, makeTerminal, paintTime, useWebgl, webglRendererName } from "./terminal.js";

// The performance marks of the moments the terminal opens on the program's first frame and has
// painted it.
const FirstFrameMark = "addrmodes: first frame";
const FirstFramePaintedMark = "addrmodes: first frame painted";

const screenArea = document.getElementById("screen-area");
const terminalElement = document.getElementById("terminal");

// The program's glue (addrmodes.js) and the terminal (xterm.js), asked for already by early.js
// (the one file's own head opens them): the program starts as soon as the glue has run, while
// xterm.js may still be on its way.
const early = earlyPage();
const files = pageFiles();
const glue = files.loadScript("addrmodes.js");
const terminalScript = files.loadScript("xterm.js");
terminalScript.catch(() => {});
glue.catch(() => {});

// Where the browser keeps nothing (its storage full or disabled), the page says what is lost.
const storage = makeStorage(undefined, () => {
    const note = document.getElementById("storage-note");
    showBilingual(note, "Браузер ничего не сохраняет: режим «Для диктора» и свой текст не запомнятся / " +
                        "The browser keeps nothing: the screen reader mode and your own text will not be remembered");
    note.hidden = false;
});
const touchScreen = isTouchScreen();

let terminal = null;   // made once xterm.js has run
let settled = false;   // the renderer is the one that stays
// Why the renderer is the one it is, and the times measured for the choice (chooseRenderer).
let rendererChoice = null;
// The page's size and place for the terminal, the page laid out by early.js.
const { sizing } = early;
const fitTerminal = (fit) => {
    if (terminal) sizing.fit(terminal, fit);
};
const blink = new BlinkAddon();
const reader = new ScreenReader(Rows);
// The session with the learning system the page runs in (web/src/scorm.js), once the first frame
// is shown; null where there is none.
let course = null;

// The terminal holds all the program has written, and the program waits or has ended: the
// frame is complete. The page opens the terminal on the first (main, below).
// The frame the page waits for before it opens the terminal: the first, or the answer to the key
// pressed over the title frame. { waits, done }: done() once the program has waited for a key
// more than `waits` times (or has ended, or could not be loaded).
let awaited = null;
const frameAfter = (waits) => new Promise((done) => { awaited = { waits, done }; });
const firstFrame = frameAfter(0);
function frameComplete() {
    const { run } = program;
    if (awaited && output.pending === 0 && (run.keyWaits > awaited.waits || run.state === "ended")) awaited.done();
}

// After the terminal has taken in what it was sent: the screen read once for what shows it.
function screenSettled() {
    if (!terminal || (!blink.active && !reader.on)) return;
    const cells = screenCells(terminal);
    blink.update(cells);
    reader.settled(cells);
}

// The program waits for a key, or has ended: what it drew for the last key is complete.
function screenComplete() {
    reader.complete();
    if (output.pending === 0) screenSettled();
    frameComplete();
}

const output = createOutput(() => {
    if (output.pending === 0) screenSettled();
    frameComplete();
});

const ownText = createOwnText({ files, storage, pathname: location.pathname, restart: () => program.start(), say });
// The theory file of a run, and of the page saved: the teacher's own text, or the page's.
const theoryFile = (request) => (ownText.current ? Promise.resolve(ownText.current.bytes) : files.suppliedTheory(request));
const program = createProgram({
    glue,
    compiled: files.compiledProgram(),
    theoryFile,
    firstRequest: files.earlyTheory,
    hooks: {
        write: (bytes) => output.write(bytes),
        complete: screenComplete,
        ended: frameComplete,
        failed: () => awaited?.done(),
        starting: (again) => {
            if (again) terminal.reset();
            reader.reset();
        },
        // What the program says of a demonstration: read to a screen reader; and a result that
        // stands has taken the demonstration through a whole repetition.
        described: (description) => {
            reader.described(description);
            if (description.kind === "result") course?.demonstrationDone(description.demo);
        },
        started: () => terminal?.focus(),
    },
});

// What the browser tests read of the page.
showPageState({
    get terminal() { return terminal; },
    get renderer() { return sizing.renderer; },
    get rendererChoice() { return rendererChoice; },
    get settled() { return settled; },
    get state() { return program.run.state; },
    get exitCode() { return program.run.exitCode; },
    get keyWaits() { return program.run.keyWaits; },
    get runs() { return program.run.runs; },
    get writesPending() { return output.pending; },
    get blinking() { return blink.runs; },
    get ownText() { return ownText.current; },
    // The demonstrations done as the learning system was told, or null where there is none.
    get courseProgress() { return course ? [...course.done].sort() : null; },
    theoryText: () => ownText.converter(),
});

// The WebGL renderer draws the box-drawing and block characters itself, so that they join at
// every size; without WebGL, or when its context is lost, the DOM renderer draws the terminal.
function useRenderer(renderer) {
    sizing.renderer = renderer;
    terminalElement.classList.toggle("dom-renderer", renderer === "dom");
}

// The renderer that stays, chosen once the first frame is on the screen (chooseRenderer says
// how): the DOM renderer draws it; where the browser has a WebGL renderer that draws on the GPU,
// its script is loaded and it takes over, and it stays where it draws the whole screen as fast as
// the DOM renderer at least. Both are fitted to the same whole cell, so the terminal keeps its
// place and size.
async function settleRenderer() {
    const chosen = storage.get(RendererKey);
    const webglName = chosen ? null : webglRendererName();
    const times = { dom: null, webgl: null };
    let choice = chooseRenderer({ chosen, webglName });
    if (choice.renderer === "webgl") {
        await files.loadScript("addon-webgl.js");
        if (!chosen) times.dom = await paintTime(terminal);
        const lost = () => {
            useRenderer("dom");
            fitTerminal();
        };
        const webgl = useWebgl(terminal, lost);
        if (!webgl) {
            choice = { renderer: "dom", reason: "no WebGL" };
        } else {
            useRenderer("webgl");
            fitTerminal();
            if (!chosen) {
                times.webgl = await paintTime(terminal);
                choice = chooseRenderer({ chosen, webglName, ...times });
                if (choice.renderer === "dom") {
                    webgl.dispose();
                    lost();
                }
            }
        }
    }
    rendererChoice = { ...choice, webglName, ...times };
}

// Once the first frame is on the screen: what the first frame does not need (the blinking, the
// page's controls and keys, following the window's size, the service worker), the keyboard's
// focus (which makes the browser lay the page out again), the text chosen before the program was
// ready (`text`, a File or null), and the renderer that stays (settleRenderer).
function afterFirstFrame(text) {
    // The next animation frame draws the first frame; the work starts after it.
    requestAnimationFrame(() => setTimeout(async () => {
        terminal.loadAddon(blink);
        blink.update(screenCells(terminal));
        new ResizeObserver(() => fitTerminal()).observe(screenArea);
        // A move to a screen of another pixel density changes no size the observer sees.
        window.addEventListener("resize", () => fitTerminal());
        setUpKeys(terminal, { touchScreen, fitTerminal });
        setUpControls(terminal, { running: () => program.run.state === "running", fitTerminal });
        // Keys go to the program again after the switch, as before it.
        reader.setUpSwitch(storage, () => screenCells(terminal), () => terminal.focus());
        program.setUpRestart();
        course = connectToCourse(window);
        ownText.setUp();
        setUpSaving({ files, picture: () => ({ cells: screenCells(terminal), cell: sizing.cell }),
                      theory: () => theoryFile(), say });
        enableControls();
        if (program.active) terminal.focus();
        early.keysTaken();
        if (text) ownText.open(text);
        // The rest once the page is idle: the answer to a key pressed over the title frame first.
        await new Promise((resolve) => (window.requestIdleCallback ?? setTimeout)(resolve, { timeout: 500 }));
        // Served, not in a learning system (which serves the package as it will).
        if (!early.oneFile && !course) useServiceWorker();
        try {
            await settleRenderer();
        } catch {
            // The DOM renderer stays.
            rendererChoice = { renderer: "dom", reason: "WebGL failed" };
        }
        settled = true;
    }));
}

// The title frame the page drew (index.html's #title-frame), taken away once the terminal has
// drawn the same frame under it, in the same animation frame, so that no frame shows neither.
function removeTitleFrame() {
    const drawn = terminal.onRender(() => {
        drawn.dispose();
        document.getElementById("title-frame")?.remove();
        // After this frame's paint.
        setTimeout(() => performance.mark(FirstFramePaintedMark));
    });
}

// The first frame first: the program starts as soon as its glue has run (its module and the
// theory text, asked for as the page started, are here by then as a rule), while early.js lays
// the page out and xterm.js loads; the terminal is made at its size and placed where the title
// frame stands, takes in the program's first frame, and only then opens, so that its first
// drawing (by the DOM renderer, ready soonest) shows that frame over the page's own. A key
// pressed while the page's title frame showed is the program's first key: the terminal opens on
// the program's answer to it. The rest of the page's work waits for the frame (afterFirstFrame).
async function main() {
    // The screen-reader mode as it was left: the first frame is announced too.
    reader.setMode(storage.get(ScreenReaderKey) === "on", null);
    const started = program.start();
    await early.laidOut;
    await Promise.all([terminalScript, early.terminalStyle]);
    const fit = sizing.proposeHere();
    terminal = makeTerminal(fit, (bytes) => program.send(bytes));
    fitTerminal(fit);
    output.into(terminal);
    await firstFrame;

    const encoder = new TextEncoder();
    const { key, text } = early.handOver((bytes) => program.send(encoder.encode(bytes)));
    // The key pressed while the page's title frame showed: the program's answer is the terminal's
    // first drawing.
    if (key !== null && program.active) {
        const answer = frameAfter(program.run.keyWaits);
        program.send(encoder.encode(key));
        await answer;
    }
    removeTitleFrame();
    terminal.open(terminalElement);
    // The moment the terminal opens on the first frame, for measures of what came before it.
    performance.mark(FirstFrameMark);
    document.getElementById("loading").hidden = true;
    terminal.attachCustomKeyEventHandler((event) => !browserKey(event, () => terminal.hasSelection()));
    reader.attach(terminalElement, terminal.textarea);
    showTerminal(terminal);
    afterFirstFrame(text);
    await started;
}

// A browser that cannot run the page's own scripts (one without DecompressionStream opening
// the one file) says so in the status line.
main().catch((error) => say(`Страница не загрузилась / The page could not be loaded: ${error}`));
