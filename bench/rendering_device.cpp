/*
 * Plays a key script against the terminal core in memory and cuts the core's output into frames.
 * wait_for_input moves script keys into typed_ as terminal bytes, read_bytes drains them, and
 * write_bytes gathers output in written_. A wait with no timeout and nothing typed closes the
 * frame, reports it, then fetches the next burst. The process's exit becomes a ProcessEnded
 * exception.
 */
#include "bench/rendering_device.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "console/console.h"
#include "console/cp866.h"
#include "console/keys.h"

namespace {

// The bytes xterm sends for the extended keys the program reads; Alt+letter as ESC and the letter.
struct ExtendedBytes {
    std::uint8_t scan_code;
    const char* bytes;
};
constexpr ExtendedBytes ExtendedKeys[] = {
    {scan::Up, "\x1b[A"},      {scan::Down, "\x1b[B"},      {scan::Right, "\x1b[C"},
    {scan::Left, "\x1b[D"},    {scan::Home, "\x1b[H"},      {scan::End, "\x1b[F"},
    {scan::PageUp, "\x1b[5~"}, {scan::PageDown, "\x1b[6~"}, {scan::Insert, "\x1b[2~"},
    {scan::Delete, "\x1b[3~"}, {scan::AltX, "\x1bx"},       {scan::Unknown, "\x1b[99~"},
};

void append_key(std::string& out, Key key) {
    switch (key.kind) {
        case KeyKind::Break:
            out += '\x03';
            return;
        case KeyKind::Extended:
            for (const ExtendedBytes& e : ExtendedKeys) {
                if (e.scan_code == key.code) {
                    out += e.bytes;
                    return;
                }
            }
            throw std::logic_error("no terminal bytes for scan code " + std::to_string(key.code));
        case KeyKind::Character:
            break;
    }
    if (key.code == KeyBackspace) {
        out += '\x7f';
    } else if (key.code == KeyEnter || key.code == KeyEsc ||
               (key.code >= 0x20 && key.code < 0x7f)) {
        out += static_cast<char>(key.code);
    } else {
        // The remaining control codes and those from 0x7f up go out as UTF-8, so one key may
        // append several bytes.
        const cp866::Utf8& glyph = cp866::Utf8Glyphs[key.code];
        out.append(glyph.bytes.data(), glyph.length);
    }
}

}  // namespace

RenderingDevice::RenderingDevice(int columns, int rows)
    : TerminalCore(static_cast<Transport&>(*this), columns, rows) {}

void RenderingDevice::type(Key key) {
    // Esc then x would leave ESC x in typed_, the same bytes as AltX, so the second key is refused
    // before anything is appended.
    if (after_esc_) throw std::logic_error("a lone Esc must be the last key of its burst");
    append_key(typed_, key);
    after_esc_ = key == character_key(KeyEsc);
}

void RenderingDevice::type_arrived() {
    while (keys.key_available())
        type(keys.next_key());
}

bool RenderingDevice::write_bytes(std::string_view bytes) {
    written_.append(bytes);
    return true;
}

int RenderingDevice::read_bytes(std::uint8_t* buffer, int capacity) {
    int n = std::min(capacity, static_cast<int>(typed_.size()));
    std::memcpy(buffer, typed_.data(), static_cast<std::size_t>(n));
    typed_.erase(0, static_cast<std::size_t>(n));
    return n;
}

Wake RenderingDevice::wait_for_input(int timeout_ms) {
    type_arrived();
    if (!typed_.empty()) return Wake::Input;
    // Nothing sleeps: a 50 ms timeout at clock 100 returns at once with the clock at 150.
    if (timeout_ms >= 0) {
        clock_ms_ += timeout_ms;
        return Wake::Timeout;
    }
    // The program waits for a key with nothing typed: the frame is complete.
    bytes_sent += written_.size();
    ++frames;
    // The view points into written_, so the hook must copy what it keeps before the clear.
    if (on_frame) on_frame(written_);
    written_.clear();
    // Reset before typing, or an Esc that ended the last burst would make the next key throw.
    after_esc_ = false;
    type(keys.next_key());  // the script's next burst (or ScriptExhausted)
    type_arrived();
    return Wake::Input;
}

void RenderingDevice::end_process(int exit_code, ProcessEnd how, std::string_view report) {
    // Stored first, because exit_process is given only the exit code and puts both in its
    // exception.
    how_ = how;
    report_ = report;
    TerminalCore::end_process(exit_code, how, report);
}

void RenderingDevice::exit_process(int exit_code) {
    throw ProcessEnded{exit_code, how_, report_};
}
