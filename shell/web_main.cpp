// The process entry of the web build: the same program, on the device that draws into the page's
// terminal. Only the web build compiles it; shell/main.cpp is the native entry.

#include "console/console.h"
#include "console/web_device.h"
#include "shell/startup.h"

int main() {
    static WebDevice page_terminal;
    attach_terminal(page_terminal.core());
    run_program();
}
