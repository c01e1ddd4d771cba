// The screen for a screen reader. In screen-reader mode the page offers the screen's text, one
// list item a row, without the box-drawing characters of the frame and the tables (the texts are
// as shown; blanks between them are one), and marks as current a row that holds text on another
// background than most of the window has (the menu's bar, the code being typed). Each time the
// program waits for a key again, it announces, politely, the rows whose text changed and a row
// that took the highlight; a row that only lost it is not read again.
import { DefaultBackground } from "./screen.js";
import { ScreenReaderKey } from "./storage.js";

const BoxDrawing = /[\u2500-\u257f]/g;

// The rows of a screen (rows of cells, as screenCells reads them) as { text, highlighted }. The
// usual background is the commonest inside the frame (rows 2 to 23, columns 2 to 79).
export function readRows(cells) {
    const backgrounds = new Map();
    cells.forEach((row, y) => row.forEach((cell, x) => {
        if (y >= 1 && y <= 22 && x >= 1 && x <= 78)
            backgrounds.set(cell.background, (backgrounds.get(cell.background) ?? 0) + 1);
    }));
    const usual = [...backgrounds].sort((a, b) => b[1] - a[1])[0]?.[0] ?? DefaultBackground;
    return cells.map((row) => {
        let text = "", highlighted = false;
        for (const cell of row) {
            const ch = cell.ch.replace(BoxDrawing, " ");
            text += ch;
            if (ch !== " " && cell.background !== usual) highlighted = true;
        }
        return { text: text.replace(/\s+/g, " ").trim(), highlighted };
    });
}

// The rows to announce of `rows` after `before` (both as readRows gives them): those with text
// that changed, or that took the highlight.
export const changedRows = (before, rows) => rows.filter((row, y) => row.text !== "" &&
    (row.text !== before[y]?.text || (row.highlighted && !before[y]?.highlighted)));

export class ScreenReader {
    #on = false;
    #announceOnSettle = false;
    #list;
    #items;
    #changes;
    // What the screen reader was last told, one { text, highlighted } a row.
    #announced = [];

    constructor(rows) {
        this.#list = document.createElement("ul");
        this.#list.id = "screen-text";
        this.#list.className = "visually-hidden";
        this.#list.setAttribute("aria-label", "Текст экрана / The screen's text");
        this.#items = Array.from({ length: rows }, () => {
            const item = document.createElement("li");
            item.hidden = true;
            this.#list.appendChild(item);
            return item;
        });
        this.#changes = document.createElement("div");
        this.#changes.id = "screen-changes";
        this.#changes.className = "visually-hidden";
        this.#changes.setAttribute("aria-live", "polite");
    }

    get on() {
        return this.#on;
    }

    // Puts the screen's text and its announcements in `container`, beside the terminal.
    attach(container) {
        container.append(this.#list, this.#changes);
    }

    // The mode on or off; `cells`, the screen now, or null before the terminal holds one.
    setMode(on, cells) {
        this.#on = on;
        document.getElementById("screen-reader").checked = on;
        this.#list.hidden = !on;
        this.#changes.replaceChildren();
        // What the screen shows now is there to read; what changes from here on is announced.
        this.#announced = on && cells ? readRows(cells) : [];
        if (on && cells) this.#show(this.#announced);
    }

    // The mode's switch, remembered in `storage`; `cells()` reads the screen as the mode changes.
    setUpSwitch(storage, cells, afterwards) {
        const toggle = document.getElementById("screen-reader");
        toggle.addEventListener("change", () => {
            storage.set(ScreenReaderKey, toggle.checked ? "on" : "off");
            this.setMode(toggle.checked, cells());
            afterwards();
        });
    }

    // The program waits for a key, or has ended: what it drew for the last key is complete, and
    // is announced once the terminal has taken it in.
    complete() {
        this.#announceOnSettle = true;
    }

    // The terminal has taken in what it was sent: `cells`, the screen it holds.
    settled(cells) {
        if (!this.#on) return;
        const rows = readRows(cells);
        this.#show(rows);
        if (this.#announceOnSettle) {
            this.#announceOnSettle = false;
            this.#announce(rows);
        }
    }

    #show(rows) {
        rows.forEach((row, y) => {
            const item = this.#items[y];
            if (item.textContent !== row.text) item.textContent = row.text;
            item.hidden = row.text === "";
            if (row.highlighted) item.setAttribute("aria-current", "true");
            else item.removeAttribute("aria-current");
        });
    }

    #announce(rows) {
        const changed = changedRows(this.#announced, rows);
        this.#announced = rows;
        if (changed.length === 0) return;
        this.#changes.replaceChildren(...changed.map((row) => {
            const line = document.createElement("p");
            line.textContent = row.text;
            return line;
        }));
    }
}
