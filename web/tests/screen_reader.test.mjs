// The page for a screen reader, in headless Chromium: in screen-reader mode the browser's
// accessibility tree holds the screen's text without the frame's box-drawing characters, the row
// under the menu's bar marked as current; after each key the rows that changed are announced,
// politely; the mode is remembered; xterm.js's own words are Russian; and axe-core finds nothing
// wrong on a desktop or a phone, with the mode off or on.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import { Expectations, expectScreen } from "./expectations.mjs";
import { isShown, openPage, pressKey, recordTerminalInput, toMenu, useServedBuild, waitForProgram } from "./support.mjs";

const MenuCaptions = ["Прямая адресация", "Косвенная регистровая адресация",
                      "Индексная регистровая адресация", "Относительная адресация по методу совмещения",
                      "Относительно - индексная адресация"];
const BoxDrawing = /[\u2500-\u257f]/;
const Phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const PhoneOnItsSide = { viewport: { width: 568, height: 320 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };
const AxeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const served = useServedBuild();

// The nodes of the page's accessibility tree that assistive technology is given, as CDP gives them.
async function accessibilityNodes(opened) {
    const session = await opened.context.newCDPSession(opened.page);
    try {
        return (await session.send("Accessibility.getFullAXTree")).nodes.filter((node) => !node.ignored);
    } finally {
        await session.detach();
    }
}

// The part of the accessibility tree under the element `selector`, in reading order: the nodes
// given to assistive technology, each { role, name, current (its element's aria-current),
// texts (the names of the nodes under it) }.
async function accessibleOutline(opened, selector) {
    const session = await opened.context.newCDPSession(opened.page);
    try {
        const { root } = await session.send("DOM.getDocument", { depth: 0 });
        const { nodeId } = await session.send("DOM.querySelector", { nodeId: root.nodeId, selector });
        const { node: element } = await session.send("DOM.describeNode", { nodeId });
        const { nodes } = await session.send("Accessibility.getFullAXTree");
        const byId = new Map(nodes.map((node) => [node.nodeId, node]));
        const top = nodes.find((node) => node.backendDOMNodeId === element.backendNodeId);
        const names = (node) => (node.childIds ?? []).flatMap((id) => {
            const child = byId.get(id);
            return !child.ignored && child.name?.value ? [child.name.value] : names(child);
        });
        const outline = [];
        const walk = async (node) => {
            for (const id of node.childIds ?? []) {
                const child = byId.get(id);
                if (!child.ignored) {
                    const { node: backing } = child.backendDOMNodeId === undefined ? {}
                        : await session.send("DOM.describeNode", { backendNodeId: child.backendDOMNodeId });
                    const attributes = backing?.attributes ?? [];
                    const current = attributes[attributes.indexOf("aria-current") + 1] === "true" &&
                        attributes.includes("aria-current");
                    outline.push({ role: child.role?.value, name: child.name?.value ?? "", current, texts: names(child) });
                }
                await walk(child);
            }
        };
        await walk(top);
        return outline;
    } finally {
        await session.detach();
    }
}

// Every name and value in the page's accessibility tree, as the browser gives it to assistive
// technology.
const accessibleTexts = async (opened) => (await accessibilityNodes(opened))
    .flatMap((node) => [node.name?.value, node.value?.value])
    .filter((text) => typeof text === "string" && text.length > 0);

const holdsCaption = (texts, caption) => texts.some((text) => text.includes(caption));

// The screen's text as the page offers it: its shown rows, and which of them is current.
const offeredRows = (page) => page.evaluate(() =>
    [...document.querySelectorAll("#screen-text li")].filter((item) => !item.hidden)
        .map((item) => ({ text: item.textContent, current: item.getAttribute("aria-current") === "true" })));

const announced = (page) => page.evaluate(() =>
    [...document.querySelectorAll("#screen-changes p")].map((line) => line.textContent));

// Turns the reading on with its switch, behind "≡" where the page is collapsed.
async function turnOn(page) {
    await page.waitForFunction(() => window.term);
    const behind = await isShown(page, "#more");
    if (behind) await page.click("#more");
    await page.check("#screen-reader");
    if (behind) await page.click("#more");
    await page.focus(".xterm-helper-textarea");
}

describe("screen-reader mode", () => {
    test("offers the screen's text without box-drawing characters and announces what each key changed", async () => {
        const opened = await openPage(served.browser, served.server.origin);
        const { page } = opened;
        try {
            await turnOn(page);
            // Remembered, the mode is on from the start: the first page is announced as it appears.
            await page.reload();
            await recordTerminalInput(page);
            await waitForProgram(page, 0);
            assert.ok((await announced(page)).includes("НОРИС"), (await announced(page)).join(" | "));
            await pressKey(page, "Space");
            // A page turn: the new page's rows, not "too much output".
            const theory = await announced(page);
            assert.ok(theory.length >= 15, theory.join(" | "));
            assert.ok(!theory.includes("НОРИС"));
            for (const key of ["Space", "Space", "Space"]) await pressKey(page, key);
            await expectScreen(page, "menu");
            const rows = await offeredRows(page);
            for (const caption of MenuCaptions)
                assert.ok(rows.some((row) => row.text === caption), `"${caption}" offered as a row`);
            assert.deepEqual(rows.filter((row) => BoxDrawing.test(row.text)), []);
            // The framed words keep their own text: "Меню" and "Выход Alt+X" stand alone.
            assert.ok(rows.some((row) => row.text === "Меню"));
            assert.ok(rows.some((row) => row.text === "Выход Alt+X"));
            assert.deepEqual(rows.filter((row) => row.current).map((row) => row.text), [MenuCaptions[0]]);
            // The browser gives the rows to assistive technology.
            const texts = await accessibleTexts(opened);
            for (const caption of MenuCaptions) assert.ok(holdsCaption(texts, caption), caption);
            assert.deepEqual(texts.filter((text) => BoxDrawing.test(text)), []);

            // Down: the bar moves; the item it moved to is announced, the one it left is not.
            await pressKey(page, "Down");
            assert.deepEqual(await announced(page), [MenuCaptions[1]]);
            assert.deepEqual((await offeredRows(page)).filter((row) => row.current).map((row) => row.text),
                             [MenuCaptions[1]]);
            // Enter opens the demonstration: what to type is announced; then a digit typed in the
            // code field announces the field alone.
            await pressKey(page, "Enter");
            await expectScreen(page, "indirect register addressing, entry");
            assert.deepEqual(await announced(page), ["Введите Ак, адрес регистра СОЗУ."]);
            await pressKey(page, "1");
            assert.deepEqual(await announced(page), ["Ак: 1"]);
            assert.deepEqual(opened.consoleErrors, []);
        } finally {
            await opened.context.close();
        }
    });

    test("is remembered across a reload, and offers nothing while off", async () => {
        const opened = await openPage(served.browser, served.server.origin);
        const { page } = opened;
        try {
            assert.equal(await page.isChecked("#screen-reader"), false);
            await toMenu(page);
            let texts = await accessibleTexts(opened);
            for (const caption of MenuCaptions) assert.ok(!holdsCaption(texts, caption), caption);
            // The control is there to be found: it has an accessible name.
            assert.ok(texts.some((text) => text.includes("Для диктора")), texts.join(" | "));

            await turnOn(page);
            await page.reload();
            await toMenu(page);
            assert.equal(await page.isChecked("#screen-reader"), true);
            texts = await accessibleTexts(opened);
            for (const caption of MenuCaptions) assert.ok(holdsCaption(texts, caption), caption);

            await page.uncheck("#screen-reader");
            await page.reload();
            await toMenu(page);
            assert.equal(await page.isChecked("#screen-reader"), false);
            texts = await accessibleTexts(opened);
            for (const caption of MenuCaptions) assert.ok(!holdsCaption(texts, caption), caption);
        } finally {
            await opened.context.close();
        }
    });
});

// The demonstrations, each in the run of the expectations file that types its codes: in
// screen-reader mode their panels are groups in the lesson's order (a table for a table), each
// table's rows "адрес A: D" with the row the screen marks (its data digits yellow) current and
// said to be selected; each code but the last announced with what follows, the result with the
// effective address (and the operand, where the screen shows one) as the screen's own cells give
// them, then the keys that follow; no "<<" and no box-drawing character anywhere.
const Binary = (value, width) => value.toString(2).padStart(width, "0");
const Sum = (...digits) => digits.reduce((sum, d) => sum + parseInt(d, 2), 0);
// Each demonstration's groups, its tables (their rows' values in the expectations, their rows and
// the address of the row its result marks) and its effective address and operand, all from the
// values that the screen showed or that were typed.
const table = (values, rows, marked) => ({ values, rows, width: rows === 16 ? 4 : 3, marked });
const Demonstrations = [
    { name: "direct addressing", groups: ["Регистр команд", "Ячейки ОП"],
      tables: [table("memory", 8, (v) => v.get("code"))],
      result: (v) => ({ effective: v.get("code"), operand: v.get("operand") }) },
    { name: "indirect register addressing", groups: ["Регистр команд", "Регистры СОЗУ", "Ячейки ОП"],
      tables: [table("register", 8, (v) => v.get("code")), table("memory", 16, (v) => v.get("effective address"))],
      result: (v) => ({ effective: v.get("effective address"), operand: v.get("operand") }) },
    { name: "indexed register addressing", groups: ["Регистр команд", "Индексные регистры СОЗУ", "Сумматор"],
      tables: [table("index register", 8, (v) => v.get("X"))],
      result: (v) => ({ effective: Binary(Sum(v.get("base address"), v.get("index")), 4) }) },
    { name: "relative addressing by combination", groups: ["Регистр команд", "Базовые регистры СОЗУ", "Совмещение"],
      tables: [table("base register", 8, (v) => v.get("B"))],
      result: (v) => ({ effective: v.get("base").slice(0, 4) + v.get("D") }) },
    { name: "relative-indexed addressing",
      groups: ["Регистр команд", "Базовые регистры СОЗУ", "Индексные регистры СОЗУ", "Сумматор"],
      tables: [table("base register", 8, (v) => v.get("B")), table("index register", 8, (v) => v.get("X"))],
      result: (v) => ({ effective: Binary(Sum(v.get("base"), v.get("index"), v.get("D")), 6) }) },
];

describe("a demonstration read by ear", () => {
    for (const { name, groups, tables, result } of Demonstrations) {
        test(`${name}: its panels as groups in order, its tables row by row, each step and the result announced`, async () => {
            const run = Expectations.runs.find((candidate) => candidate.name === `${name}, one repetition`);
            assert.ok(run, `the expectations have a run of ${name}`);
            const opened = await openPage(served.browser, served.server.origin);
            const { page } = opened;
            try {
                await turnOn(page);
                await recordTerminalInput(page);
                await waitForProgram(page, 0);
                const values = new Map();
                for (const step of run.steps) {
                    for (const key of step.keys) await pressKey(page, key);
                    for (const [value, digits] of Object.entries(step.values ?? {})) values.set(value, digits);
                    await expectScreen(page, step.screen, values);
                    if (!step.screen.startsWith(name)) continue;
                    const outline = await accessibleOutline(opened, "#demo-text");
                    for (const node of outline)
                        for (const text of [node.name, ...node.texts])
                            assert.ok(!BoxDrawing.test(text) && !/<<|>>|<|>/.test(text), text);
                    const said = (await announced(page)).join(" ");
                    // A code typed, and another to come: the code, then what to type next.
                    if (/(second|third) code$/.test(step.screen)) {
                        const typed = Object.values(step.values).at(-1);
                        assert.match(said, new RegExp(` = ${typed}\\. Введите `), said);
                    }
                    if (!step.screen.endsWith("result")) continue;

                    // The groups in order, the result last, with what was said in it.
                    const named = outline.filter((node) => ["group", "table"].includes(node.role));
                    assert.deepEqual(named.map((node) => node.name), [...groups, "Результат"]);
                    const { effective, operand } = result(values);
                    assert.match(said, new RegExp(`Аисп[^.]*= ${effective}\\b`), said);
                    if (operand) assert.match(said, new RegExp(`${effective}: ${operand}\\.`), said);
                    assert.match(said, /\. Enter - ещё раз, Esc - в меню$/);
                    assert.ok(named.at(-1).texts.join(" ").includes(`= ${effective}`), "the result kept to be read");

                    // Each table row by row: its address and data, the row the result marks
                    // current and said to be selected, no other.
                    named.filter((node) => node.role === "table").forEach((node, k) => {
                        const { values: rowsOf, rows, width, marked } = tables[k];
                        const lines = outline.slice(outline.indexOf(node) + 1)
                            .filter((row) => row.role === "row").slice(0, rows);
                        assert.equal(lines.length, rows, node.name);
                        lines.forEach((line, row) => {
                            const address = Binary(row, width);
                            const text = line.texts.join(" ");
                            const selected = address === marked(values);
                            assert.match(text, new RegExp(`^адрес ${address}: ${values.get(`${rowsOf} ${address}`)}` +
                                                          (selected ? ", выбрано" : "$")), node.name);
                            assert.equal(line.current, selected, text);
                        });
                    });
                }
                assert.deepEqual(opened.consoleErrors, []);
            } finally {
                await opened.context.close();
            }
        });
    }
});

test("the terminal is a region with a Russian name that says how to hear it, and xterm.js's own words are Russian", async () => {
    const opened = await openPage(served.browser, served.server.origin);
    const { page } = opened;
    try {
        await waitForProgram(page, 0);
        const named = async () => {
            const nodes = await accessibilityNodes(opened);
            const region = nodes.find((node) => node.role?.value === "region");
            const input = nodes.find((node) => node.role?.value === "textbox");
            return { region: [region?.name?.value, region?.description?.value],
                     input: [input?.name?.value, input?.description?.value] };
        };
        // With the mode off, both the region and its input field (which has the focus) say how to
        // turn it on.
        let names = await named();
        assert.match(names.region[0], /^Экран программы/);
        assert.match(names.input[0], /^Ввод для программы/);
        for (const [, description] of [names.region, names.input])
            assert.match(description ?? "", /включите «Для диктора»/);
        await turnOn(page);
        names = await named();
        for (const [, description] of [names.region, names.input])
            assert.doesNotMatch(description ?? "", /Для диктора/);
        const strings = await page.evaluate(() => [Terminal.strings.promptLabel, Terminal.strings.tooMuchOutput]);
        for (const text of strings) assert.match(text, /^[А-Яа-я]/, text);
    } finally {
        await opened.context.close();
    }
});

describe("axe-core", () => {
    for (const [device, options] of [["a desktop", {}], ["a phone", Phone], ["a phone on its side", PhoneOnItsSide]]) {
        for (const mode of ["off", "on"]) {
            test(`finds nothing on ${device}, screen-reader mode ${mode}, at the menu, in a demonstration and after the end`, async () => {
                const opened = await openPage(served.browser, served.server.origin, options);
                const { page } = opened;
                try {
                    if (mode === "on") await turnOn(page);
                    await toMenu(page);
                    await page.addScriptTag({ content: AxeSource });
                    const check = async (where) => {
                        const { violations, passes } = await page.evaluate(() => window.axe.run(document));
                        assert.ok(passes.length > 10, "axe-core checked the page");
                        assert.deepEqual(violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(", ")}`),
                                         [], where);
                    };
                    await check("at the menu");
                    for (const key of ["Down", "Enter", "1", "0", "1", "Enter"]) await pressKey(page, key);
                    await check("at a demonstration's result");
                    for (const key of ["Esc", "Alt+X", "y"]) await pressKey(page, key);
                    await check("after the end");
                } finally {
                    await opened.context.close();
                }
            });
        }
    }
});

// Names as the browser gives them: the English halves of the page's bilingual texts marked as
// English, so that a screen reader speaks them in English, and none left in a name that cannot
// mark them; the on-screen arrows named by what they do; the heading there on a phone on its side,
// where the tools wait behind "≡".
describe("names", () => {
    test("every English half of the page's texts is marked lang=\"en\", and no name holds one unmarked", async () => {
        const opened = await openPage(served.browser, served.server.origin, Phone);
        const { page } = opened;
        try {
            await page.waitForFunction(() => window.addrmodesPage?.settled);
            const unmarked = await page.evaluate(() => {
                // Latin words of three letters or more, but the names of keys.
                const english = (text) => (text.match(/[A-Za-z]{3,}/g) ?? []).some((word) => !["Alt", "Esc", "Tab", "Shift"].includes(word));
                const found = [];
                const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
                for (let node = walker.nextNode(); node; node = walker.nextNode()) {
                    const element = node.parentElement;
                    if (element.closest("script, .xterm, #screen-text, #demo-text")) continue;
                    if (english(node.textContent) && element.closest("[lang]")?.lang !== "en") found.push(node.textContent.trim());
                }
                for (const element of document.querySelectorAll("[aria-label]"))
                    if (english(element.getAttribute("aria-label"))) found.push(element.getAttribute("aria-label"));
                return found;
            });
            assert.deepEqual(unmarked, []);
            const names = (await accessibilityNodes(opened)).filter((node) => node.role?.value === "button")
                .map((node) => node.name?.value);
            assert.ok(names.some((name) => name?.startsWith("Стрелка вверх")), names.join(" | "));
            assert.ok(names.some((name) => name?.startsWith("Стрелка вниз")), names.join(" | "));
        } finally {
            await opened.context.close();
        }
    });

    test("on a phone on its side the heading and the tools are there for assistive technology behind \"≡\"", async () => {
        const opened = await openPage(served.browser, served.server.origin, PhoneOnItsSide);
        const { page } = opened;
        try {
            await page.waitForFunction(() => window.addrmodesPage?.settled);
            assert.equal(await page.getAttribute("#more", "aria-expanded"), "false");
            const nodes = await accessibilityNodes(opened);
            assert.ok(nodes.some((node) => node.role?.value === "heading" && node.name?.value === "Методы адресации"));
            for (const name of ["Открыть свой текст", "Для диктора"])
                assert.ok(nodes.some((node) => node.name?.value?.startsWith(name)), name);
            // Reached with the keyboard, a control behind "≡" shows the panels.
            await page.focus("#save-picture");
            assert.equal(await page.getAttribute("#more", "aria-expanded"), "true");
            await page.focus(".xterm-helper-textarea");
            assert.equal(await page.getAttribute("#more", "aria-expanded"), "false");
        } finally {
            await opened.context.close();
        }
    });
});

// Where the browser keeps nothing (its storage full, or refused), the page says that the mode and
// the teacher's text will not be remembered, once something was to be kept.
describe("a browser that keeps nothing", () => {
    const Storages = [
        ["full", () => {
            Storage.prototype.setItem = () => { throw new DOMException("full", "QuotaExceededError"); };
        }],
        ["disabled", () => {
            Object.defineProperty(window, "localStorage", { get: () => { throw new DOMException("refused", "SecurityError"); } });
        }],
    ];
    for (const [what, initScript] of Storages) {
        test(`${what}: turning the reading on says it will not be remembered`, async () => {
            const opened = await openPage(served.browser, served.server.origin, { initScript });
            const { page } = opened;
            try {
                await page.waitForFunction(() => window.addrmodesPage?.settled);
                assert.equal(await page.isVisible("#storage-note"), false);
                await page.check("#screen-reader");
                const note = await page.textContent("#storage-note");
                assert.match(note, /«Для диктора» и свой текст не запомнятся/);
                assert.ok(await page.isVisible("#storage-note"));
                assert.equal(await page.getAttribute("#storage-note", "role"), "status");
            } finally {
                await opened.context.close();
            }
        });
    }
});
