// The page around the program: an 80x25 terminal (xterm.js, drawn by its WebGL renderer where the
// browser has WebGL, by its DOM renderer otherwise) with the PC's sixteen colours, as large as
// the window allows in whole device pixels per cell; the theory file "wm.h" fetched from beside
// the page (or, in the one-file page, taken from inside it), or a teacher's own text opened in the
// page; one run of the program at a time; on-screen keys for touch screens; the screen's text for
// a screen reader; a picture of the screen, the page itself and its SCORM package with the
// teacher's text to save; the student's progress told to the learning system the page runs in,
// if any; and a line saying whether the program runs or how it ended. Each of those is a module
// of its own; this one makes them, hands each what it shares with another, and keeps the first
// frame's order.
// The first frame comes first: the DOM renderer, ready soonest, draws it, and the WebGL renderer
// takes over after it at the same size.
import { BlinkAddon } from "./blink.js";
import { setPanelsOpen, setUpControls } from "./controls.js";
import { showPageState, showTerminal } from "./globals.js";
import { browserKey, isTouchScreen, setUpKeys, showTouchKeys, touchKeysShown } from "./keys.js";
import { createOutput } from "./output.js";
import { createOwnText } from "./own_text.js";
import { pageFiles } from "./page_files.js";
import { createProgram } from "./program.js";
import { setUpSaving } from "./save.js";
import { connectToCourse } from "./scorm.js";
import { FontFamily, Rows, screenCells } from "./screen.js";
import { ScreenReader } from "./screen_reader.js";
import { createSizing } from "./sizing.js";
import { say } from "./status.js";
import { makeStorage, ScreenReaderKey } from "./storage.js";
import { makeTerminal, useWebgl } from "./terminal.js";

// The performance mark of the moment the terminal opens on the program's first frame.
const FirstFrameMark = "addrmodes: first frame";

const screenArea = document.getElementById("screen-area");
const terminalElement = document.getElementById("terminal");

// The program's glue (addrmodes.js) and the terminal (xterm.js), asked for at once, the glue
// to run first: the program starts as soon as it has run, while xterm.js may still be on its
// way.
const files = pageFiles();
const glue = files.loadScript("addrmodes.js");
const terminalScript = files.loadScript("xterm.js");
terminalScript.catch(() => {});
glue.catch(() => {});

const storage = makeStorage();
const touchScreen = isTouchScreen();
document.documentElement.classList.toggle("touch", touchScreen);

let terminal = null;   // made once xterm.js has run
let settled = false;   // the renderer is the one that stays (WebGL, or DOM without it)
const sizing = createSizing({ touchScreen, keysShown: touchKeysShown, closePanels: () => setPanelsOpen(false) });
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
let firstFrameDone;
const firstFrame = new Promise((resolve) => { firstFrameDone = resolve; });
function frameComplete() {
    const { run } = program;
    if (output.pending === 0 && (run.keyWaits > 0 || run.state === "ended")) firstFrameDone();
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
        failed: () => firstFrameDone(),
        starting: (again) => {
            if (again) terminal.reset();
        },
        // A demonstration's result stands: it has been taken through a whole repetition.
        described: (description) => {
            if (description.kind === "result") course?.demonstrationDone(description.demo);
        },
        started: () => terminal?.focus(),
    },
});

// What the browser tests read of the page.
showPageState({
    get terminal() { return terminal; },
    get renderer() { return sizing.renderer; },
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

// Once the first frame is on the screen: what the first frame does not need (the blinking, the
// page's controls and keys, following the window's size), the keyboard's focus (which makes
// the browser lay the page out again), and the WebGL renderer, which takes over from the DOM
// renderer (its set-up takes longer than the whole first frame); both are fitted to the same
// whole cell, so the terminal keeps its place and size.
function afterFirstFrame() {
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
        if (program.active) terminal.focus();
        try {
            await files.loadScript("addon-webgl.js");
            const lost = () => {
                useRenderer("dom");
                fitTerminal();
            };
            if (useWebgl(terminal, lost)) {
                useRenderer("webgl");
                fitTerminal();
            }
        } catch {
            // The DOM renderer stays.
        }
        settled = true;
    }));
}

// The first frame first: the program starts as soon as its glue has run (its module and the
// theory text, asked for as the page started, are here by then as a rule), while the page
// finds the terminal's size and xterm.js loads; the terminal is made at its size and placed,
// takes in the program's first frame, and only then opens, so that its first drawing (by the
// DOM renderer, ready soonest) shows that frame. The rest of the page's work waits for the
// frame (afterFirstFrame).
async function main() {
    // The screen-reader mode as it was left: the first frame is announced too.
    reader.setMode(storage.get(ScreenReaderKey) === "on", null);
    const started = program.start();
    // The font (the one file has asked for it already), so that the page's first layout has it.
    await document.fonts.load(`16px ${FontFamily}`).catch(() => {});
    // Made at its size, in the area the on-screen keys leave where they are shown: a terminal
    // resized after it has opened measures and lays out anew.
    showTouchKeys(touchScreen, fitTerminal);
    useRenderer("dom");
    sizing.layOut();
    const fit = sizing.proposeHere();
    await terminalScript;
    terminal = makeTerminal(fit, (bytes) => program.send(bytes));
    fitTerminal(fit);
    output.into(terminal);
    await firstFrame;

    terminal.open(terminalElement);
    // The moment the terminal opens on the first frame, for measures of what came before it.
    performance.mark(FirstFrameMark);
    terminal.attachCustomKeyEventHandler((event) => !browserKey(event, () => terminal.hasSelection()));
    reader.attach(terminalElement);
    showTerminal(terminal);
    afterFirstFrame();
    await started;
}

// A browser that cannot run the page's own scripts (one without DecompressionStream opening
// the one file) says so in the status line.
main().catch((error) => say(`Страница не загрузилась / The page could not be loaded: ${error}`));
