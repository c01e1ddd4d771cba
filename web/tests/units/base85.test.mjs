// Base85, as the one file holds the files inside it: every length's last group, the digits that
// may stand in a script's JSON string, and text that is no base85 refused rather than read wrong.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { Base85Digits, fromBase85, toBase85 } from "../../src/base85.js";

test("bytes of every length come back as they were, 5 digits to 4 bytes", () => {
    for (const length of [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1023, 65536, 100003]) {
        const bytes = randomBytes(length);
        const text = toBase85(bytes);
        assert.equal(text.length, Math.ceil((length * 5) / 4), `${length} bytes`);
        assert.deepEqual(Buffer.from(fromBase85(text)), bytes, `${length} bytes`);
    }
    // The extremes of a group and of a last group.
    for (const bytes of [[0, 0, 0, 0], [255, 255, 255, 255], [255], [255, 255, 255], [0]])
        assert.deepEqual([...fromBase85(toBase85(Uint8Array.from(bytes)))], bytes);
});

test("the digits are Z85's but for < and >, and none of them can end a JSON string or a script", () => {
    assert.equal(toBase85(Uint8Array.from([0x86, 0x4f, 0xd2, 0x6f, 0xb5, 0x59, 0xf7, 0x5b])), "HelloWorld");
    assert.equal(new Set(Base85Digits).size, 85);
    assert.doesNotMatch(Base85Digits, /[<>"'\\\s]/);
    assert.equal(JSON.stringify(Base85Digits), `"${Base85Digits}"`);
});

test("text that is no base85 is refused", () => {
    for (const [text, reason] of [["a", /length/], ["abcdef", /length/], ["ab<cd", /digit/], ["abcd\u0416", /digit/],
                                  ["#####", /range/], ["%nSc1", /range/]])
        assert.throws(() => fromBase85(text), reason, JSON.stringify(text));
});

test("the decoder given its digits needs nothing outside itself, as the one file runs it", () => {
    const standalone = new Function("text", `return (${fromBase85})(text, ${JSON.stringify(Base85Digits)});`);
    const bytes = randomBytes(1001);
    assert.deepEqual(Buffer.from(standalone(toBase85(bytes))), bytes);
});
