#include "console/key_decoder.h"

#include <cstddef>

#include "console/cp866.h"
#include "console/keys.h"

void KeyQueue::push(Key key) {
    if (key.kind == KeyKind::Break) {
        break_typed = true;
        return;
    }
    if (count == Capacity) return;
    keys[static_cast<std::size_t>((head + count) % Capacity)] = key;
    ++count;
}

Key KeyQueue::pop() {
    if (count == 0) return extended_key(scan::Unknown);
    Key key = keys[static_cast<std::size_t>(head)];
    head = (head + 1) % Capacity;
    --count;
    return key;
}

void KeyQueue::clear() {
    head = 0;
    count = 0;
}

namespace {

using State = KeyDecoder::State;

constexpr std::uint8_t Esc = 0x1B;
constexpr Key UnknownKey = extended_key(scan::Unknown);

constexpr bool is_letter(std::uint32_t c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_control(std::uint8_t b) {
    return b < 0x20 || b == 0x7F;
}
// A byte that cannot be inside an escape sequence: it breaks the one in progress.
constexpr bool breaks_sequence(std::uint8_t b) {
    return is_control(b) || b >= 0x80;
}
// rxvt-unicode ends Shift-modified keys with '$', which ECMA-48 counts as an intermediate byte. No
// key sequence uses '$' as an intermediate, so here it ends the sequence.
constexpr bool is_final(std::uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || b == '$';
}
constexpr bool is_parameter(std::uint8_t b) {
    return b >= 0x30 && b <= 0x3F;
}

// What Alt with a printable ASCII key reads as.
constexpr Key alt_key(std::uint32_t c) {
    if (is_letter(c)) return extended_key(LetterScanCodes[(c | 0x20) - 'a']);
    if (c >= '1' && c <= '9') return extended_key(static_cast<std::uint8_t>(AltDigitOne + c - '1'));
    if (c == '0') return extended_key(AltDigitZero);
    return UnknownKey;
}

// A typed character that arrived as UTF-8.
Key character_of(char32_t code_point) {
    int byte = cp866::byte_of(code_point);
    if (byte >= 0) return character_key(static_cast<std::uint8_t>(byte));
    // xterm without metaSendsEscape sends Alt+letter as the character letter | 0x80.
    if (code_point >= 0xC0 && code_point <= 0xFF && is_letter(code_point & 0x7F))
        return alt_key(code_point & 0x7F);
    return UnknownKey;
}

// The number of continuation bytes a UTF-8 lead byte announces; 0 when it cannot lead.
constexpr int continuation_count(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return 0;
}

// Whether `b` may follow the bytes so far. The byte after the lead is narrower for some leads, so
// that overlong forms, surrogates and code points above U+10FFFF are not valid UTF-8.
constexpr bool continues(std::uint8_t lead, bool right_after_lead, std::uint8_t b) {
    std::uint8_t low = 0x80, high = 0xBF;
    if (right_after_lead) {
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    return b >= low && b <= high;
}

// The key a raw byte of 0x80 and above makes when it is not part of UTF-8: an 8-bit meta letter,
// or nothing.
void push_meta(std::uint8_t byte, KeyQueue& out) {
    if (is_letter(byte & 0x7F)) out.push(alt_key(byte & 0x7F));
}

void finish(KeyDecoder& d) {
    d.state = State::Ground;
    d.length = 0;
    d.utf8_missing = 0;
    d.code_point = 0;
}

void append(KeyDecoder& d, std::uint8_t byte) {
    d.bytes[static_cast<std::size_t>(d.length)] = byte;
    ++d.length;
}

// A UTF-8 character that ESC preceded: the bytes start with ESC, the lead comes after it.
bool escaped(const KeyDecoder& d) {
    return d.length > 0 && d.bytes[0] == Esc;
}

void decode_ground(KeyDecoder& d, std::uint8_t byte, KeyQueue& out);

// A byte of 0x80 and above after nothing (Ground) or after ESC (Escape).
void start_utf8(KeyDecoder& d, std::uint8_t lead, KeyQueue& out) {
    int missing = continuation_count(lead);
    if (missing == 0) {
        if (escaped(d))
            out.push(UnknownKey);
        else
            push_meta(lead, out);
        finish(d);
        return;
    }
    append(d, lead);
    d.state = State::Utf8;
    d.utf8_missing = missing;
    d.code_point = lead & (missing == 1 ? 0x1F : missing == 2 ? 0x0F : 0x07);
}

void feed_utf8(KeyDecoder& d, std::uint8_t byte, KeyQueue& out) {
    bool with_esc = escaped(d);
    int lead_index = with_esc ? 1 : 0;
    std::uint8_t lead = d.bytes[static_cast<std::size_t>(lead_index)];
    bool right_after_lead = d.length == lead_index + 1;
    if (!continues(lead, right_after_lead, byte)) {
        // A lead byte with no continuation was an 8-bit meta letter (or nothing); a character
        // broken after its first continuation byte is dropped.
        if (with_esc)
            out.push(UnknownKey);
        else if (right_after_lead)
            push_meta(lead, out);
        finish(d);
        decode_ground(d, byte, out);
        return;
    }
    append(d, byte);
    d.code_point = (d.code_point << 6) | (byte & 0x3F);
    if (--d.utf8_missing > 0) return;
    out.push(with_esc ? UnknownKey : character_of(d.code_point));
    finish(d);
}

void decode_ground(KeyDecoder& d, std::uint8_t byte, KeyQueue& out) {
    switch (byte) {
        case Esc:
            append(d, byte);
            d.state = State::Escape;
            return;
        case 0x00:  // a character 0 would be read as the first half of an extended key
            out.push(UnknownKey);
            return;
        case 0x03:
            out.push(BreakKey);
            return;
        case '\r':
        case '\n':
            out.push(character_key(KeyEnter));
            return;
        case 0x08:
        case 0x7F:
            out.push(character_key(KeyBackspace));
            return;
        default:
            break;
    }
    if (byte >= 0x80)
        start_utf8(d, byte, out);
    else
        out.push(character_key(byte));
}

void feed_escape(KeyDecoder& d, std::uint8_t byte, KeyQueue& out) {
    if (byte == '[' || byte == 'O') {
        append(d, byte);
        d.state = State::ControlString;
    } else if (byte == Esc) {
        out.push(character_key(KeyEsc));  // the new ESC stays pending
    } else if (is_control(byte)) {
        out.push(character_key(KeyEsc));
        finish(d);
        decode_ground(d, byte, out);
    } else if (byte >= 0x80) {
        start_utf8(d, byte, out);
    } else {
        out.push(alt_key(byte));
        finish(d);
    }
}

// The key of the Linux console, xterm and rxvt-unicode sequences ending in ~ (rxvt also $ ^ @).
constexpr Key numbered_key(int number) {
    for (const NumberedKey& key : NumberedKeys)
        if (key.number == number) return extended_key(key.scan_code);
    return UnknownKey;
}

// The key of the cursor keys, Home, End and F1-F4 by the final byte of their sequence.
constexpr Key final_byte_key(std::uint8_t final_byte) {
    // rxvt-unicode: Shift (ESC [) and Ctrl (ESC O) with the arrows.
    if (final_byte >= 'a' && final_byte <= 'd')
        final_byte = static_cast<std::uint8_t>(final_byte - 0x20);
    for (const FinalByteKey& key : FinalByteKeys)
        if (static_cast<std::uint8_t>(key.final_byte) == final_byte)
            return extended_key(key.scan_code);
    return UnknownKey;
}

// A complete ESC [ ... final or ESC O ... final sequence.
Key sequence_key(const KeyDecoder& d) {
    std::uint8_t introducer = d.bytes[1];
    std::uint8_t final_byte = d.bytes[static_cast<std::size_t>(d.length - 1)];
    // Up to two numeric parameters, the key's number and its modifiers; the modifiers are not
    // kept. Private parameters, sub-parameters and intermediates belong to no key here.
    int number = -1;
    int field = 0;
    for (int i = 2; i < d.length - 1; ++i) {
        std::uint8_t c = d.bytes[static_cast<std::size_t>(i)];
        if (c == ';') {
            if (++field > 1) return UnknownKey;
        } else if (c >= '0' && c <= '9') {
            if (field == 0 && number < 10000) number = (number < 0 ? 0 : number * 10) + (c - '0');
        } else {
            return UnknownKey;
        }
    }
    switch (final_byte) {
        case '~':
        case '$':
        case '^':
        case '@':
            return introducer == '[' ? numbered_key(number) : UnknownKey;
        default:
            return final_byte_key(final_byte);
    }
}

void feed_discard(KeyDecoder& d, std::uint8_t byte, KeyQueue& out) {
    if (breaks_sequence(byte)) {
        finish(d);
        decode_ground(d, byte, out);
    } else if (is_final(byte)) {
        finish(d);
    }
}

void feed_control_string(KeyDecoder& d, std::uint8_t byte, KeyQueue& out) {
    bool bare = d.length == 2;  // ESC [ or ESC O and nothing yet
    if (breaks_sequence(byte)) {
        if (bare && d.bytes[1] == 'O') out.push(alt_key('O'));
        finish(d);
        decode_ground(d, byte, out);
        return;
    }
    // A parameter byte after an intermediate is out of order: the sequence is broken, but it
    // still runs to its final byte.
    bool out_of_order = is_parameter(byte) &&
                        !is_parameter(d.bytes[static_cast<std::size_t>(d.length - 1)]) && !bare;
    if (d.length == MaxSequenceBytes || out_of_order) {
        d.state = State::Discard;
        feed_discard(d, byte, out);
        return;
    }
    append(d, byte);
    if (!is_final(byte)) return;
    if (bare && d.bytes[1] == '[' && byte == '[') {
        d.state = State::LinuxFunction;
        return;
    }
    out.push(sequence_key(d));
    finish(d);
}

void feed_linux_function(KeyDecoder& d, std::uint8_t byte, KeyQueue& out) {
    finish(d);
    if (breaks_sequence(byte)) {
        decode_ground(d, byte, out);
    } else if (byte >= 'A' && byte <= 'E') {
        out.push(extended_key(static_cast<std::uint8_t>(scan::F1 + byte - 'A')));
    } else {
        out.push(UnknownKey);
    }
}

}  // namespace

void decoder_reset(KeyDecoder& decoder) {
    finish(decoder);
    decoder.bytes.fill(0);
}

void decoder_feed(KeyDecoder& decoder, std::uint8_t byte, KeyQueue& out) {
    switch (decoder.state) {
        case State::Ground:
            decode_ground(decoder, byte, out);
            return;
        case State::Escape:
            feed_escape(decoder, byte, out);
            return;
        case State::ControlString:
            feed_control_string(decoder, byte, out);
            return;
        case State::LinuxFunction:
            feed_linux_function(decoder, byte, out);
            return;
        case State::Discard:
            feed_discard(decoder, byte, out);
            return;
        case State::Utf8:
            feed_utf8(decoder, byte, out);
            return;
    }
}

void decoder_timeout(KeyDecoder& decoder, KeyQueue& out) {
    switch (decoder.state) {
        case State::Ground:
        case State::Discard:
            break;
        case State::Escape:
            out.push(character_key(KeyEsc));
            break;
        case State::ControlString:
            out.push(decoder.length == 2 && decoder.bytes[1] == 'O' ? alt_key('O') : UnknownKey);
            break;
        case State::LinuxFunction:
            out.push(UnknownKey);
            break;
        case State::Utf8:
            // An incomplete character is dropped; with ESC before it, it was one unknown key.
            if (escaped(decoder)) out.push(UnknownKey);
            break;
    }
    finish(decoder);
}

bool decoder_waiting(const KeyDecoder& decoder) {
    return decoder.state != State::Ground;
}
