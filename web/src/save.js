// What the page saves: a picture of the screen, and the page itself with the theory text in use:
// as the one file (made by web/one_file_page.mjs as `make web` makes it), and as the SCORM package
// for a course (made by scorm_package.js as `make scorm` makes it).
import { toBase64 } from "./base64.js";
import { loadedScormPackage } from "./globals.js";
import { Columns, FontFamily, Rows } from "./screen.js";

// A file the browser saves: `name`, from a Blob.
export function download(blob, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// The 80x25 screen (`cells`, as screenCells reads them) as a PNG at the size it is shown, `cell`
// ({ width, height } in device pixels, its font size and the ratio): each cell its background and
// its glyph in the page's font, the glyph box stretched to the cell so that the box-drawing
// characters join as on the screen. (The cursor is left out; blinking text is shown.)
export function screenPicture(cells, cell) {
    const { width, height, fontSize, dpr } = cell;
    const canvas = document.createElement("canvas");
    canvas.width = Columns * width;
    canvas.height = Rows * height;
    const context = canvas.getContext("2d");
    context.font = `${fontSize * dpr}px ${FontFamily}`;
    const metrics = context.measureText("W");
    const ascent = metrics.fontBoundingBoxAscent, glyphHeight = ascent + metrics.fontBoundingBoxDescent;
    cells.forEach((row, y) => row.forEach((shown, x) => {
        const [back, fore] = shown.inverse ? [shown.foreground, shown.background] : [shown.background, shown.foreground];
        context.setTransform(1, 0, 0, 1, 0, 0);
        context.fillStyle = back;
        context.fillRect(x * width, y * height, width, height);
        if (shown.ch === " ") return;
        context.setTransform(width / metrics.width, 0, 0, height / glyphHeight, x * width, y * height);
        context.fillStyle = fore;
        context.fillText(shown.ch, 0, ascent);
    }));
    return new Promise((resolve, reject) =>
        canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("no PNG"))), "image/png"));
}

// The one-file writer beside the page, imported at its first use: named apart, so that the
// bundler leaves the import to the browser, and beside the page, not beside this script (which
// runs from a blob: address).
const OneFileWriter = "one_file_page.mjs";

// The one-file writer inside the one file, imported from its text.
async function embeddedWriter(embedded) {
    const module = toBase64(await embedded.unpack("one_file_page.mjs"));
    return import(`data:text/javascript;base64,${module}`);
}

// The files beside the page, fetched, with `theory` (bytes, or null) as wm.h.
const folderFiles = (theory) => async (name) => {
    if (name === "wm.h") return theory;
    const response = await fetch(name, { cache: "no-store" });
    return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
};

// The one-file page with `theory` (bytes, or null) inside, made by the same module as the command
// web/one_file.mjs: from the files beside the page (`files`), or from what the one file holds.
export async function pageWithText(files, theory) {
    const { embedded } = files;
    if (embedded) {
        const writer = await embeddedWriter(embedded);
        return writer.oneFilePage(writer.oneFileParts(embedded, document, theory));
    }
    const writer = await import(new URL(OneFileWriter, document.baseURI).href);
    return writer.oneFilePage(folderFiles(theory));
}

// The SCORM package with `theory` inside, made by the same module as `make scorm`
// (scorm_package.js, loaded at its first use): { name, bytes }. From the files beside the page,
// or from those the one file holds. (Only the one file imports the one-file writer here: a
// learning system may serve the folder's .mjs file as no script at all.)
export async function packageWithText(files, theory) {
    const { embedded } = files;
    const read = embedded ? (await embeddedWriter(embedded)).oneFileParts(embedded, document, theory)
        : folderFiles(theory);
    await files.loadScript("scorm_package.js");
    const { PackageName, scormPackage } = loadedScormPackage();
    return { name: PackageName, bytes: await scormPackage(read) };
}

// The buttons: `picture()` gives the screen and its cell, `theory()` the theory text in use.
export function setUpSaving({ files, picture, theory, say }) {
    document.getElementById("save-picture").addEventListener("click", () => {
        const { cells, cell } = picture();
        screenPicture(cells, cell).then((blob) => download(blob, "addrmodes-screen.png"))
            .catch((error) => say(`Снимок не сделан / No picture: ${error}`));
    });
    document.getElementById("save-page").addEventListener("click", () => {
        theory().then((bytes) => pageWithText(files, bytes))
            .then((html) => download(new Blob([html], { type: "text/html" }), "addrmodes.html"))
            .catch((error) => say(`Страница не сохранена / The page was not saved: ${error}`));
    });
    document.getElementById("save-package").addEventListener("click", () => {
        theory().then((bytes) => packageWithText(files, bytes))
            .then(({ name, bytes }) => download(new Blob([bytes], { type: "application/zip" }), name))
            .catch((error) => say(`Пакет не сохранён / The package was not saved: ${error}`));
    });
}
