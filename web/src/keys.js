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
    // it again.
    const allowDeviceKeyboard = (allowed) => {
        phoneKeyboard.setAttribute("aria-pressed", String(allowed));
        if (allowed) terminal.textarea.removeAttribute("inputmode");
        else terminal.textarea.setAttribute("inputmode", "none");
    };
    phoneKeyboard.hidden = false;
    allowDeviceKeyboard(false);
    phoneKeyboard.addEventListener("click", () => {
        const allowed = phoneKeyboard.getAttribute("aria-pressed") !== "true";
        allowDeviceKeyboard(allowed);
        // The keyboard closes when the field loses the focus; it keeps taking keys after.
        if (!allowed) terminal.blur();
        terminal.focus();
    });
}
