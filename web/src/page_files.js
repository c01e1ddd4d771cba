// The page's files: beside it in the served folder (the first start's asked for already by the
// page's first work, web/src/early.js), or inside the one file (web/one_file_page.mjs says how;
// it has already started opening those the first frame needs). One object for both forms, made
// once by main.js and handed to what loads a file.
import { fromBase64 } from "./base64.js";
import { earlyPage, embeddedFiles } from "./globals.js";

// Every file of the served folder (build/web) by what the page does with it: the one list that
// the build, the service worker's precache, the one file and the tests take the page's files from.
// The folder holds besides only the one file (addrmodes.html), the service worker (sw.js) and the
// compressed copies of its files (NAME.gz, NAME.br).
export const PageFiles = {
    // The page, with its style sheet and its font inside.
    page: ["index.html"],
    // The first start's scripts and the program, asked for together as the page starts (the note
    // over the title frame counts their bytes), and the terminal's style sheet.
    firstStart: ["xterm.js", "addrmodes.js", "addrmodes.wasm", "page.js"],
    terminalStyle: ["xterm.css"],
    // The theory text, asked for anew at every start.
    theory: ["wm.h"],
    // Loaded after the first frame or at their first use: the WebGL renderer, the converter of
    // teachers' texts with the code page 866 table, and the makers of the SCORM package and the
    // one file.
    later: ["addon-webgl.js", "cp866.js", "theory_text.js", "scorm_package.js", "one_file_page.mjs"],
    // The licences of what the page carries (jschardet, the detector of encodings, inside
    // theory_text.js).
    licences: ["xterm-LICENSE.txt", "addon-webgl-LICENSE.txt", "DejaVu-LICENSE.txt", "jschardet-LICENSE.txt"],
    // The installed page: its manifest and icons (the manifest names the icons), in the served
    // folder alone.
    installed: ["manifest.webmanifest", "icon-192.png", "icon-512.png", "icon-maskable-192.png",
                "icon-maskable-512.png"],
};
export const allPageFiles = () => Object.values(PageFiles).flat();
// What a page of the folder's files carries elsewhere (the SCORM package): all but the installed
// page's.
export const packagedFiles = () => allPageFiles().filter((name) => !PageFiles.installed.includes(name));

export function pageFiles() {
    const embedded = embeddedFiles();
    const early = earlyPage();
    const scripts = new Map(early.scripts ?? []);

    // Loads and runs the script `name`: the file beside the page (those asked for together run in
    // the order asked for), or the one inside the one file. Each script is loaded once; the
    // promise settles once it has run.
    function loadScript(name) {
        if (embedded) return embedded.load(name);
        if (!scripts.has(name)) {
            scripts.set(name, new Promise((resolve, reject) => {
                const script = document.createElement("script");
                script.async = false;
                script.onload = resolve;
                script.onerror = () => reject(new Error(`${name} could not be loaded`));
                script.src = name;
                document.head.append(script);
            }));
        }
        return scripts.get(name);
    }

    // The theory file supplied with the page, or null where it has none: `request`, the bytes of a
    // request made already (read as they arrived, by index.html), or a request made now.
    async function suppliedTheory(request) {
        if (embedded) return embedded.theoryFile === null ? null : fromBase64(embedded.theoryFile);
        try {
            const bytes = await (request ?? fetch("wm.h", { cache: "no-store" })
                .then((response) => (response.ok ? response.arrayBuffer() : null)));
            return bytes === null ? null : new Uint8Array(bytes);
        } catch {
            return null;
        }
    }

    // The program's WebAssembly, compiled once: in the folder by index.html as it arrives, in the
    // one file from inside it.
    function compiledProgram() {
        const compiled = embedded
            ? embedded.unpack("addrmodes.wasm").then((bytes) => WebAssembly.compile(bytes))
            : early.program ?? Promise.reject(new Error("the page has not asked for addrmodes.wasm"));
        compiled.catch(() => {});  // reported when a run needs it
        return compiled;
    }

    return { embedded, loadScript, suppliedTheory, compiledProgram, earlyTheory: early.theory };
}
