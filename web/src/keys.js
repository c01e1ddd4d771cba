// Keys: which of the browser's keys the terminal leaves to the page, and the on-screen keys of a
// touch screen, each sending what the terminal sends for the key itself.

// What the terminal sends for each on-screen key (`name`, its data-key), with the cursor keys in
// the mode the program has set.
export function keyData(name, applicationCursorKeys) {
    const cursorKeys = applicationCursorKeys ? "\x1bO" : "\x1b[";
    switch (name) {
        case "Backspace": return "\x7f";
        case "Enter": return "\r";
        case "Escape": return "\x1b";
        case "ArrowUp": return cursorKeys + "A";
        case "ArrowDown": return cursorKeys + "B";
        case "Space": return " ";
        case "Alt+X": return "\x1bx";
        default: return name;
    }
}

// What the terminal sends for the key of `event` (a keyboard event: key, ctrlKey, altKey,
// metaKey) pressed before the terminal was made, with the cursor keys in their normal mode, as the
// program's title page has them; null for a key that is not for the program (a modifier alone,
// Tab, a function key, a key with Meta).
const HeldNamedKeys = {
    Enter: "\r", Escape: "\x1b", Backspace: "\x7f", ArrowUp: "\x1b[A", ArrowDown: "\x1b[B",
    ArrowRight: "\x1b[C", ArrowLeft: "\x1b[D", Home: "\x1b[H", End: "\x1b[F", Insert: "\x1b[2~",
    Delete: "\x1b[3~", PageUp: "\x1b[5~", PageDown: "\x1b[6~",
};
export function heldKeyData({ key, ctrlKey, altKey, metaKey }) {
    if (metaKey) return null;
    if (Object.hasOwn(HeldNamedKeys, key)) return HeldNamedKeys[key];
    if ([...key].length !== 1) return null;
    // Ctrl and Alt together are AltGr on many keyboards: the character itself.
    if (ctrlKey && altKey) return key;
    if (ctrlKey) {
        const code = key.toUpperCase().charCodeAt(0);
        return code >= 0x40 && code <= 0x5f ? String.fromCharCode(code & 0x1f) : null;
    }
    return altKey ? `\x1b${key}` : key;
}

// Keys the terminal leaves to the browser (`event`, a keyboard event): Tab and Shift+Tab move the
// focus through the page (no screen of the program needs Tab), and Ctrl+C with text selected
// (`hasSelection()`) copies it; without a selection Ctrl+C goes to the program.
export function browserKey(event, hasSelection) {
    const modifiers = event.ctrlKey || event.altKey || event.metaKey;
    if (event.key === "Tab" && !modifiers) return true;
    return event.key.toLowerCase() === "c" && event.ctrlKey && !event.altKey && !event.metaKey && hasSelection();
}

export const isTouchScreen = () => matchMedia("(any-pointer: coarse)").matches || navigator.maxTouchPoints > 0;

const touchKeys = () => document.getElementById("touch-keys");
export const touchKeysShown = () => !touchKeys().hidden;

// Shows or hides the on-screen keys; the terminal is fitted to the room they leave.
export function showTouchKeys(shown, fitTerminal) {
    touchKeys().hidden = !shown;
    document.getElementById("keys-toggle").setAttribute("aria-pressed", String(shown));
    fitTerminal();
}

// The on-screen keys and their buttons, for `terminal`.
export function setUpKeys(terminal, { touchScreen, fitTerminal }) {
    const keysToggle = document.getElementById("keys-toggle");
    const phoneKeyboard = document.getElementById("phone-keyboard");
    for (const button of touchKeys().querySelectorAll("button[data-key]")) {
        // A tap leaves the focus where it was, so that no keyboard opens and a key pressed
        // later on a real keyboard does not press the on-screen key again.
        button.addEventListener("pointerdown", (event) => event.preventDefault());
        button.addEventListener("click", () => {
            terminal.input(keyData(button.dataset.key, terminal.modes.applicationCursorKeysMode), true);
        });
    }
    keysToggle.addEventListener("click", () => {
        showTouchKeys(!touchKeysShown(), fitTerminal);
        terminal.focus();
    });
    if (!touchScreen) return;
    // On a touch screen the terminal's input field does not bring up the device's own keyboard
    // (a keyboard plugged in still types) until the user asks for it, and the same button closes
    // it again (shown from the start on a touch screen: showPageControls).
    const allowDeviceKeyboard = (allowed) => {
        phoneKeyboard.setAttribute("aria-pressed", String(allowed));
        if (allowed) terminal.textarea.removeAttribute("inputmode");
        else terminal.textarea.setAttribute("inputmode", "none");
    };
    allowDeviceKeyboard(false);
    phoneKeyboard.addEventListener("click", () => {
        const allowed = phoneKeyboard.getAttribute("aria-pressed") !== "true";
        allowDeviceKeyboard(allowed);
        // The keyboard closes when the field loses the focus; it keeps taking keys after.
        if (!allowed) terminal.blur();
        terminal.focus();
    });
}
