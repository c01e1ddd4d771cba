// What the page takes as a teacher's text file: the encodings it reads one in, and the largest
// file it takes. Both the page (own_text.js, before it loads the converter) and the converter
// (theory_text.js) use them.

// The encodings, in the order the page offers them: `id`, what the page keeps and offers; `name`,
// what it shows; `label`, the browser's TextDecoder's name of it.
export const TextEncodings = [
    { id: "cp866", name: "CP866 (DOS)", label: "ibm866" },
    { id: "windows-1251", name: "Windows-1251", label: "windows-1251" },
    { id: "koi8-r", name: "KOI8-R", label: "koi8-r" },
    { id: "iso-8859-5", name: "ISO-8859-5", label: "iso-8859-5" },
    { id: "x-mac-cyrillic", name: "Mac Cyrillic (x-mac-cyrillic)", label: "x-mac-cyrillic" },
    { id: "utf-8", name: "UTF-8", label: "utf-8" },
    { id: "utf-16le", name: "UTF-16 LE", label: "utf-16le" },
    { id: "utf-16be", name: "UTF-16 BE", label: "utf-16be" },
];
export const encodingById = (id) => TextEncodings.find((encoding) => encoding.id === id);

// The largest file the page takes: it keeps a text in the browser's local storage twice at most
// (as opened, and as the program reads it), in base64, 2.8 million characters at this size, well
// within what every browser's local storage holds for a page (5 million characters or more). A
// theory text is a few kilobytes: the program reads 60 lines of at most 255 characters.
export const MaxTextBytes = 1024 * 1024;

// Why a file of `size` bytes is no theory text, or null where its size is no reason.
export function sizeRefusal(size) {
    if (size === 0) return "файл пуст / the file is empty";
    if (size > MaxTextBytes) {
        const mib = (size / (1024 * 1024)).toFixed(1);
        return `файл в ${mib.replace(".", ",")} МиБ больше 1 МиБ, который страница может сохранить / ` +
               `the file of ${mib} MiB is over the 1 MiB the page can keep`;
    }
    return null;
}
