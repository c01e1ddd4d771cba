// The title frame's markup (web/title_frame.mjs), in Node.js with the page's xterm.js: the program's
// bytes read into cells and written as rows of runs, what the markup cannot show refused, and the
// page's own markup (build/web/index.html) the one the native program's title frame makes now.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { frameMarkup, terminalScreen, titleFrame } from "../title_frame.mjs";
import { SourceDir, WebDir } from "./support.mjs";

const Program = path.join(SourceDir, "build", "addrmodes");

test("a frame's cells become a row of runs of one colour each, in the xterm.js palette's classes", async () => {
    // The cursor hidden; bright yellow on blue, then light magenta on black, then the default
    // colours; the text escaped for HTML; a line further down.
    const bytes = Buffer.from("\x1b[?25l\x1b[93;44m<A&\x1b[95;40mБВ\x1b[0m  x\x1b[3;1H\x1b[92;45mz", "utf8");
    const screen = await terminalScreen(bytes);
    assert.equal(screen.rows.length, 25);
    assert.ok(screen.rows.every((row) => row.length === 80));
    assert.deepEqual(screen.rows[0].slice(0, 6), [
        { ch: "<", fg: 11, bg: 4 }, { ch: "A", fg: 11, bg: 4 }, { ch: "&", fg: 11, bg: 4 },
        { ch: "Б", fg: 13, bg: 0 }, { ch: "В", fg: 13, bg: 0 }, { ch: " ", fg: null, bg: null }]);
    const { rows, style } = frameMarkup(screen);
    const lines = rows.split("\n");
    assert.equal(lines.length, 25);
    assert.equal(lines[0], `<div><span class="t11 u4">&lt;A&amp;</span><span class="t13 u0">БВ</span>` +
                           `<span>  x${" ".repeat(72)}</span></div>`);
    assert.equal(lines[1], `<div><span>${" ".repeat(80)}</span></div>`);
    assert.equal(lines[2], `<div><span class="t10 u5">z</span><span>${" ".repeat(79)}</span></div>`);
    assert.deepEqual(style.split("\n"), [
        "#title-frame .t10{color:#55ff55}", "#title-frame .t11{color:#ffff55}", "#title-frame .t13{color:#ff55ff}",
        "#title-frame .u0{background-color:#000000}", "#title-frame .u4{background-color:#0000aa}",
        "#title-frame .u5{background-color:#aa00aa}"]);
});

test("what the markup does not show is refused: the cursor, blinking, other colours, wide characters", async () => {
    const Refused = [
        ["the cursor shown", "x", /cursor/],
        ["blinking", "\x1b[?25l\x1b[5mx", /attribute/],
        ["inverse", "\x1b[?25l\x1b[7mx", /attribute/],
        ["a colour of 256", "\x1b[?25l\x1b[38;5;100mx", /colour/],
        ["a colour by its value", "\x1b[?25l\x1b[48;2;1;2;3mx", /colour/],
        ["a wide character", "\x1b[?25l中", /wide/],
    ];
    for (const [what, text, message] of Refused) {
        await assert.rejects(async () => frameMarkup(await terminalScreen(Buffer.from(text, "utf8"))),
                             message, what);
    }
});

test("the page's title frame is the one the native program writes now", async () => {
    if (!existsSync(Program)) throw new Error(`no ${Program}: run make build first`);
    const html = readFileSync(path.join(WebDir, "index.html"), "utf8");
    const { rows, style } = await titleFrame(Program, WebDir);
    assert.ok(html.includes(`<div id="title-frame" aria-hidden="true">\n${rows}\n</div>`), "the frame's rows");
    assert.ok(html.includes(`<style id="title-frame-colours">\n${style}\n</style>`), "the frame's colours");
    assert.match(rows, /НОРИС/);
});
