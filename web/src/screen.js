// The program's screen: 80x25 cells in the PC's sixteen colours, and the screen as the terminal
// holds it, read into plain values for what reads it (the blinking, the screen reader, the
// picture).

export const Columns = 80, Rows = 25;
export const FontFamily = '"AddrmodesMono", monospace';

// The sixteen PC colours, in ANSI order (the renderer sends PC blue as ANSI 4, and so on).
export const Palette = {
    black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
    blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
    brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55",
    brightYellow: "#ffff55", brightBlue: "#5555ff", brightMagenta: "#ff55ff",
    brightCyan: "#55ffff", brightWhite: "#ffffff",
};
export const DefaultForeground = "#aaaaaa", DefaultBackground = "#000000";

const AnsiColours = Object.values(Palette);
const colourOf = (isDefault, isPalette, value, fallback) =>
    isDefault ? fallback : isPalette ? AnsiColours[value] ?? fallback : fallback;

// The terminal's screen, row by row, each cell as { ch, foreground, background, blink, inverse }:
// its character (a blank for an empty cell) and its colours as CSS colours.
export function screenCells(terminal) {
    const buffer = terminal.buffer.active;
    const rows = [];
    for (let y = 0; y < terminal.rows; y++) {
        const line = buffer.getLine(buffer.viewportY + y);
        const row = [];
        for (let x = 0; x < terminal.cols; x++) {
            const cell = line.getCell(x);
            row.push({
                ch: cell.getChars() || " ",
                foreground: colourOf(cell.isFgDefault(), cell.isFgPalette(), cell.getFgColor(), DefaultForeground),
                background: colourOf(cell.isBgDefault(), cell.isBgPalette(), cell.getBgColor(), DefaultBackground),
                blink: cell.isBlink() !== 0,
                inverse: cell.isInverse() !== 0,
            });
        }
        rows.push(row);
    }
    return rows;
}
