// A teacher's own text as the page notes and keeps it (web/src/own_text.js), with the base64 it is
// kept in (web/src/base64.js) and the browser's storage where it may refuse (web/src/storage.js),
// in Node.js alone: nothing stale kept where a text cannot be.
import { test } from "node:test";
import assert from "node:assert/strict";
import { fromBase64, toBase64 } from "../../src/base64.js";
import { keepOwnText, keptOwnText, ownTextNote, restoredOwnText } from "../../src/own_text.js";
import { MaxTextBytes } from "../../src/text_files.js";
import { makeStorage } from "../../src/storage.js";

test("base64 of any bytes, short and longer than one run of the encoder, and back", () => {
    const all = Uint8Array.from({ length: 256 }, (_, b) => b);
    const long = Uint8Array.from({ length: 0x8000 * 2 + 5 }, (_, k) => (k * 7919) % 256);
    for (const bytes of [new Uint8Array(0), all, long]) {
        assert.equal(toBase64(bytes), Buffer.from(bytes).toString("base64"));
        assert.deepEqual(fromBase64(toBase64(bytes)), bytes);
    }
});

test("the note names the text, the encoding found or chosen, the characters replaced and the line ends mended", () => {
    assert.equal(ownTextNote(null), "");
    const own = { name: "wm.h", encoding: "cp866", chosen: false, ascii: false, replaced: 0, lineEnds: [] };
    for (const [what, text] of [
        [{}, "Свой текст «wm.h». Кодировка: CP866 (DOS), заменено символов: 0 / Encoding: CP866 (DOS), 0 characters replaced"],
        [{ name: "теория.txt", encoding: "windows-1251", lineEnds: ["LF"] },
         "Свой текст «теория.txt». Кодировка: Windows-1251, заменено символов: 0; концы строк LF заменены на CR LF / " +
         "Encoding: Windows-1251, 0 characters replaced; LF line ends made CR LF"],
        [{ encoding: "utf-8", replaced: 3, lineEnds: ["LF", "CR"] },
         "Свой текст «wm.h». Кодировка: UTF-8, заменено символов: 3; концы строк LF и CR заменены на CR LF / " +
         "Encoding: UTF-8, 3 characters replaced; LF and CR line ends made CR LF"],
        [{ encoding: "koi8-r", chosen: true },
         "Свой текст «wm.h». Кодировка (выбрана): KOI8-R, заменено символов: 0 / Encoding (chosen): KOI8-R, 0 characters replaced"],
        [{ ascii: true }, "Свой текст «wm.h». Кодировка: ASCII, заменено символов: 0 / Encoding: ASCII, 0 characters replaced"],
    ]) assert.equal(ownTextNote({ ...own, ...what }), text);
});

// A text in use as theory_text.js gives it: the file as opened `source`, which may be `bytes`.
const textRead = (bytes, source = bytes) => ({ name: "теория.txt", encoding: "windows-1251", chosen: true, ascii: false,
                                               replaced: 2, lineEnds: ["LF"], bytes, source });

test("kept and restored as it was, the file as opened too where it differs; nothing kept is no text", () => {
    const bytes = Uint8Array.from([0x8f, 0xe0, 13, 10, 0]);
    for (const own of [textRead(bytes), textRead(bytes, Uint8Array.from([0xcf, 0xf0, 10])), textRead(bytes, null)]) {
        const restored = restoredOwnText(keptOwnText(own));
        assert.deepEqual(restored, own);
        if (own.source === own.bytes) assert.equal(restored.source, restored.bytes);
    }
    assert.equal(JSON.parse(keptOwnText(textRead(bytes))).source, null, "the same bytes are kept once");
    assert.equal(restoredOwnText(null), null);
});

test("a text kept before encodings were found comes back as it was read then", () => {
    const bytes = Uint8Array.from([0x8f, 0xe0, 13, 10]);
    const kept = (converted) => JSON.stringify({ name: "wm.h", converted, replaced: 1, bytes: toBase64(bytes) });
    assert.deepEqual(restoredOwnText(kept(false)), { name: "wm.h", replaced: 1, bytes, encoding: "cp866", chosen: false,
                                                     ascii: false, lineEnds: [], source: bytes });
    assert.deepEqual(restoredOwnText(kept(true)), { name: "wm.h", replaced: 1, bytes, encoding: "utf-8", chosen: false,
                                                    ascii: false, lineEnds: [], source: null });
});

test("what is not such a text, or is larger than the page takes, is an error", () => {
    const large = toBase64(new Uint8Array(MaxTextBytes + 1));
    for (const kept of ["{", '{"name":"x"}', '{"bytes":"@@@"}', "[1]", '{"bytes":"","encoding":"cp1252"}',
                        JSON.stringify({ bytes: large, encoding: "cp866" }),
                        JSON.stringify({ bytes: "", encoding: "cp866", source: large })])
        assert.throws(() => restoredOwnText(kept), kept.slice(0, 40));
});

// A storage of the browser's kind that holds at most `quota` characters.
function storageOf(quota) {
    const kept = new Map();
    const used = () => [...kept].reduce((total, [k, v]) => total + k.length + v.length, 0);
    return {
        kept,
        storage: makeStorage(() => ({
            getItem: (k) => kept.get(k) ?? null,
            setItem: (k, v) => {
                const before = kept.get(k);
                kept.set(k, v);
                if (used() <= quota) return;
                if (before === undefined) kept.delete(k);
                else kept.set(k, before);
                throw new Error("QuotaExceededError");
            },
            removeItem: (k) => kept.delete(k),
        })),
    };
}

test("a text that cannot be kept forgets the one kept before: a reload never brings back an older text", () => {
    const { kept, storage } = storageOf(1000);
    const small = textRead(new Uint8Array(100)), large = textRead(new Uint8Array(2000));
    assert.equal(keepOwnText(storage, "k", small), true);
    assert.deepEqual(restoredOwnText(storage.get("k")), small);
    assert.equal(keepOwnText(storage, "k", large), false);
    assert.equal(storage.get("k"), null);
    assert.equal(kept.size, 0);
    // The page's own text again: nothing kept, and that is kept.
    assert.equal(keepOwnText(storage, "k", small), true);
    assert.equal(keepOwnText(storage, "k", null), true);
    assert.equal(storage.get("k"), null);
});

test("a storage that refuses keeps nothing and says so, and never throws", () => {
    const refusing = makeStorage(() => { throw new Error("SecurityError"); });
    assert.equal(refusing.get("k"), null);
    assert.equal(refusing.set("k", "v"), false);
    assert.doesNotThrow(() => refusing.remove("k"));
    const full = makeStorage(() => ({ getItem: () => null, setItem: () => { throw new Error("QuotaExceededError"); } }));
    assert.equal(full.set("k", "v"), false);
    const kept = new Map();
    const working = makeStorage(() => ({ getItem: (k) => kept.get(k) ?? null, setItem: (k, v) => kept.set(k, v),
                                         removeItem: (k) => kept.delete(k) }));
    assert.equal(working.set("k", "v"), true);
    assert.equal(working.get("k"), "v");
    working.remove("k");
    assert.equal(working.get("k"), null);
});
