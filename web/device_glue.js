// The page's half of the web device (console/web_device.cpp), included at the start of the
// Emscripten module. The page creates an instance with
//   createAddrmodes({ theoryFile, onOutput, onWaitingForKey, onProgramEnd })
// and hands it what its terminal sends with `instance.sendInput(bytes)`.
//   theoryFile: the bytes of "wm.h", or null when the page could not fetch one; it is placed in
//     the working directory of the program's file system before the program starts;
//   onOutput(bytes): bytes for the terminal (UTF-8 text and control sequences);
//   onDescription(text): what the program says of the picture it has just sent, as JSON
//     (web/src/program.js says what it holds);
//   onWaitingForKey(): the program has presented its screen and waits for a key;
//   onProgramEnd(exitCode): the program has ended.
// `instance.stopProgram()` ends a run the page no longer wants: the program stays suspended in
// its wait for good, and nothing more of it reaches the page.

// The bytes typed and not yet read by the program: the pieces as they came, the first not wholly
// read at `head`, read up to `offset` in it. Taking bytes costs what is taken, however much waits
// (a paste or a script may send megabytes at once).
const pageInput = { pieces: [], head: 0, offset: 0, length: 0 };
let pageWakeUp = null;  // resolves the program's current wait, if it waits
let pageStopped = false;

Module.sendInput = function (bytes) {
    if (pageStopped || bytes.length === 0) return;
    pageInput.pieces.push(Uint8Array.from(bytes));
    pageInput.length += bytes.length;
    if (pageWakeUp) pageWakeUp();
};

// How many bytes have been typed and not read yet.
Module.pageInputLength = () => pageInput.length;

// Up to `capacity` of the bytes typed, oldest first, taken from the queue.
Module.pageTakeInput = function (capacity) {
    const taken = new Uint8Array(Math.min(capacity, pageInput.length));
    for (let filled = 0; filled < taken.length;) {
        const piece = pageInput.pieces[pageInput.head];
        const part = piece.subarray(pageInput.offset, pageInput.offset + taken.length - filled);
        taken.set(part, filled);
        filled += part.length;
        pageInput.offset += part.length;
        if (pageInput.offset === piece.length) {
            pageInput.head += 1;
            pageInput.offset = 0;
        }
    }
    pageInput.length -= taken.length;
    // The pieces read are let go once they are half the list or more, so that moving those left
    // costs no more than the pieces let go.
    if (pageInput.head * 2 >= pageInput.pieces.length) {
        pageInput.pieces = pageInput.pieces.slice(pageInput.head);
        pageInput.head = 0;
    }
    return taken;
};

Module.stopProgram = function () {
    pageStopped = true;
    if (pageWakeUp) pageWakeUp.cancel();
    pageWakeUp = null;
};

Module.pageOutput = function (bytes) {
    if (!pageStopped) Module.onOutput(bytes);
};

Module.pageDescription = function (text) {
    if (!pageStopped && Module.onDescription) Module.onDescription(text);
};

Module.pageWaitForInput = function (timeoutMs) {
    if (pageStopped) return new Promise(() => {});
    if (pageInput.length > 0) return Promise.resolve();
    return new Promise((resolve) => {
        let timer = null;
        pageWakeUp = () => {
            pageWakeUp = null;
            if (timer !== null) clearTimeout(timer);
            resolve();
        };
        pageWakeUp.cancel = () => {
            if (timer !== null) clearTimeout(timer);
        };
        if (timeoutMs >= 0) timer = setTimeout(pageWakeUp, timeoutMs);
        else if (Module.onWaitingForKey) Module.onWaitingForKey();
    });
};

Module.pageProgramEnded = function (exitCode) {
    pageWakeUp = null;
    if (!pageStopped) Module.onProgramEnd(exitCode);
};

Module.preRun = Module.preRun || [];
Module.preRun.push(() => {
    if (Module.theoryFile) FS.writeFile("wm.h", Module.theoryFile);
});
