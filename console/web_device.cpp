// The web build's device: the page's terminal as the terminal core's transport.
#include "console/web_device.h"

#include <emscripten.h>

#include <array>
#include <cstdlib>

namespace {

// ---- The page's side (web/device_glue.js defines the Module members used here) ----------------
// The bodies are JavaScript: clang-format keeps out.
// clang-format off

// Hands bytes to the page's terminal.
EM_JS(void, page_write, (const char* bytes, int length),
      { Module.pageOutput(HEAPU8.slice(bytes, bytes + length)); });

// Hands the page what the program says of the picture, as JSON in UTF-8.
EM_JS(void, page_describe, (const char* text, int length),
      { Module.pageDescription(new TextDecoder().decode(HEAPU8.slice(text, text + length))); });

// Moves up to `capacity` of the bytes typed so far into `buffer`; returns how many.
EM_JS(int, page_read, (unsigned char* buffer, int capacity), {
    const taken = Module.pageTakeInput(capacity);
    HEAPU8.set(taken, buffer);
    return taken.length;
});

// How many bytes have been typed and not read yet.
EM_JS(int, page_input_length, (), { return Module.pageInputLength(); });

// Suspends the program until the page has input, or `timeout_ms` has passed (never when < 0).
EM_ASYNC_JS(void, page_wait, (int timeout_ms), { await Module.pageWaitForInput(timeout_ms); });

EM_JS(void, page_program_ended, (int exit_code), { Module.pageProgramEnded(exit_code); });

// Suspends the program for good.
EM_ASYNC_JS(void, page_halt, (), { await new Promise(() => {}); });
// clang-format on

}  // namespace

bool WebDevice::write_bytes(std::string_view bytes) {
    if (!bytes.empty()) page_write(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

int WebDevice::read_bytes(std::uint8_t* buffer, int capacity) {
    return page_read(buffer, capacity);
}

// The page's terminal has no signals: a wait ends with input, or when its time has passed.
TerminalEvent WebDevice::wait(int timeout_ms) {
    using Kind = TerminalEvent::Kind;
    if (page_input_length() > 0) return {Kind::Input};
    if (timeout_ms == 0) return {Kind::Timeout};
    page_wait(timeout_ms);
    if (page_input_length() > 0) return {Kind::Input};
    return {timeout_ms > 0 ? Kind::Timeout : Kind::Woken};
}

void WebDevice::describe(const ProgramDescription& description) {
    std::array<char, JsonCapacity> text;
    std::size_t length = write_description_json(description, text);
    page_describe(text.data(), static_cast<int>(length));
}

long long WebDevice::now_ms() {
    return static_cast<long long>(emscripten_get_now());
}

void WebDevice::end_process(int exit_code, ProcessEnd how, std::string_view report,
                            std::string_view note) {
    (void)how;
    (void)report;
    (void)note;
    page_program_ended(exit_code);
    page_halt();
    std::abort();  // never reached: the program stays suspended
}
