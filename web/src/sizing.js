// The terminal's size: the largest cell, in whole device pixels, at which the 80x25 screen fits
// its area, found apart from applying it (as xterm.js's fit addon proposes a size before it
// resizes). The search takes the font's measures as a function, so that it runs on any font's;
// createSizing measures the page's font in the browser and sizes and places the terminal.
import { Columns, FontFamily, Rows } from "./screen.js";

// The browser takes font sizes in steps of about 1/64 pixel.
export const SizeStep = 1 / 64;
// The cell is up to an eighth taller than the glyph box, where the height leaves room.
export const MaxLineHeight = 1.125;
// A landscape screen at most this high (CSS pixels) is collapsed: the keys beside the terminal.
export const ShortLandscape = 500;
// The room (CSS pixels) kept free on each side of the terminal for the ring that shows it has the
// keyboard (page.css: 3 pixels of outline 1 pixel off the terminal).
export const RingRoom = 5;

// In what follows `font` is { box, renderer }: box(fontSize) is the glyph box xterm.js measures
// at that size, the advance of "W" and the font's ascent plus descent in CSS pixels; renderer is
// "webgl" or "dom".

// The cell xterm.js makes of the glyph box, in device pixels: the WebGL renderer rounds the
// width down to whole pixels, the DOM renderer keeps it; both round the height up.
export function cellAt(font, fontSize, dpr) {
    const box = font.box(fontSize);
    const width = box.width * dpr;
    return { width: font.renderer === "webgl" ? Math.floor(width) : width, height: Math.ceil(box.height * dpr) };
}

// The font size whose cell is `width` device pixels wide: for the WebGL renderer the smallest
// that gives it; for the DOM renderer the one nearest to it (advances come in small steps, so
// a width may be a hair more or less). The advance grows nearly in proportion to the size: the
// search starts from the proportional size, with the size a step beyond it on the side where the
// answer lies, widened until the two hold the answer, and ends within 1/256 pixel of font size.
export function fontSizeFor(font, width, dpr) {
    const proportional = (100 * width) / (font.box(100).width * dpr);
    let small = proportional, large = proportional;
    if (cellAt(font, proportional, dpr).width >= width) {
        for (let reach = SizeStep; small > 0.5 && cellAt(font, small, dpr).width >= width; reach *= 2) {
            large = small;
            small = Math.max(large - reach, 0.5);
        }
    } else {
        for (let reach = SizeStep; cellAt(font, large, dpr).width < width; reach *= 2) {
            small = large;
            large = small + reach;
        }
    }
    while (large - small > SizeStep / 4) {
        const middle = (small + large) / 2;
        if (cellAt(font, middle, dpr).width >= width) large = middle;
        else small = middle;
    }
    if (font.renderer === "webgl") return large;
    const error = (size) => Math.abs(cellAt(font, size, dpr).width - width);
    return error(small) < error(large) ? small : large;
}

// The largest cell, in whole device pixels, at which 80x25 cells fit in `areaWidth` x
// `areaHeight` CSS pixels: { fontSize, width, height, lineHeight }. Where the height leaves room,
// the cell is up to an eighth taller than the glyph box (xterm.js's line height), so that a
// screen whose width limits the terminal fills more of its height.
export function bestFit(font, dpr, areaWidth, areaHeight) {
    const width = areaWidth * dpr, height = areaHeight * dpr;
    // From the widest cell the glyph's proportions allow (a cell a pixel taller, from the
    // rounding, may still not fit), to the narrowest, 2 device pixels.
    const aspect = font.box(100).height / font.box(100).width;
    const widest = Math.min(Math.floor(width / Columns), Math.floor(Math.floor(height / Rows) / aspect) + 1);
    for (let cellWidth = Math.max(widest, 2); ; cellWidth--) {
        // A cell too tall even at a step below its proportional size is passed over at once.
        const below = (100 * cellWidth) / (font.box(100).width * dpr) - SizeStep;
        if (cellWidth > 2 && cellAt(font, below, dpr).height * Rows > height) continue;
        const fontSize = fontSizeFor(font, cellWidth, dpr);
        const glyphHeight = cellAt(font, fontSize, dpr).height;
        if (glyphHeight * Rows > height && cellWidth > 2) continue;
        // xterm.js makes the cell floor(glyph height x line height) high.
        const cellHeight = Math.max(Math.min(Math.floor(height / Rows), Math.floor(glyphHeight * MaxLineHeight)), glyphHeight);
        return { fontSize, width: cellWidth, height: cellHeight, lineHeight: (cellHeight + 0.5) / glyphHeight };
    }
}

// How the DOM renderer's rows stretch their text so that the box-drawing characters fill the
// row, `rowHeight` device pixels high: the layout rounds the font's ascent and descent to whole
// pixels and centres that box in the row, and the vertical line's ink reaches a little beyond the
// font's ascent and descent, but not always to the row's edges. Scaled about the ink's middle
// until it covers the row (which clips what goes beyond), with a pixel to spare for the whole
// pixel the text's baseline is drawn on, a line runs on from row to row. `measures`, in device
// pixels at the cell's font size: the font's ascent and descent, and how far the vertical line's
// ink reaches above and below the baseline. { origin (CSS pixels from the row's top), scale }.
export function rowStretch(measures, rowHeight, dpr) {
    const { ascent, descent, inkAscent, inkDescent } = measures;
    const baseline = (rowHeight - ascent - descent) / 2 + ascent;
    const top = baseline - inkAscent, bottom = baseline + inkDescent;
    const middle = (top + bottom) / 2;
    const scale = (Math.max(middle, rowHeight - middle) + 1) / ((bottom - top) / 2);
    return { origin: middle / dpr, scale: Math.max(scale, 1) };
}

// xterm.js gives its canvas the CSS size of its pixels over the ratio of device to CSS pixels,
// rounded to whole CSS pixels; where the ratio is not whole that is not the canvas's own size, and
// the browser stretches it, blending its pixels (at 2.625 a canvas of 1280 pixels was shown over
// 1281). Each time xterm.js sizes a canvas in `screen` (its .xterm-screen), it is given its exact
// size instead, which the browser shows pixel for pixel wherever it stands. Returns the function
// that makes them exact.
export function keepCanvasesExact(screen) {
    const exact = () => {
        const dpr = window.devicePixelRatio || 1;
        for (const canvas of screen.querySelectorAll("canvas")) {
            for (const [side, pixels] of [["width", canvas.width], ["height", canvas.height]]) {
                // The style keeps six digits of the number: compared to a thousandth of a pixel.
                if (Math.abs(parseFloat(canvas.style[side]) - pixels / dpr) > 1e-3)
                    canvas.style[side] = `${pixels / dpr}px`;
            }
        }
    };
    new MutationObserver(exact).observe(screen, { subtree: true, childList: true, attributes: true,
                                                  attributeFilter: ["style", "width", "height"] });
    exact();
    return exact;
}

// Whether the page is collapsed at a window of `width` x `height`: on a short landscape screen.
export const collapsedAt = (width, height) => width > height && height <= ShortLandscape;

// How far the browser is zoomed in, from the window's outer width (which zooming leaves as it is,
// in Chromium) over its inner width (which it divides): 1 where the two say nothing more (the
// window's own borders, a browser whose outer width zooms too, a phone).
export function zoomOf(outerWidth, innerWidth) {
    const zoom = outerWidth / innerWidth;
    return Number.isFinite(zoom) && zoom >= 1.05 ? zoom : 1;
}

// The area (CSS pixels) the terminal would have at 100 % in a window zoomed by `zoom`, from the
// window and the terminal's area now: the page's other parts as many CSS pixels as now, the window
// `zoom` times as many.
export const unzoomedArea = ({ innerWidth, innerHeight, areaWidth, areaHeight }, zoom) =>
    [areaWidth + innerWidth * (zoom - 1), areaHeight + innerHeight * (zoom - 1)];

// The area the terminal would have on a window turned on its side, from the window now and the
// terminal's area in it (CSS pixels): collapsed on a short screen (the keys, or the button "≡"
// alone, beside it), otherwise with the page's other parts as high as now.
export function turnedArea({ innerWidth, innerHeight, areaWidth, areaHeight, keysShown }) {
    const width = innerHeight, height = innerWidth;
    const sideWidth = keysShown ? 92 : 44;
    const area = collapsedAt(width, height)
        ? [width - sideWidth - 4, height]
        : [width - (innerWidth - areaWidth), height - (innerHeight - areaHeight)];
    return area.map((length) => Math.max(length, 1));
}

// The terminal sized and placed in the page: `touchScreen` (the rotate hint is for touch screens
// alone), `keysShown()` (whether the on-screen keys take room beside the terminal) and
// `closePanels()` (the panels over the terminal close when the page is not collapsed).
export function createSizing({ touchScreen, keysShown, closePanels }) {
    const byId = (id) => document.getElementById(id);
    const root = document.documentElement, mainElement = document.querySelector("main");
    const screenArea = byId("screen-area"), side = byId("side"), terminalElement = byId("terminal");
    const rotateHint = byId("rotate-hint");

    // The browser takes font sizes and advances in small steps, so sizes are found by measuring,
    // not by scaling; each size measured is kept, as the first measure of a size is slow (the
    // browser makes the font at that size).
    const measuring = document.createElement("canvas").getContext("2d");
    const glyphBoxes = new Map();
    function box(fontSize) {
        let measured = glyphBoxes.get(fontSize);
        if (!measured) {
            measuring.font = `${fontSize}px ${FontFamily}`;
            const metrics = measuring.measureText("W");
            measured = { width: metrics.width, height: metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent };
            glyphBoxes.set(fontSize, measured);
        }
        return measured;
    }

    // The ink of the vertical line is measured at a large size, where the canvas's whole pixels
    // do not matter.
    function stretchAt(fontSize, rowHeight, dpr) {
        measuring.font = `1000px ${FontFamily}`;
        const line = measuring.measureText("\u2502");
        const size = fontSize * dpr;
        measuring.font = `${size}px ${FontFamily}`;
        const glyph = measuring.measureText("W");
        return rowStretch({ ascent: glyph.fontBoundingBoxAscent, descent: glyph.fontBoundingBoxDescent,
                            inkAscent: (line.actualBoundingBoxAscent / 1000) * size,
                            inkDescent: (line.actualBoundingBoxDescent / 1000) * size }, rowHeight, dpr);
    }

    const fits = new Map();
    let exactCanvases = null;
    const sizing = {
        renderer: null,   // the terminal's renderer, "dom" or "webgl", which rounds its cells its own way
        cell: null,       // the terminal's cell: { width, height } in device pixels, its font size, the ratio

        // The best fit for `width` x `height` CSS pixels at the ratio `dpr`.
        propose(dpr, width, height) {
            const key = `${sizing.renderer} ${dpr} ${width} ${height}`;
            if (!fits.has(key)) fits.set(key, bestFit({ box, renderer: sizing.renderer }, dpr, width, height));
            return fits.get(key);
        },

        // The best fit for the terminal's area now, the ring's room left round it.
        proposeHere() {
            return sizing.propose(window.devicePixelRatio || 1, screenArea.clientWidth - 2 * RingRoom,
                                  screenArea.clientHeight - 2 * RingRoom);
        },

        // Whether the page is collapsed: in fullscreen, on a short landscape screen, and where
        // the browser is zoomed in so far that the tools and controls, their text grown, would
        // leave the terminal smaller than it is at 100 %: they give way to it, as in fullscreen.
        layOut() {
            let collapsed = Boolean(document.fullscreenElement) || collapsedAt(innerWidth, innerHeight);
            root.classList.toggle("upright", innerHeight > innerWidth);
            root.classList.toggle("collapsed", collapsed);
            if (!collapsed && smallerThanUnzoomed()) {
                collapsed = true;
                root.classList.add("collapsed");
            }
            if (!collapsed) closePanels();
        },

        // Sizes `terminal` to the best fit (`proposed`, where it has just been found) and places
        // it (place).
        fit(terminal, proposed) {
            sizing.layOut();
            const fit = proposed ?? sizing.proposeHere();
            if (terminal.options.fontSize !== fit.fontSize) terminal.options.fontSize = fit.fontSize;
            if (terminal.options.lineHeight !== fit.lineHeight) terminal.options.lineHeight = fit.lineHeight;
            sizing.place(fit);
            // Once the terminal is on the page, its canvases are shown at their own size.
            if (terminal.element) {
                exactCanvases ??= keepCanvasesExact(terminal.element.querySelector(".xterm-screen"));
                exactCanvases();
            }
        },

        // Places the terminal's element for `fit` in the middle of its area, on whole device
        // pixels (a canvas drawn between pixels is blurred), and gives the page's title frame,
        // drawn before the terminal is made, the terminal's font size and cell.
        place(fit) {
            const dpr = window.devicePixelRatio || 1;
            sizing.cell = { width: fit.width, height: fit.height, fontSize: fit.fontSize, dpr };
            // The layout read before anything is changed, so that it is made once.
            const area = screenArea.getBoundingClientRect();
            const { width: sideWidth, height: sideHeight } = side.getBoundingClientRect();
            const place = (start, free) => Math.round((start + Math.max(free, 0) / 2) * dpr) / dpr - start;
            terminalElement.style.left = `${place(area.left, area.width - (Columns * fit.width) / dpr)}px`;
            terminalElement.style.top = `${place(area.top, area.height - (Rows * fit.height) / dpr)}px`;
            const stretch = stretchAt(fit.fontSize, fit.height, dpr);
            terminalElement.style.setProperty("--row-stretch", String(stretch.scale));
            terminalElement.style.setProperty("--row-stretch-origin", `${stretch.origin}px`);
            terminalElement.style.setProperty("--font-size", `${fit.fontSize}px`);
            terminalElement.style.setProperty("--cell-height", `${fit.height / dpr}px`);
            // xterm.js's DOM renderer makes its rows a whole number of CSS pixels wide, and spaces
            // the letters by the width of the cell less the glyph's as it measures it (32 of them
            // in whole pixels): the title frame's rows the same.
            const rowWidth = Math.round((Columns * fit.width) / dpr);
            const measuredGlyph = Math.round((32 * fit.width) / dpr) / 32;
            terminalElement.style.setProperty("--row-width", `${rowWidth}px`);
            terminalElement.style.setProperty("--letter-spacing", `${rowWidth / Columns - measuredGlyph}px`);
            mainElement.style.setProperty("--side-width", `${sideWidth}px`);
            mainElement.style.setProperty("--side-height", `${sideHeight}px`);
            screenArea.style.setProperty("--terminal-width", `${(Columns * fit.width) / dpr}px`);
            screenArea.style.setProperty("--terminal-height", `${(Rows * fit.height) / dpr}px`);
            showRotateHint(dpr, fit);
        },
    };

    // Whether the terminal, in the page laid out as now, would be smaller than in the same window at
    // 100 % zoom.
    function smallerThanUnzoomed() {
        const dpr = window.devicePixelRatio || 1;
        const zoom = zoomOf(outerWidth, innerWidth);
        if (zoom === 1) return false;
        const here = sizing.proposeHere();
        const [width, height] = unzoomedArea({ innerWidth, innerHeight, areaWidth: screenArea.clientWidth,
                                               areaHeight: screenArea.clientHeight }, zoom);
        const unzoomed = sizing.propose(dpr / zoom, width - 2 * RingRoom, height - 2 * RingRoom);
        return here.width < unzoomed.width || here.height < unzoomed.height;
    }

    // "Turn the device" where turning it would give a larger terminal: on a touch screen held
    // upright, when the area the terminal would have on its side takes larger cells.
    function showRotateHint(dpr, fit) {
        let larger = false;
        if (touchScreen && innerHeight > innerWidth && !document.fullscreenElement) {
            const [width, height] = turnedArea({ innerWidth, innerHeight, areaWidth: screenArea.clientWidth,
                                                 areaHeight: screenArea.clientHeight, keysShown: keysShown() });
            larger = sizing.propose(dpr, width - 2 * RingRoom, height - 2 * RingRoom).width > fit.width;
        }
        rotateHint.hidden = !larger;
    }

    return sizing;
}
