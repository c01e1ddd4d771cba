// The line under the terminal that says whether the program runs or how it ended, and what went
// wrong with the page's own work.

// Puts `text`, "Russian / English", into `element`, the English half marked as English, so that a
// screen reader speaks it with an English voice.
export function showBilingual(element, text) {
    const divide = text.indexOf(" / ");
    if (divide < 0) {
        element.textContent = text;
        return;
    }
    const english = document.createElement("span");
    english.lang = "en";
    english.textContent = text.slice(divide);
    element.replaceChildren(text.slice(0, divide), english);
}

export function say(text) {
    showBilingual(document.getElementById("status"), text);
}
