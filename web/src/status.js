// The line under the terminal that says whether the program runs or how it ended, and what went
// wrong with the page's own work.

export function say(text) {
    document.getElementById("status").textContent = text;
}
