// Writes NAME.gz (gzip, level 9) and NAME.br (brotli, quality 11) beside each file of a folder,
// for a web server that serves a file's compressed copy as it is, where the browser takes it
// (nginx's gzip_static, Apache's mod_rewrite; the README says how), instead of compressing each
// answer itself or not at all. A copy that would not be smaller (a font or a picture compressed
// already) is not written, and one left from before is removed, so that no server sends more than
// the file. `make web` runs it on the page's folder:
//
//   node web/compress.mjs build/web
import { readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";

export const Compressions = [
    [".gz", (bytes) => gzipSync(bytes, { level: 9 })],
    [".br", (bytes) => brotliCompressSync(bytes, { params: {
        [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
        [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length } })],
];
// The file that `name` is a compressed copy of, or null.
function original(name) {
    const suffix = Compressions.map(([ending]) => ending).find((ending) => name.endsWith(ending));
    return suffix ? name.slice(0, -suffix.length) : null;
}

export function compressFolder(folder) {
    const names = new Set(readdirSync(folder));
    for (const name of names) {
        const file = path.join(folder, name);
        if (original(name) !== null) {
            // A copy of a file that is gone.
            if (!names.has(original(name))) rmSync(file);
            continue;
        }
        if (!statSync(file).isFile()) continue;
        const bytes = readFileSync(file);
        for (const [suffix, compress] of Compressions) {
            const packed = compress(bytes);
            if (packed.length < bytes.length) writeFileSync(file + suffix, packed);
            else rmSync(file + suffix, { force: true });
        }
    }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
    if (!process.argv[2]) {
        console.error("usage: node web/compress.mjs FOLDER");
        process.exit(2);
    }
    compressFolder(process.argv[2]);
}
