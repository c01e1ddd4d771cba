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

Module.pageInput = [];  // bytes typed and not yet read by the program
let pageWakeUp = null;  // resolves the program's current wait, if it waits
let pageStopped = false;

Module.sendInput = function (bytes) {
    if (pageStopped) return;
    for (const byte of bytes) Module.pageInput.push(byte);
    if (pageWakeUp) pageWakeUp();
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
    if (Module.pageInput.length > 0) return Promise.resolve();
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
