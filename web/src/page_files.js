// The page's files: beside it in the served folder, or inside the one file (web/one_file_page.mjs
// says how; its head has already started opening those the first frame needs). One object for
// both forms, made once by main.js and handed to what loads a file.
import { fromBase64 } from "./base64.js";
import { earlyRequests, embeddedFiles } from "./globals.js";

export function pageFiles() {
    const embedded = embeddedFiles();
    const early = earlyRequests();
    const scripts = new Map();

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
            : early.program ?? Promise.reject(new Error("index.html has not asked for addrmodes.wasm"));
        compiled.catch(() => {});  // reported when a run needs it
        return compiled;
    }

    return { embedded, loadScript, suppliedTheory, compiledProgram, earlyTheory: early.theory };
}
