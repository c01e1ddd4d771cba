// The process entry of the web build: the same program, on the device that draws into the page's
// terminal. The native build compiles this file to nothing; shell/main.cpp is its entry.
#ifdef __EMSCRIPTEN__

#include "console/console.h"
#include "console/web_device.h"
#include "shell/startup.h"

int main() {
    static WebDevice page_terminal;
    attach_device(page_terminal);
    run_program();
}

#endif  // __EMSCRIPTEN__
