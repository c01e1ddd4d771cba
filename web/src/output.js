// The program's output on its way into the terminal: written into it, or kept until the terminal
// is made (the program starts while xterm.js is still loading). `written()` is called each time
// the terminal has taken in one piece of it.
export function createOutput(written) {
    let terminal = null;
    let unwritten = [];
    const output = {
        pending: 0,  // output handed to the terminal, or kept for it, and not yet parsed by it

        write(bytes) {
            output.pending += 1;
            if (terminal) terminal.write(bytes, parsed);
            else unwritten.push(bytes);
        },

        // The terminal made: what was kept for it goes in.
        into(made) {
            terminal = made;
            for (const bytes of unwritten) terminal.write(bytes, parsed);
            unwritten = [];
        },
    };
    function parsed() {
        output.pending -= 1;
        written();
    }
    return output;
}
