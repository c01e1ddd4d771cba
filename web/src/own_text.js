// A teacher's own theory text: opened (the button, or a file dropped on the page), read in the
// encoding found or chosen and converted to the program's (theory_text.js, loaded at its first
// use), kept in the browser for the page at this address, read again in another encoding, and
// left again for the page's own text.
import { fromBase64, toBase64 } from "./base64.js";
import { loadedTheoryText } from "./globals.js";
import { ownTextKey } from "./storage.js";
import { encodingById, MaxTextBytes, sizeRefusal, TextEncodings } from "./text_files.js";

// In what follows `own` is the teacher's text in use, as theory_text.js's fromFile gives it with
// the file's name: { name, bytes, source, encoding, chosen, ascii, replaced, lineEnds } (`source`
// null where it is not known), or null for the page's own.

// What the line under the tools says of `own`.
export function ownTextNote(own) {
    if (!own) return "";
    const encoding = own.ascii ? "ASCII" : encodingById(own.encoding)?.name ?? own.encoding;
    const [found, foundEn] = own.chosen ? ["Кодировка (выбрана)", "Encoding (chosen)"] : ["Кодировка", "Encoding"];
    const ends = own.lineEnds.join(" и "), endsEn = own.lineEnds.join(" and ");
    return `Свой текст «${own.name}». ${found}: ${encoding}, заменено символов: ${own.replaced}` +
        (ends ? `; концы строк ${ends} заменены на CR LF` : "") +
        ` / ${foundEn}: ${encoding}, ${own.replaced} characters replaced` +
        (endsEn ? `; ${endsEn} line ends made CR LF` : "");
}

// `own` as the browser keeps it, and back: null where nothing is kept; an error where what is kept
// is not such a text. The file as opened is kept only where it differs from what the program
// reads (`sameSource`). A text kept before the page found encodings ({ name, converted,
// replaced, bytes }) comes back as code page 866 or UTF-8, as it was read then, without the file
// as opened where it was converted.
export const keptOwnText = (own) => JSON.stringify({
    name: own.name, encoding: own.encoding, chosen: own.chosen, ascii: own.ascii, replaced: own.replaced,
    lineEnds: own.lineEnds, bytes: toBase64(own.bytes), sameSource: own.source === own.bytes,
    source: own.source === own.bytes || own.source === null ? null : toBase64(own.source),
});
export function restoredOwnText(kept) {
    const parsed = JSON.parse(kept);
    if (!parsed) return null;
    if (typeof parsed.bytes !== "string") throw new Error("no text kept");
    const bytes = fromBase64(parsed.bytes);
    const read = { name: String(parsed.name), replaced: Number(parsed.replaced) || 0, bytes };
    if (!("encoding" in parsed)) {
        return { ...read, encoding: parsed.converted ? "utf-8" : "cp866", chosen: false, ascii: false, lineEnds: [],
                 source: parsed.converted ? null : bytes };
    }
    if (!encodingById(parsed.encoding)) throw new Error("no such encoding");
    const source = typeof parsed.source === "string" ? fromBase64(parsed.source) : parsed.sameSource ? bytes : null;
    if (Math.max(bytes.length, source?.length ?? 0) > MaxTextBytes) throw new Error("the text kept is too large");
    return { ...read, encoding: parsed.encoding, chosen: Boolean(parsed.chosen), ascii: Boolean(parsed.ascii),
             lineEnds: Array.isArray(parsed.lineEnds) ? parsed.lineEnds.map(String) : [], source };
}

// Keeps `own` (null: nothing) under `key` in `storage`; where it cannot be kept, forgets what was
// kept before, so that a reload never brings back an older text. Whether it was kept.
export function keepOwnText(storage, key, own) {
    if (own && storage.set(key, keptOwnText(own))) return true;
    storage.remove(key);
    return !own;
}

// The teacher's text of the page at `pathname`, as `storage` kept it: `files` loads the
// converter; `restart()` starts the program again with the text in use; `say` reports what went
// wrong.
export function createOwnText({ files, storage, pathname, restart, say }) {
    const key = ownTextKey(pathname);
    const byId = (id) => document.getElementById(id);
    const suppliedText = byId("supplied-text"), textNote = byId("text-note");
    const encodingControl = byId("encoding-control"), encodingChoice = byId("text-encoding");
    let own = null;
    try {
        own = restoredOwnText(storage.get(key));
    } catch {
        storage.remove(key);
    }

    // The converter of teachers' texts (theory_text.js, with the program's code page 866 table,
    // cp866.js, and the detector of encodings), loaded when first needed.
    async function converter() {
        await files.loadScript("cp866.js");
        await files.loadScript("theory_text.js");
        return loadedTheoryText();
    }

    function note(kept = true) {
        suppliedText.hidden = !own;
        encodingControl.hidden = !own?.source;
        encodingChoice.value = own?.encoding ?? "";
        textNote.textContent = ownTextNote(own);
        if (!kept) textNote.textContent += " (не сохранён в браузере: после перезагрузки будет текст страницы / " +
            "not kept in the browser: after a reload, the page's own text)";
    }

    // Reads the file `name` (`file()` gives its bytes, or a promise of them) in the encoding
    // `chosen` (null: found) as the theory text, keeps it, and starts the program again with it; a
    // file that is no theory text leaves the text in use as it is.
    async function use(name, file, chosen) {
        const read = (await converter()).fromFile(await file(), chosen);
        own = { name, ...read };
        note(keepOwnText(storage, key, own));
        await restart();
    }

    const refused = (error) => say(`Текст не открыт / The text was not opened: ${error.message ?? error}`);
    // A file opened or dropped: refused by its size before it is read.
    function opened(file) {
        const tooLarge = sizeRefusal(file.size);
        if (tooLarge) return refused(tooLarge);
        return use(file.name, async () => new Uint8Array(await file.arrayBuffer()), null).catch(refused);
    }

    function setUp() {
        // An option holds text alone, so it is in one language: the encodings' names are spoken as
        // the English names they are.
        encodingChoice.add(new Option("найти заново", ""));
        for (const { id, name } of TextEncodings) {
            const option = new Option(name, id);
            option.lang = "en";
            encodingChoice.add(option);
        }
        note();
        const textFile = byId("text-file");
        byId("open-text").addEventListener("click", () => textFile.click());
        textFile.addEventListener("change", () => {
            const [file] = textFile.files;
            textFile.value = "";
            if (file) opened(file);
        });
        // The text in use read again, in the encoding chosen or found.
        encodingChoice.addEventListener("change", () => {
            const { name, source } = own ?? {};
            if (!source) return;
            use(name, () => source, encodingChoice.value || null).catch((error) => {
                note();
                refused(error);
            });
        });
        suppliedText.addEventListener("click", () => {
            own = null;
            keepOwnText(storage, key, null);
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
