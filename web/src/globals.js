// Every name the page shares with the rest of the window, each named here and nowhere else in the
// page's modules: what the scripts beside the page hand it, and what it hands to the browser
// tests, a teacher's script and its own lazily loaded converter. A page made of classic scripts
// (it must work opened from disk, where module scripts are refused) has no other way between
// them.

// The page's first work (web/src/early.js, inline in index.html), which has run before
// any of the page's scripts: what it asked for, the page's layout and the title frame, and what
// was pressed and chosen before the program was ready (early.js says what it holds).
export const earlyPage = () => window.addrmodesEarly;
export function offerEarlyPage(early) {
    window.addrmodesEarly = early;
}

// The one file's files inside it (web/one_file_page.mjs says what it holds), or null in the served
// folder.
export const embeddedFiles = () => window.addrmodesEmbedded ?? null;

// xterm.js and its WebGL renderer, as their scripts leave them.
export const xtermTerminal = () => window.Terminal;
export const xtermWebgl = () => window.WebglAddon;

// The program's glue (addrmodes.js, from web/device_glue.js): makes an instance of the program.
export const programFactory = () => window.createAddrmodes;

// cp866.js (written by the web build from web/cp866_table.cpp): the 256 glyphs of code page 866.
export const cp866Glyphs = () => window.addrmodesCp866;

// theory_text.js, loaded at its first use, leaves the converter of teachers' texts here.
export const loadedTheoryText = () => window.addrmodesTheoryText;
export function offerTheoryText(converter) {
    window.addrmodesTheoryText = converter;
}

// scorm_package.js, loaded at the first "save for the course", leaves the package's maker here.
export const loadedScormPackage = () => window.addrmodesScormPackage;
export function offerScormPackage(maker) {
    window.addrmodesScormPackage = maker;
}

// For the browser tests: the page's state, read only (main.js says what it holds).
export function showPageState(state) {
    window.addrmodesPage = state;
}

// The page's xterm.js terminal, for the tests and for a teacher's script that reads the screen.
export function showTerminal(terminal) {
    window.term = terminal;
}
