/*
 * Turns typed keys into terminal bytes and plays them to the terminal core one burst at a time.
 * The type methods append to script_ and queue each burst's length; wait lets the next burst
 * arrive by moving arrived_ forward, and read_bytes hands out what lies between read_ and
 * arrived_. Output gathers in written_ until a wait without a timeout finds no unread input, which
 * closes the frame and runs the hooks. A run leaves through an exception, either ScriptExhausted
 * or ProcessEnded.
 */
#include "tests/support/scripted_terminal.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "console/console.h"
#include "console/cp866.h"
#include "console/key_decoder.h"

namespace {

// The tables are searched in turn and the first match wins. Final bytes P to S take the SS3 prefix
// ESC O, the others CSI.
std::string extended_bytes(std::uint8_t scan_code) {
    for (const FinalByteKey& key : FinalByteKeys) {
        if (key.scan_code != scan_code) continue;
        bool function_key = key.final_byte >= 'P' && key.final_byte <= 'S';
        return std::string(function_key ? "\x1bO" : "\x1b[") + key.final_byte;
    }
    for (const NumberedKey& key : NumberedKeys)
        if (key.scan_code == scan_code) return "\x1b[" + std::to_string(key.number) + "~";
    // The index in LetterScanCodes is the letter's place in the alphabet, so a match at index 2
    // gives ESC c.
    for (std::size_t letter = 0; letter < LetterScanCodes.size(); ++letter)
        if (LetterScanCodes[letter] == scan_code) return {'\x1b', static_cast<char>('a' + letter)};
    if (scan_code >= AltDigitOne && scan_code < AltDigitOne + 9)
        return {'\x1b', static_cast<char>('1' + scan_code - AltDigitOne)};
    if (scan_code == AltDigitZero)
        return "\x1b"
               "0";
    if (scan_code == scan::Unknown) return std::string(1, '\0');
    throw std::logic_error("no key sends scan code " + std::to_string(scan_code));
}

// Whether the decoder takes `bytes` after a lone ESC as a key of their own: they begin with ESC
// or a control byte.
bool ends_an_escape(std::string_view bytes) {
    auto first = static_cast<unsigned char>(bytes.front());
    return first < 0x20 || first == 0x7F;
}

void append_terminal_bytes(std::string& out, Key key) {
    switch (key.kind) {
        case KeyKind::Break:
            out += '\x03';
            return;
        case KeyKind::Extended:
            out += extended_bytes(key.code);
            return;
        case KeyKind::Character:
            break;
    }
    switch (key.code) {
        case 0:
            throw std::logic_error("the character 0 cannot be typed: it reads as an extended key");
        case KeyEnter:
            out += '\r';
            return;
        case KeyEsc:
            out += '\x1b';
            return;
        case KeyBackspace:
            out += '\x7f';
            return;
        // Sent as bare bytes these two would be read as other keys, so they leave the switch and
        // go out as their glyphs in UTF-8, like the codes from 0x7F up.
        case 3:   // ETX is Ctrl+C
        case 10:  // LF is Enter
            break;
        default:
            if (key.code < 0x7F) {
                out += static_cast<char>(key.code);
                return;
            }
            break;
    }
    const cp866::Utf8& glyph = cp866::Utf8Glyphs[key.code];
    out.append(glyph.bytes.data(), glyph.length);
}

}  // namespace

std::string terminal_bytes(Key key) {
    std::string bytes;
    append_terminal_bytes(bytes, key);
    return bytes;
}

// core_ is declared last, so the script, the clock and the size are ready before the core is given
// this object as its transport and hooks.
ScriptedTerminal::ScriptedTerminal(int columns, int rows)
    : size_{columns, rows}, core_(*this, *this) {}

ScriptedTerminal::~ScriptedTerminal() {
    // This runs before the members are destroyed, so core_ is still whole while it is detached.
    detach_terminal(core_);
}

void ScriptedTerminal::type(const std::vector<Key>& burst) {
    std::size_t start = script_.size();
    bool after_esc = false;
    for (const Key& key : burst) {
        std::size_t at = script_.size();
        append_terminal_bytes(script_, key);
        // Only the bytes just appended are looked at: Esc then Up passes, as Up begins with ESC,
        // but Esc then x throws.
        if (after_esc && !ends_an_escape(std::string_view(script_).substr(at)))
            throw std::logic_error("a key after a lone Esc in one burst makes Alt+key of them");
        after_esc = key == character_key(KeyEsc);
    }
    // An empty burst queues no length, since it would end a wait with nothing to read.
    if (script_.size() > start) bursts_.push_back(script_.size() - start);
}

void ScriptedTerminal::type_each(const std::vector<Key>& keys) {
    for (const Key& key : keys)
        type({key});
}

void ScriptedTerminal::type_bytes(std::string_view bytes) {
    script_ += bytes;
    if (!bytes.empty()) bursts_.push_back(bytes.size());
}

bool ScriptedTerminal::write_bytes(std::string_view bytes) {
    written_.append(bytes);
    return true;
}

int ScriptedTerminal::read_bytes(std::uint8_t* buffer, int capacity) {
    // Bytes of later bursts stay out of reach, and n is 0 when all that arrived has been read.
    int n = std::min(capacity, static_cast<int>(arrived_ - read_));
    std::memcpy(buffer, script_.data() + read_, static_cast<std::size_t>(n));
    read_ += static_cast<std::size_t>(n);
    return n;
}

TerminalEvent ScriptedTerminal::wait(int timeout_ms) {
    using Kind = TerminalEvent::Kind;
    // After a burst of two keys and a read of one byte, the next wait returns here without
    // counting a frame.
    if (read_ < arrived_) return {Kind::Input};
    if (timeout_ms >= 0) {
        clock_ms_ += timeout_ms;
        return {Kind::Timeout};
    }
    // The program waits for a key with nothing typed: its frame is complete.
    ++waits;
    if (on_frame) on_frame(written_);
    written_.clear();
    // This happens before on_wait, so that keys the hook types start a fresh script with offsets
    // at 0.
    if (read_ == script_.size()) {  // all typed has been read: the script starts afresh
        script_.clear();
        arrived_ = read_ = 0;
    }
    if (on_wait) on_wait();
    // Tested after on_wait, which may have typed the next burst.
    if (bursts_.empty()) throw ScriptExhausted{};
    arrived_ += bursts_.front();
    bursts_.pop_front();
    return {Kind::Input};
}

void ScriptedTerminal::end_process(int exit_code, ProcessEnd how, std::string_view report,
                                   std::string_view note) {
    (void)note;  // the console keeps it (end_note)
    throw ProcessEnded{exit_code, how, std::string(report)};
}
