// A teacher's own text as the page notes and keeps it (web/src/own_text.js), with the base64 it is
// kept in (web/src/base64.js) and the browser's storage where it may refuse (web/src/storage.js),
// in Node.js alone.
import { test } from "node:test";
import assert from "node:assert/strict";
import { fromBase64, toBase64 } from "../../src/base64.js";
import { keptOwnText, ownTextNote, restoredOwnText } from "../../src/own_text.js";
import { makeStorage } from "../../src/storage.js";

test("base64 of any bytes, short and longer than one run of the encoder, and back", () => {
    const all = Uint8Array.from({ length: 256 }, (_, b) => b);
    const long = Uint8Array.from({ length: 0x8000 * 2 + 5 }, (_, k) => (k * 7919) % 256);
    for (const bytes of [new Uint8Array(0), all, long]) {
        assert.equal(toBase64(bytes), Buffer.from(bytes).toString("base64"));
        assert.deepEqual(fromBase64(toBase64(bytes)), bytes);
    }
});

test("the note says the text's name and whether it was converted", () => {
    assert.equal(ownTextNote(null), "");
    assert.equal(ownTextNote({ name: "wm.h", converted: false, replaced: 0 }), "Свой текст «wm.h»: как есть / as it is");
    assert.equal(ownTextNote({ name: "теория.txt", converted: true, replaced: 3 }),
                 "Свой текст «теория.txt»: из UTF-8, заменено символов: 3 / from UTF-8, 3 characters replaced");
});

test("kept and restored as it was; nothing kept is no text; what is not such a text is an error", () => {
    const own = { name: "теория.txt", converted: true, replaced: 2, bytes: Uint8Array.from([0x8f, 0xe0, 13, 10, 0]) };
    assert.deepEqual(restoredOwnText(keptOwnText(own)), own);
    assert.equal(restoredOwnText(null), null);
    for (const kept of ["{", '{"name":"x"}', '{"bytes":"@@@"}', "[1]"])
        assert.throws(() => restoredOwnText(kept), kept);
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
