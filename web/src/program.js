// The program: its runs in the page, one at a time (start, end, start again), through its glue
// (addrmodes.js, web/device_glue.js says what it offers), and how the page shows them: the status
// line, and the notice over the terminal when a run has ended.
import { showFocusHint } from "./controls.js";
import { programFactory } from "./globals.js";
import { say, showBilingual } from "./status.js";

// `glue`: the promise of the glue's script, run; `compiled`: the program's WebAssembly module,
// compiled once; `theoryFile(request)`: the theory file of a run, with `firstRequest` (a request
// for it made as the page started, or undefined) for the first run, asked for at once.
// The page's part (`hooks`): write(bytes), the program's output; described(description), if
// given, what the program says of a demonstration (below); complete(), the program waits for a
// key or has ended, what it drew is complete; ended(), the end is shown; failed(), the program
// could not be loaded; starting(again) before a run, `again` after the first; started() once it
// runs.
//
// A description comes with the picture it describes (right after its output, before the program
// waits), from the demonstrations through the terminal core and the web device (web_device.cpp,
// web/device_glue.js), one object for each event of a demonstration:
//   demo: its number, the menu item (1 to 5);
//   kind: "screen"  its screen is drawn, with fresh contents, nothing typed yet;
//         "step"    a code has been typed, and the screen asks for the next one;
//         "result"  the last code has been typed and the result stands: the demonstration has
//                   been carried through once (each repetition's result comes once);
//         "closed"  the demonstration has ended (Esc after a result), the menu follows;
//   text: what happened, in the subject's words (Russian; empty for "closed");
//   title ("screen"): the demonstration's name;
//   panels ("screen"): where its panels stand, in the order of the lesson, in screen positions
//     (1-based, 80x25): { name, table: { top, rows, address: [from, to], data: [from, to],
//     marks: [[from, to], ...] } }, a table of `rows` rows from row `top` with its address and
//     data columns and the columns beside it where a selected row's marks stand; or { name,
//     items }, each item { area: [left, top, right, bottom] }, text read row by row, or
//     { label, column, row, digits, step, down }, a field of digits `step` cells apart, rightwards
//     or down;
//   selected ("result"): the table rows the result selects, [{ panel, row }]: an index into the
//     screen's panels and a row from 1.
export function createProgram({ glue, compiled, theoryFile, firstRequest, hooks }) {
    const byId = (id) => document.getElementById(id);
    const endNotice = byId("end-notice"), endText = byId("end-text"), restart = byId("restart");
    let program = null;  // the running instance, if any
    let firstTheory = theoryFile(firstRequest);
    // The runs as the page shows them (and the tests read): "loading", "running", "ended"; the last
    // exit code; how many times the program has waited for a key; how many runs have started.
    const run = { state: "loading", exitCode: null, keyWaits: 0, runs: 0 };

    function ended(text) {
        program = null;
        run.state = "ended";
        say(text);
        showBilingual(endText, text);
        endNotice.hidden = false;
        restart.focus();
        showFocusHint(false);
        hooks.ended();
    }

    function loadFailed(error) {
        ended(`Программа не загрузилась / The program could not be loaded: ${error}`);
        hooks.failed();
    }

    // Starts the program, ending a run that is still going on (its instance stays suspended and
    // is dropped).
    async function start() {
        if (program) {
            program.stopProgram();
            program = null;
        }
        endNotice.hidden = true;
        run.state = "loading";
        run.exitCode = null;
        say("Загрузка... / Loading...");
        hooks.starting(run.runs > 0);
        const theory = await (firstTheory ?? theoryFile());
        firstTheory = null;
        run.runs += 1;
        run.state = "running";
        say("Программа работает / The program is running");
        hooks.started();
        const instance = {
            theoryFile: theory,
            onOutput: hooks.write,
            onDescription: (text) => hooks.described?.(JSON.parse(text)),
            onWaitingForKey: () => {
                run.keyWaits += 1;
                hooks.complete();
            },
            onProgramEnd: (exitCode) => {
                run.exitCode = exitCode;
                hooks.complete();
                ended(`Программа завершена, код выхода ${exitCode} / ` +
                      `The program has ended with exit code ${exitCode}`);
            },
            // A new instance of the module compiled once, for each run: made at once where the
            // browser allows (the module is compiled), so that the program runs in this same task.
            instantiateWasm: (imports, receive) => {
                compiled
                    .then((module) => {
                        let created;
                        try {
                            created = new WebAssembly.Instance(module, imports);
                        } catch {
                            return WebAssembly.instantiate(module, imports).then((later) => receive(later, module));
                        }
                        return receive(created, module);
                    })
                    .catch(loadFailed);
                return {};
            },
        };
        // The program starts as soon as its module is ready, and may wait for a key before the
        // promise settles: keys go to the instance from now on.
        program = instance;
        try {
            await glue;
            await programFactory()(instance);
        } catch (error) {
            if (program === instance) loadFailed(error);
        }
    }

    return {
        run,
        start,
        // Whether a run is going on (started, and not ended).
        get active() {
            return program !== null;
        },
        // What the terminal sends, for the running program.
        send(bytes) {
            program?.sendInput(bytes);
        },
        setUpRestart() {
            restart.addEventListener("click", () => start());
        },
    };
}
