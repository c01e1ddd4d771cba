// Bytes as base85 text and back: how the one file holds the files inside it, 4 bytes in 5
// characters where base64 takes 5 1/3, so that the file is a sixteenth smaller. The digits are
// Z85's (0-9, a-z, A-Z, then ".-:+=^!/*?&<>()[]{}@%$#") but for "<" and ">", which are "~" and
// "_" here: no run of them closes a <script> element, opens an HTML comment or ends a JSON string.
// Each group of 4 bytes is a number, most significant byte first, written as 5 digits, most
// significant first; a last group of n bytes (1 to 3) is padded with zeros and written as its
// first n + 1 digits.

export const Base85Digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&~_()[]{}@%$#";

export function toBase85(bytes) {
    const codes = new Uint8Array(Math.ceil((bytes.length * 5) / 4));
    let out = 0;
    for (let i = 0; i < bytes.length; i += 4) {
        const left = Math.min(4, bytes.length - i);
        let value = 0;
        for (let j = 0; j < 4; j++) value = value * 256 + (j < left ? bytes[i + j] : 0);
        const group = [];
        for (let j = 0; j < 5; j++, value = Math.floor(value / 85)) group.unshift(Base85Digits.charCodeAt(value % 85));
        for (let j = 0; j <= left; j++) codes[out++] = group[j];
    }
    let text = "";
    for (let i = 0; i < out; i += 0x8000) text += String.fromCharCode(...codes.subarray(i, Math.min(out, i + 0x8000)));
    return text;
}

// Throws where `text` is no such base85. It uses nothing outside itself where it is given the
// digits: the one file runs it from its source text, before any of the page's scripts.
export function fromBase85(text, digits = Base85Digits) {
    const values = new Uint8Array(128).fill(255);
    for (let i = 0; i < 85; i++) values[digits.charCodeAt(i)] = i;
    const rest = text.length % 5;
    if (rest === 1) throw new Error("base85 text of a wrong length");
    const bytes = new Uint8Array(Math.floor(text.length / 5) * 4 + Math.max(0, rest - 1));
    for (let i = 0, out = 0; i < text.length; i += 5) {
        const count = Math.min(5, text.length - i);
        let value = 0;
        for (let j = 0; j < 5; j++) {
            const digit = j < count ? values[text.charCodeAt(i + j)] ?? 255 : 84;
            if (digit === 255) throw new Error("not a base85 digit");
            value = value * 85 + digit;
        }
        if (value > 0xffffffff) throw new Error("a base85 group out of range");
        for (let j = 0; j < count - 1; j++) bytes[out++] = (value >>> (24 - 8 * j)) & 0xff;
    }
    return bytes;
}
