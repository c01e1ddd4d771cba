// Screens as the page reads them from its terminal (rows of { ch, foreground, background, blink,
// inverse }), made from text for the tests of what reads them.

export const Black = "#000000", Blue = "#0000aa", Cyan = "#00aaaa";

// An 80x25 screen on `background` with `lines` (row by row from the top, each at column 1), then
// each of `marks` { row, from, to, ...what the cells take } (0-based, `to` not included) applied.
export function screen(lines, { background = Black, marks = [] } = {}) {
    const cells = Array.from({ length: 25 }, (_, y) => [...(lines[y] ?? "").padEnd(80).slice(0, 80)].map((ch) =>
        ({ ch, foreground: "#aaaaaa", background, blink: false, inverse: false })));
    for (const { row, from, to, ...mark } of marks)
        for (let x = from; x < to; x++) Object.assign(cells[row][x], mark);
    return cells;
}
