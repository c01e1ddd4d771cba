// The web build's device. Everything here but the few calls into the page is what the terminal
// device does: the frame comes from render_frame, the keys from the key decoder.
#include "console/web_device.h"

#include <emscripten.h>

#include <cstdlib>

#include "console/console.h"

namespace {

// What gives the page's terminal its own settings back: colours, cursor, cursor shape.
constexpr char RestoreSequence[] = "\x1b[0m\x1b[?25h\x1b[0 q";

// ---- The page's side (web/device_glue.js defines the Module members used here) ----------------
// The bodies are JavaScript: clang-format keeps out.
// clang-format off

// Hands bytes to the page's terminal.
EM_JS(void, page_write, (const char* bytes, int length),
      { Module.pageOutput(HEAPU8.slice(bytes, bytes + length)); });

// Moves up to `capacity` of the bytes typed so far into `buffer`; returns how many.
EM_JS(int, page_read, (unsigned char* buffer, int capacity), {
    const taken = Module.pageInput.splice(0, capacity);
    HEAPU8.set(taken, buffer);
    return taken.length;
});

// Suspends the program until the page has input, or `timeout_ms` has passed (never when < 0).
EM_ASYNC_JS(void, page_wait, (int timeout_ms), { await Module.pageWaitForInput(timeout_ms); });

EM_JS(void, page_program_ended, (int exit_code), { Module.pageProgramEnded(exit_code); });

// Suspends the program for good.
EM_ASYNC_JS(void, page_halt, (), { await new Promise(() => {}); });
// clang-format on

void write_all(std::string_view bytes) {
    if (!bytes.empty()) page_write(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

WebDevice::WebDevice() {
    decoder_reset(decoder_);
    invalidate_shadow(shadow_);
    // The page's terminal is made exactly the size of the PC screen.
    shadow_.terminal_columns = ScreenWidth;
    shadow_.terminal_rows = ScreenHeight;
}

// ---- Modes ----------------------------------------------------------------------------------

void WebDevice::mode_changed(std::uint16_t mode) {
    if (mode == PageTerminalAsFound) {
        // As found: screen cleared, cursor visible at the top-left in its default shape.
        frame_.clear();
        write_all("\x1b[0m\x1b[H\x1b[2J");
        write_all(RestoreSequence);
        in_program_mode_ = false;
        given_back_ = true;
        return;
    }
    given_back_ = false;
    in_program_mode_ = true;
    invalidate_shadow(shadow_);
}

// ---- Output ---------------------------------------------------------------------------------

void WebDevice::present() {
    if (!in_program_mode_ || given_back_) return;
    frame_.clear();
    render_frame(Screen, shadow_, frame_);
    for (; pending_bells_ > 0; --pending_bells_)
        frame_ += '\a';
    write_all(frame_);
}

// ---- Input ----------------------------------------------------------------------------------

bool WebDevice::take_input() {
    unsigned char bytes[512];
    bool any = false;
    for (int n; (n = page_read(bytes, sizeof bytes)) > 0;) {
        for (int i = 0; i < n; ++i)
            decoder_feed(decoder_, bytes[i], keys_);
        any = true;
    }
    if (any) last_byte_ms_ = emscripten_get_now();
    return any;
}

void WebDevice::resolve_stale_escape() {
    if (decoder_waiting(decoder_) && emscripten_get_now() - last_byte_ms_ >= EscapeDelayMs)
        decoder_timeout(decoder_, keys_);
}

bool WebDevice::key_available() {
    if (!keys_.empty()) return true;
    take_input();
    if (keys_.empty()) resolve_stale_escape();
    return !keys_.empty();
}

Key WebDevice::next_key() {
    for (;;) {
        if (!keys_.empty()) return keys_.pop();
        if (take_input()) continue;
        present();
        int timeout = -1;
        if (decoder_waiting(decoder_)) {
            double left = EscapeDelayMs - (emscripten_get_now() - last_byte_ms_);
            timeout = left > 0 ? static_cast<int>(left) + 1 : 0;
        }
        page_wait(timeout);
        if (!take_input()) resolve_stale_escape();
    }
}

// ---- The end --------------------------------------------------------------------------------

void WebDevice::end_process(int exit_code, ProcessEnd how, std::string_view report) {
    if (how == ProcessEnd::PictureKept && in_program_mode_) {
        present();
        // The report starts on row 25, below the picture, as on a terminal of 25 rows.
        write_all("\x1b[0m\x1b[25H");
        write_all(report);
        write_all(RestoreSequence);
    } else {
        write_all(report);
        if (in_program_mode_) write_all(RestoreSequence);
    }
    in_program_mode_ = false;
    page_program_ended(exit_code);
    page_halt();
    std::abort();  // never reached: the program stays suspended
}
