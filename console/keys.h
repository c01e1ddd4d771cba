// The keys the program reads: characters as code page 866 bytes, extended keys as PC scan codes.
#pragma once

#include <cstdint>

// One decoded keystroke. Extended keys carry their PC scan code; the console turns them into the
// pair 0, scan code that the program reads. Break is Ctrl+C as the key decoder reads it: the
// terminal core makes it an event that the console acts on, never a key that waits in the queue.
enum class KeyKind : std::uint8_t { Character, Extended, Break };

struct Key {
    KeyKind kind;
    std::uint8_t code;
    friend bool operator==(const Key&, const Key&) = default;
};

namespace scan {
inline constexpr std::uint8_t AltX = 45;
inline constexpr std::uint8_t F1 = 59;  // F1-F10 are 59-68
inline constexpr std::uint8_t F10 = 68;
inline constexpr std::uint8_t Home = 71;
inline constexpr std::uint8_t Up = 72;
inline constexpr std::uint8_t PageUp = 73;
inline constexpr std::uint8_t Left = 75;
inline constexpr std::uint8_t Right = 77;
inline constexpr std::uint8_t End = 79;
inline constexpr std::uint8_t Down = 80;
inline constexpr std::uint8_t PageDown = 81;
inline constexpr std::uint8_t Insert = 82;
inline constexpr std::uint8_t Delete = 83;
inline constexpr std::uint8_t F11 = 133;
inline constexpr std::uint8_t F12 = 134;
// What an unknown but complete sequence reads as: an extended key that nothing acts on.
inline constexpr std::uint8_t Unknown = 0xFF;
}  // namespace scan

inline constexpr std::uint8_t KeyEnter = 13;
inline constexpr std::uint8_t KeyEsc = 27;
inline constexpr std::uint8_t KeyBackspace = 8;

constexpr Key character_key(std::uint8_t code) {
    return {KeyKind::Character, code};
}
constexpr Key extended_key(std::uint8_t scan_code) {
    return {KeyKind::Extended, scan_code};
}
inline constexpr Key BreakKey{KeyKind::Break, 0};
