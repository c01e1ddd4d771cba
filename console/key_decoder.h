// The keyboard half of the terminal: turns the bytes a terminal sends for keystrokes into the keys
// the program reads. A push parser: the terminal core feeds it every byte it reads and tells it
// when no byte has come for EscapeDelayMs; the decoder itself does no I/O, reads no clock and
// allocates nothing.
//
// What it understands:
// - printable ASCII and the C0 control bytes (CR and LF are Enter, DEL and BS are Backspace,
//   Ctrl+C is Break, NUL reads as an unknown extended key because a character 0 would be taken by
//   the program for the first half of an extended key);
// - UTF-8 characters, as their code page 866 byte; one that code page 866 lacks reads as an
//   unknown extended key, except the Latin-1 letters U+00C0..U+00FF, which is how xterm sends
//   Alt+letter when it does not prefix ESC (Alt+X arrives as "ø", U+00F8 = 'x' | 0x80);
// - 8-bit meta: letter | 0x80 as a raw byte that cannot start valid UTF-8 here (not a lead byte,
//   or a lead byte whose next byte is no continuation) is Alt+letter;
// - ESC + letter or digit (Alt+key), and the CSI and SS3 cursor, editing and function keys of
//   xterm, VTE, Konsole, rxvt-unicode, the Linux console, tmux and screen, with or without
//   modifiers (the modifiers are dropped: the PC scan codes read here have no room for them).
//
// Sequences are framed by the ECMA-48 byte classes, so one nobody knows is still taken whole and
// reads as one unknown extended key. The ambiguous cases are settled so:
// - ESC then nothing is Esc; ESC ESC is Esc, and the second ESC starts afresh (ESC ESC [ A is Esc,
//   Up);
// - ESC O then nothing is Alt+O (Alt+Shift+O is sent so); ESC [ or a CSI cut short is one unknown
//   extended key when the timeout comes (ESC [ alone is what Alt+[ sends);
// - a control byte or a byte of 0x80 and above inside a sequence breaks it: what came before is
//   dropped and the breaking byte is decoded as if nothing had preceded it;
// - a sequence longer than MaxSequenceBytes is dropped whole, up to and including its final byte;
// - ESC before a non-ASCII key (Alt+й) makes, with it, one unknown extended key;
// - a UTF-8 character still incomplete at the timeout is dropped, a lone lead byte included;
//   one broken after a continuation byte is dropped; other bytes that are not UTF-8 are dropped
//   unless they are 8-bit meta letters. The byte that broke a character is decoded afresh.
#pragma once

#include <array>
#include <cstdint>

#include "console/keys.h"

// A lone ESC is Esc when nothing follows within this.
inline constexpr int EscapeDelayMs = 40;

// ---- The keys the decoder knows, by what the terminal sends for them.

// Alt+letter, ESC and the letter: the PC scan codes of the letter keys a..z on a QWERTY keyboard.
inline constexpr std::array<std::uint8_t, 26> LetterScanCodes = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a-m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n-z
};
// Alt+1 ... Alt+9, Alt+0.
inline constexpr std::uint8_t AltDigitOne = 120;
inline constexpr std::uint8_t AltDigitZero = 129;

// The keys of CSI (ESC [) and SS3 (ESC O) sequences by their final byte; xterm sends F1-F4 with
// SS3, the others with CSI. rxvt-unicode's Shift and Ctrl arrows end in the lower-case letter.
struct FinalByteKey {
    char final_byte;
    std::uint8_t scan_code;
};
inline constexpr FinalByteKey FinalByteKeys[] = {
    {'A', scan::Up},     {'B', scan::Down},   {'C', scan::Right}, {'D', scan::Left},
    {'H', scan::Home},   {'F', scan::End},    {'P', scan::F1},    {'Q', scan::F1 + 1},
    {'R', scan::F1 + 2}, {'S', scan::F1 + 3},
};

// The keys of CSI number ~ (rxvt-unicode also ends them in $ ^ @) as xterm, VTE, the Linux
// console and rxvt-unicode number them; the first number of a key is xterm's.
struct NumberedKey {
    int number;
    std::uint8_t scan_code;
};
inline constexpr NumberedKey NumberedKeys[] = {
    {2, scan::Insert},  {3, scan::Delete},  {5, scan::PageUp},  {6, scan::PageDown},
    {1, scan::Home},    {7, scan::Home},    {4, scan::End},     {8, scan::End},
    {11, scan::F1},     {12, scan::F1 + 1}, {13, scan::F1 + 2}, {14, scan::F1 + 3},
    {15, scan::F1 + 4}, {17, scan::F1 + 5}, {18, scan::F1 + 6}, {19, scan::F1 + 7},
    {20, scan::F1 + 8}, {21, scan::F10},    {23, scan::F11},    {24, scan::F12},
};

// Decoded keys waiting to be read. Ctrl+C is no key among them but an event: pushing BreakKey
// notes it in `break_typed`, however full the queue is. Pushing another key on a full queue drops
// it.
struct KeyQueue {
    static constexpr int Capacity = 512;

    bool empty() const { return count == 0; }
    int size() const { return count; }
    void push(Key key);
    // The oldest key. On an empty queue, an unknown extended key (nothing acts on it).
    Key pop();
    // Drops the keys; a break stays noted.
    void clear();

    std::array<Key, Capacity> keys{};
    int head = 0;  // index of the oldest key
    int count = 0;
    bool break_typed = false;
};

// The longest escape sequence taken as a key, ESC included; a longer one is dropped.
inline constexpr int MaxSequenceBytes = 32;

struct KeyDecoder {
    enum class State : std::uint8_t {
        Ground,         // nothing pending
        Escape,         // ESC
        ControlString,  // ESC [ or ESC O, then parameter and intermediate bytes
        LinuxFunction,  // ESC [ [: the Linux console's F1-F5, one more byte to come
        Discard,        // an overlong sequence: everything up to its final byte goes
        Utf8,           // a UTF-8 lead byte and fewer continuation bytes than it announces
    };
    State state = State::Ground;
    // The bytes of the sequence or character in progress, ESC included.
    std::array<std::uint8_t, MaxSequenceBytes> bytes{};
    int length = 0;
    // Utf8: the continuation bytes still to come, and the code point so far.
    int utf8_missing = 0;
    char32_t code_point = 0;
};

void decoder_reset(KeyDecoder& decoder);
// Takes one byte from the terminal; appends the keys it completes (zero, one or two) to `out`.
void decoder_feed(KeyDecoder& decoder, std::uint8_t byte, KeyQueue& out);
// No byte came within EscapeDelayMs after the last: resolves what is pending.
void decoder_timeout(KeyDecoder& decoder, KeyQueue& out);
// A sequence or a UTF-8 character is incomplete: the caller should wait at most EscapeDelayMs for
// more, then call decoder_timeout.
bool decoder_waiting(const KeyDecoder& decoder);
