// The screen for a screen reader. In screen-reader mode the page offers the screen's text, one
// list item a row, without the box-drawing characters of the frame and the tables (the texts are
// as shown; blanks between them are one), and marks as current a row that holds text on another
// background than most of the window has (the menu's bar, the code being typed). Each time the
// program waits for a key again, it announces, politely, the rows whose text changed and a row
// that took the highlight; a row that only lost it is not read again.
// A demonstration's screen is read as its panels instead, each a group named as the program names
// it, in the order the program gives them (the order of the lesson): a table row by row ("адрес
// 101: 0110"), the selected row current and said to be selected, the marks beside it read as the
// words they point at; the other panels line by line or field by field, the marks ("<<", ">>",
// arrows) left out. What the program says of each step of the demonstration (program.js says what
// a description holds) is announced in place of the rows that changed, and kept in the group
// "Результат".
import { DefaultBackground } from "./screen.js";
import { ScreenReaderKey } from "./storage.js";

const BoxDrawing = /[\u2500-\u257f]/g;
// Marks that point at something, standing alone or at either end of a word: "<" and ">" (single
// or doubled), arrows and triangles.
const Marks = /^[<>‹›«»\u2190-\u21ff\u25b2-\u25c5]+|[<>‹›«»\u2190-\u21ff\u25b2-\u25c5]+$/g;
// Said once after the result of a demonstration.
export const AfterResult = "Enter - ещё раз, Esc - в меню";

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

// ---- A demonstration's screen ------------------------------------------------------------------

// The characters of `cells` on `row` from column `from` to `to` (1-based screen positions).
const stretch = (cells, row, from, to) =>
    cells[row - 1].slice(from - 1, to).map((cell) => cell.ch).join("");

// A stretch of screen as words for the ear: no box-drawing characters, no marks, the blanks
// between words one; binary digits written a blank apart (as the panels write them) one number;
// a Latin A at the start of a Russian word (the screen's "Aисп") the Russian А it is read as.
export function spoken(text) {
    const words = [];
    let inDigits = false;  // the last word is a run of digits written a blank apart
    for (const written of text.replace(BoxDrawing, " ").split(/\s+/)) {
        const word = written.replace(Marks, "");
        if (word === "") continue;
        const digit = /^[01]$/.test(word);
        if (digit && inDigits) words[words.length - 1] += word;
        else words.push(word);
        inDigits = digit;
    }
    return words.join(" ").replace(/(^|[^\p{L}])A(?=[а-яё])/gu, "$1А");
}

// The digits of a field: `digits` cells from (column, row), `step` apart, rightwards or `down`.
function fieldText(cells, { column, row, digits, step = 1, down = false }) {
    let text = "";
    for (let k = 0; k < digits; k++) {
        const cell = down ? cells[row - 1 + k * step]?.[column - 1] : cells[row - 1]?.[column - 1 + k * step];
        text += cell?.ch ?? " ";
    }
    return text.trim();
}

// The panels of a demonstration's screen `cells`, as `layout` (the program's description of the
// screen, program.js) places them, with the rows that `selected` ([{ panel, row }]) names
// selected, in the layout's order: { name, lines: [text] }, or for a table { name, rows: [{ address,
// contents, text, selected }] }: a row reads "адрес A: D", a selected one ", выбрано" and what the
// marks beside it say.
export function readPanels(cells, layout, selected = []) {
    return layout.panels.map((panel, index) => {
        if (panel.table) {
            const { top, rows, address, data, marks = [] } = panel.table;
            return {
                name: panel.name,
                rows: Array.from({ length: rows }, (_, k) => {
                    const row = top + k;
                    const chosen = selected.some((pick) => pick.panel === index && pick.row === k + 1);
                    let contents = spoken(stretch(cells, row, ...data));
                    if (chosen) {
                        const beside = marks.map(([from, to]) => spoken(stretch(cells, row, from, to))).filter(Boolean);
                        contents += beside.length > 0 ? `, выбрано: ${beside.join(", ")}` : ", выбрано";
                    }
                    const named = `адрес ${spoken(stretch(cells, row, ...address))}:`;
                    return { address: named, contents, text: `${named} ${contents}`, selected: chosen };
                }),
            };
        }
        const lines = [];
        for (const item of panel.items ?? []) {
            if (item.area) {
                const [left, top, right, bottom] = item.area;
                for (let row = top; row <= bottom; row++) lines.push(spoken(stretch(cells, row, left, right)));
            } else {
                const digits = fieldText(cells, item);
                if (digits !== "") lines.push(`${item.label}: ${digits}`);
            }
        }
        return { name: panel.name, lines: lines.filter((line) => line !== "") };
    });
}

// The texts of a panel (as readPanels gives them), in reading order.
const textsOf = (panel) => (panel.rows ? panel.rows.map((row) => row.text) : panel.lines);

// What to announce of `panels` after `before` (both as readPanels gives them): the lines and rows
// whose text is new in their panel.
export function changedTexts(before, panels) {
    return panels.flatMap((panel, index) => {
        const old = new Set(before[index]?.name === panel.name ? textsOf(before[index]) : []);
        return textsOf(panel).filter((text) => !old.has(text));
    });
}

export class ScreenReader {
    #on = false;
    #announceOnSettle = false;
    #list;
    #items;
    #demo;
    #changes;
    #input = null;  // the terminal's input field
    // What the screen reader was last told: one { text, highlighted } a row, and the panels of a
    // demonstration as readPanels gives them.
    #announced = [];
    #panels = [];
    // The demonstration whose screen stands, as the program described it, the rows its result
    // selects and what the program said of its steps; null on any other screen.
    #layout = null;
    #selected = [];
    #said = [];
    #demoView = null;  // the groups made for #layout
    // The descriptions the program gave with the picture the terminal is taking in.
    #described = [];

    constructor(rows) {
        this.#list = document.createElement("ul");
        this.#list.id = "screen-text";
        this.#list.className = "visually-hidden";
        this.#list.setAttribute("aria-labelledby", "screen-text-name");
        this.#items = Array.from({ length: rows }, () => {
            const item = document.createElement("li");
            item.hidden = true;
            this.#list.appendChild(item);
            return item;
        });
        this.#demo = document.createElement("div");
        this.#demo.id = "demo-text";
        this.#demo.className = "visually-hidden";
        this.#demo.hidden = true;
        this.#changes = document.createElement("div");
        this.#changes.id = "screen-changes";
        this.#changes.className = "visually-hidden";
        this.#changes.setAttribute("aria-live", "polite");
    }

    get on() {
        return this.#on;
    }

    // Puts the screen's text and its announcements in `container`, beside the terminal, and names
    // `input`, the terminal's input field (which has the focus while keys go to the program).
    attach(container, input) {
        container.append(this.#list, this.#demo, this.#changes);
        this.#input = input;
        input.setAttribute("aria-labelledby", "input-name");
        this.#describeTerminal();
    }

    // Without the mode, the terminal and its input field say how to turn it on.
    #describeTerminal() {
        const description = this.#on ? "focus-help" : "reader-off-help focus-help";
        document.getElementById("terminal").setAttribute("aria-describedby", description);
        this.#input?.setAttribute("aria-describedby", description);
    }

    // The mode on or off; `cells`, the screen now, or null before the terminal holds one.
    setMode(on, cells) {
        this.#on = on;
        document.getElementById("screen-reader").checked = on;
        this.#describeTerminal();
        this.#changes.replaceChildren();
        // What the screen shows now is there to read; what changes from here on is announced.
        const shown = on && cells !== null;
        this.#announced = shown ? readRows(cells) : [];
        this.#panels = shown && this.#layout ? readPanels(cells, this.#layout, this.#selected) : [];
        this.#show(shown, this.#announced, this.#panels);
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

    // What the program says of a demonstration (program.js says what a description holds), taken
    // with the picture it came with once the program waits and the terminal has taken that in.
    described(description) {
        this.#described.push(description);
    }

    // A new run of the program: nothing of the last one's screen stands.
    reset() {
        this.#described = [];
        this.#take([{ kind: "closed" }]);
    }

    // The program waits for a key, or has ended: what it drew for the last key is complete, and
    // is announced once the terminal has taken it in.
    complete() {
        this.#announceOnSettle = true;
    }

    // The terminal has taken in what it was sent: `cells`, the screen it holds.
    settled(cells) {
        const announcing = this.#announceOnSettle;
        this.#announceOnSettle = false;
        const described = announcing ? this.#described.splice(0) : [];
        this.#take(described);
        if (!this.#on) return;
        const rows = readRows(cells);
        const panels = this.#layout ? readPanels(cells, this.#layout, this.#selected) : [];
        this.#show(true, rows, panels);
        if (!announcing) return;
        // What the program said, or else what changed.
        const said = described.filter((description) => description.text);
        let lines = said.map((description) => description.text);
        if (said.some((description) => description.kind === "result")) lines.push(AfterResult);
        if (said.length === 0)
            lines = this.#layout ? changedTexts(this.#panels, panels) : changedRows(this.#announced, rows).map((row) => row.text);
        this.#announced = rows;
        this.#panels = panels;
        if (lines.length > 0) this.#changes.replaceChildren(...lines.map(paragraph));
    }

    // The program's descriptions in order: a demonstration's screen drawn (its panels; nothing
    // selected or said yet), a step or the result (said, and what it selects), the demonstration
    // closed.
    #take(descriptions) {
        for (const description of descriptions) {
            if (description.kind === "screen" || description.kind === "closed") {
                this.#layout = description.kind === "screen" ? description : null;
                this.#selected = [];
                this.#said = [];
                this.#demoView = null;
            } else if (this.#layout) {
                this.#said.push(description.text);
                this.#selected = description.selected ?? this.#selected;
            }
        }
    }

    // Offers the rows (`rows`), or a demonstration's panels (`panels`), or nothing where not `on`.
    #show(on, rows, panels) {
        this.#list.hidden = !on || this.#layout !== null;
        this.#demo.hidden = !on || this.#layout === null;
        if (!on) return;
        if (this.#layout) this.#showPanels(panels);
        else this.#showRows(rows);
    }

    #showRows(rows) {
        rows.forEach((row, y) => {
            const item = this.#items[y];
            setText(item, row.text);
            item.hidden = row.text === "";
            setCurrent(item, row.highlighted);
        });
    }

    // The demonstration's title, then a group a panel (a table for a table), then "Результат"
    // with what the program said of this repetition.
    #showPanels(panels) {
        this.#demoView ??= this.#makeDemoView(panels);
        const { groups, result } = this.#demoView;
        panels.forEach((panel, index) => {
            if (!panel.rows) return fillLines(groups[index], panel.lines);
            panel.rows.forEach((row, k) => {
                const line = groups[index].rows[k];
                setText(line.cells[0], row.address);
                setText(line.cells[1], row.contents);
                setCurrent(line, row.selected);
            });
        });
        fillLines(result, this.#said);
        result.hidden = this.#said.length === 0;
    }

    #makeDemoView(panels) {
        const title = document.createElement("h2");
        title.textContent = this.#layout.title ?? "";
        const groups = panels.map((panel) => {
            if (panel.rows) {
                // A table of data, whatever its looks (the browser might take it for layout).
                const table = document.createElement("table");
                table.setAttribute("role", "table");
                table.setAttribute("aria-label", panel.name);
                const body = table.createTBody();
                for (let k = 0; k < panel.rows.length; k++) {
                    const line = body.insertRow();
                    line.insertCell();
                    line.insertCell();
                }
                return table;
            }
            return namedGroup(panel.name);
        });
        const result = namedGroup("Результат");
        this.#demo.replaceChildren(title, ...groups, result);
        return { groups, result };
    }
}

function namedGroup(name) {
    const group = document.createElement("div");
    group.setAttribute("role", "group");
    group.setAttribute("aria-label", name);
    return group;
}

function setText(element, text) {
    if (element.textContent !== text) element.textContent = text;
}

function setCurrent(element, current) {
    if (current) element.setAttribute("aria-current", "true");
    else element.removeAttribute("aria-current");
}

function paragraph(text) {
    const line = document.createElement("p");
    line.textContent = text;
    return line;
}

// `container` holding one paragraph a text of `texts`, changed only where they differ.
function fillLines(container, texts) {
    const shown = [...container.children].map((line) => line.textContent);
    if (shown.length !== texts.length || shown.some((text, k) => text !== texts[k]))
        container.replaceChildren(...texts.map(paragraph));
}
