// A teacher's own theory text: opened (the button, or a file dropped on the page), converted where
// it is a UTF-8 text (theory_text.js, loaded at its first use), kept in the browser for the page
// at this address, and left again for the page's own text.
import { fromBase64, toBase64 } from "./base64.js";
import { loadedTheoryText } from "./globals.js";
import { ownTextKey } from "./storage.js";

// In what follows `own` is the teacher's text in use, { name, bytes, converted, replaced }, or
// null for the page's own.

// What the line under the tools says of `own`.
export function ownTextNote(own) {
    if (!own) return "";
    const how = own.converted
        ? `из UTF-8, заменено символов: ${own.replaced} / from UTF-8, ${own.replaced} characters replaced`
        : "как есть / as it is";
    return `Свой текст «${own.name}»: ${how}`;
}

// `own` as the browser keeps it, and back: null where nothing is kept; an error where what is
// kept is not such a text.
export const keptOwnText = (own) => JSON.stringify({
    name: own.name, converted: own.converted, replaced: own.replaced, bytes: toBase64(own.bytes),
});
export function restoredOwnText(kept) {
    const parsed = JSON.parse(kept);
    if (!parsed) return null;
    if (typeof parsed.bytes !== "string") throw new Error("no text kept");
    return { name: String(parsed.name), converted: Boolean(parsed.converted),
             replaced: Number(parsed.replaced) || 0, bytes: fromBase64(parsed.bytes) };
}

// The teacher's text of the page at `pathname`, as `storage` kept it: `files` loads the
// converter; `restart()` starts the program again with the text in use; `say` reports what went
// wrong.
export function createOwnText({ files, storage, pathname, restart, say }) {
    const key = ownTextKey(pathname);
    const byId = (id) => document.getElementById(id);
    const suppliedText = byId("supplied-text"), textNote = byId("text-note");
    let own = null;
    try {
        own = restoredOwnText(storage.get(key));
    } catch {
        storage.remove(key);
    }

    // The converter of teachers' texts (theory_text.js, with the program's code page 866 table,
    // cp866.js), loaded when first needed.
    async function converter() {
        await files.loadScript("cp866.js");
        await files.loadScript("theory_text.js");
        return loadedTheoryText();
    }

    function note() {
        suppliedText.hidden = !own;
        textNote.textContent = ownTextNote(own);
    }

    function keep() {
        if (!own) {
            storage.remove(key);
            return true;
        }
        return storage.set(key, keptOwnText(own));
    }

    // Takes a file as the theory text (a wm.h as it is; a UTF-8 text converted), keeps it, and
    // starts the program again with it.
    async function use(file) {
        const converted = (await converter()).fromFile(new Uint8Array(await file.arrayBuffer()));
        own = { name: file.name, ...converted };
        const kept = keep();
        note();
        if (!kept) textNote.textContent += " (не сохранён в браузере / not kept in the browser)";
        await restart();
    }

    const opened = (file) => use(file).catch((error) => say(`Текст не открыт / The text was not opened: ${error}`));

    function setUp() {
        note();
        const textFile = byId("text-file");
        byId("open-text").addEventListener("click", () => textFile.click());
        textFile.addEventListener("change", () => {
            const [file] = textFile.files;
            textFile.value = "";
            if (file) opened(file);
        });
        suppliedText.addEventListener("click", () => {
            own = null;
            keep();
            note();
            restart();
        });
        // A file dropped anywhere on the page.
        const dragging = (on) => document.documentElement.classList.toggle("dragging", on);
        document.addEventListener("dragover", (event) => {
            if (!event.dataTransfer?.types.includes("Files")) return;
            event.preventDefault();
            dragging(true);
        });
        document.addEventListener("dragleave", (event) => {
            if (event.relatedTarget === null) dragging(false);
        });
        document.addEventListener("drop", (event) => {
            const file = event.dataTransfer?.files[0];
            dragging(false);
            if (!file) return;
            event.preventDefault();
            opened(file);
        });
    }

    return {
        get current() {
            return own;
        },
        converter,
        setUp,
        // Takes `file` as the theory text (as a file opened with the button), reporting failures.
        open: opened,
    };
}
