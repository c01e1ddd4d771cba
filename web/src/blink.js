// Blinking text, as an xterm.js addon: xterm.js keeps the blink attribute but does not show it.
// The addon covers each run of blinking characters with a box in its background colour that comes
// and goes, as the PC's blinking attribute does (page.css makes it blink, and not where reduced
// motion is asked for). The boxes are placed in fractions of the screen, so that they stay on
// their cells whatever size the terminal takes.
import { Columns, Rows } from "./screen.js";

// The runs of blinking characters on a screen (rows of cells, as screenCells reads them), in
// reading order: { column, row, length, background }, 1-based. A run holds neighbouring cells of
// one row on one background; a blank shows nothing that could blink and ends a run.
export function blinkingRuns(cells) {
    const runs = [];
    cells.forEach((row, y) => row.forEach((cell, x) => {
        if (!cell.blink || cell.ch === " ") return;
        const last = runs[runs.length - 1];
        if (last && last.row === y + 1 && last.column + last.length === x + 1 && last.background === cell.background)
            last.length += 1;
        else
            runs.push({ column: x + 1, row: y + 1, length: 1, background: cell.background });
    }));
    return runs;
}

const percent = (part, whole) => `${(100 * part) / whole}%`;

export class BlinkAddon {
    #layer = null;
    // The runs shown: { column, row, length }, 1-based.
    runs = [];

    // Whether the addon shows the runs (it has been loaded into the terminal).
    get active() {
        return this.#layer !== null;
    }

    activate(terminal) {
        this.#layer = document.createElement("div");
        this.#layer.id = "blink-layer";
        terminal.element.querySelector(".xterm-screen").appendChild(this.#layer);
    }

    // Shows the runs of `cells`, the screen the terminal holds now.
    update(cells) {
        if (!this.#layer) return;
        const runs = blinkingRuns(cells);
        this.#layer.replaceChildren(...runs.map((run) => {
            const box = document.createElement("div");
            box.className = "blink";
            Object.assign(box.style, {
                left: percent(run.column - 1, Columns), top: percent(run.row - 1, Rows),
                width: percent(run.length, Columns), height: percent(1, Rows),
                background: run.background,
            });
            return box;
        }));
        this.runs = runs.map(({ column, row, length }) => ({ column, row, length }));
    }

    dispose() {
        this.#layer?.remove();
        this.#layer = null;
        this.runs = [];
    }
}
