// The search for the terminal's size (web/src/sizing.js), in Node.js alone, on a font measured as
// a browser measures DejaVu Sans Mono: its advance 1233/2048 of the size, taken in steps of 1/64
// pixel of font size, and its ascent plus descent 2384/2048 of the size.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { bestFit, cellAt, collapsedAt, fontSizeFor, MaxLineHeight, rowStretch, turnedArea, unzoomedArea, zoomOf }
    from "../../src/sizing.js";

const box = (fontSize) => ({ width: (Math.round(fontSize * 64) / 64) * (1233 / 2048), height: fontSize * (2384 / 2048) });
const fonts = { webgl: { box, renderer: "webgl" }, dom: { box, renderer: "dom" } };

// The widest whole cell at which 80x25 fit in `width` x `height` CSS pixels, found by trying each
// width with the font size that gives it.
function widestCell(font, dpr, width, height) {
    for (let cell = Math.floor((width * dpr) / 80); cell > 2; cell--) {
        const size = fontSizeFor(font, cell, dpr);
        if (cellAt(font, size, dpr).height * 25 <= height * dpr) return cell;
    }
    return 2;
}

// [what, ratio of device to CSS pixels, the area in CSS pixels]
const Areas = [
    ["a desktop window", 1, 1280, 620],
    ["a 1920x1080 projector, fullscreen", 1, 1920, 1080],
    ["a window narrower than it is high", 1, 500, 900],
    ["a laptop at twice", 2, 1440, 700],
    ["a phone upright", 3, 390, 420],
    ["a phone on its side", 3, 744, 390],
    ["a window at 125 %", 1.25, 1000, 560],
    ["a window at 150 %", 1.5, 1203, 611],
    ["a phone at 2.625 on its side", 2.625, 800, 400],
    ["a phone at 2.625 upright", 2.625, 412, 300],
    ["a phone at 2.75 upright", 2.75, 393, 300],
];

describe("the best fit", () => {
    for (const [renderer, font] of Object.entries(fonts)) {
        for (const [what, dpr, width, height] of Areas) {
            test(`${what}, ${renderer} renderer: the widest whole cell that fits, as tall as the line height allows, its font size and line height as xterm.js takes them`, () => {
                const fit = bestFit(font, dpr, width, height);
                assert.ok(Number.isInteger(fit.width) && Number.isInteger(fit.height), JSON.stringify(fit));
                assert.ok(80 * fit.width <= width * dpr && 25 * fit.height <= height * dpr, JSON.stringify(fit));
                // The font size makes a cell of that width, and xterm.js's line height that height.
                const glyph = cellAt(font, fit.fontSize, dpr);
                if (renderer === "webgl") assert.equal(glyph.width, fit.width);
                else assert.ok(Math.abs(glyph.width - fit.width) < 0.01 * dpr, `${glyph.width} for ${fit.width}`);
                assert.equal(Math.floor(glyph.height * fit.lineHeight), fit.height);
                assert.equal(fit.width, widestCell(font, dpr, width, height));
                assert.equal(fit.height, Math.max(glyph.height, Math.min(Math.floor((height * dpr) / 25),
                                                                         Math.floor(glyph.height * MaxLineHeight))));
            });
        }
    }

    test("an area too small for any cell still gets the narrowest, 2 device pixels", () => {
        assert.equal(bestFit(fonts.webgl, 1, 100, 30).width, 2);
        assert.equal(bestFit(fonts.dom, 2, 40, 40).width, 2);
    });
});

test("the font size for a cell width: the smallest that gives it for WebGL, the nearest for the DOM", () => {
    for (const dpr of [1, 2, 1.5])
        for (let width = 5; width <= 40; width++) {
            const webgl = fontSizeFor(fonts.webgl, width, dpr);
            assert.equal(cellAt(fonts.webgl, webgl, dpr).width, width, `${width} at ${dpr}`);
            assert.ok(cellAt(fonts.webgl, webgl - 1 / 256, dpr).width < width, `${width} at ${dpr}: ${webgl} is not the smallest`);
            const dom = cellAt(fonts.dom, fontSizeFor(fonts.dom, width, dpr), dpr).width;
            // Advances come in steps of 1/64 pixel of font size: the nearest is within half a step.
            assert.ok(Math.abs(dom - width) <= (1233 / 2048 / 64 / 2) * dpr + 1e-9, `${dom} for ${width} at ${dpr}`);
        }
});

test("the DOM renderer's rows stretched until the vertical line covers the row, never shrunk", () => {
    // [row height, ascent, descent, the line's ink above and below the baseline], device pixels
    for (const [rowHeight, ascent, descent, inkAscent, inkDescent] of [[27, 19, 5, 19.6, 5.4], [40, 30, 8, 28, 7],
                                                                     [17, 13, 3, 13.2, 3.3], [20, 14, 4, 30, 30]]) {
        const { origin, scale } = rowStretch({ ascent, descent, inkAscent, inkDescent }, rowHeight, 1);
        const baseline = (rowHeight - ascent - descent) / 2 + ascent;
        const top = origin - (origin - (baseline - inkAscent)) * scale;
        const bottom = origin + (baseline + inkDescent - origin) * scale;
        assert.ok(scale >= 1);
        assert.ok(top <= -1 && bottom >= rowHeight + 1 || scale === 1 && top <= 0 && bottom >= rowHeight,
                  `${rowHeight}: ${top}..${bottom} at ${scale}`);
    }
});

test("collapsed on a short landscape screen; the area a device turned on its side would give", () => {
    assert.deepEqual([[844, 390], [1280, 500], [1280, 501], [390, 844], [500, 500]].map(([w, h]) => collapsedAt(w, h)),
                     [true, true, false, false, false]);
    // A phone upright turns collapsed: the terminal beside the keys (92 px) or the "≡" (44 px).
    const phone = { innerWidth: 390, innerHeight: 844, areaWidth: 390, areaHeight: 500 };
    assert.deepEqual(turnedArea({ ...phone, keysShown: true }), [844 - 92 - 4, 390]);
    assert.deepEqual(turnedArea({ ...phone, keysShown: false }), [844 - 44 - 4, 390]);
    // A tablet upright turns with its panels as high as now.
    assert.deepEqual(turnedArea({ innerWidth: 820, innerHeight: 1180, areaWidth: 800, areaHeight: 900, keysShown: false }),
                     [1180 - 20, 820 - 280]);
});

test("the browser's zoom from the window's outer width over its inner width, and the area it would leave at 100 %", () => {
    // Zoomed in, Chromium's inner width is the outer width over the zoom; a window's own borders
    // or an outer width that zooms too say nothing.
    assert.deepEqual([[1920, 960], [1920, 480], [1920, 1745], [1936, 1920], [1920, 1920], [390, 980], [0, 0]]
        .map(([outer, inner]) => Math.round(zoomOf(outer, inner) * 100) / 100), [2, 4, 1.1, 1, 1, 1, 1]);
    // At 200 % of 1920x1080 the page's other parts keep their CSS pixels: the area gets the rest.
    assert.deepEqual(unzoomedArea({ innerWidth: 960, innerHeight: 540, areaWidth: 944, areaHeight: 448 }, 2),
                     [1904, 988]);
});
