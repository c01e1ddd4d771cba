// Code page 866: the one table that maps the screen's bytes to Unicode, the UTF-8 form that the
// terminal is sent, the reverse map for typed characters, and the compile-time conversion of the
// UTF-8 screen texts in the sources into code page 866 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cp866 {

// Every byte as the glyph the PC screen shows for it. 0x00 shows as a blank, the control range as
// the PC's pictures (☺ ... ▼), 0x7F as ⌂ and 0xFF as a no-break space: all printable.
inline constexpr std::array<char32_t, 256> Glyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',
    U'А',      U'Б',      U'В',      U'Г',      U'Д',      U'Е',      U'Ж',      U'З',
    U'И',      U'Й',      U'К',      U'Л',      U'М',      U'Н',      U'О',      U'П',
    U'Р',      U'С',      U'Т',      U'У',      U'Ф',      U'Х',      U'Ц',      U'Ч',
    U'Ш',      U'Щ',      U'Ъ',      U'Ы',      U'Ь',      U'Э',      U'Ю',      U'Я',
    U'а',      U'б',      U'в',      U'г',      U'д',      U'е',      U'ж',      U'з',
    U'и',      U'й',      U'к',      U'л',      U'м',      U'н',      U'о',      U'п',
    U'░',      U'▒',      U'▓',      U'│',      U'┤',      U'╡',      U'╢',      U'╖',
    U'╕',      U'╣',      U'║',      U'╗',      U'╝',      U'╜',      U'╛',      U'┐',
    U'└',      U'┴',      U'┬',      U'├',      U'─',      U'┼',      U'╞',      U'╟',
    U'╚',      U'╔',      U'╩',      U'╦',      U'╠',      U'═',      U'╬',      U'╧',
    U'╨',      U'╤',      U'╥',      U'╙',      U'╘',      U'╒',      U'╓',      U'╫',
    U'╪',      U'┘',      U'┌',      U'█',      U'▄',      U'▌',      U'▐',      U'▀',
    U'р',      U'с',      U'т',      U'у',      U'ф',      U'х',      U'ц',      U'ч',
    U'ш',      U'щ',      U'ъ',      U'ы',      U'ь',      U'э',      U'ю',      U'я',
    U'Ё',      U'ё',      U'Є',      U'є',      U'Ї',      U'ї',      U'Ў',      U'ў',
    U'°',      U'\u2219', U'\u00B7', U'\u221A', U'№',      U'¤',      U'■',      U'\u00A0',
};

// The byte whose glyph is the code point, or -1. The blank answers 0x20, not 0x00.
constexpr int byte_of(char32_t code_point) {
    for (int b = 0x20; b < 256; ++b)
        if (Glyphs[static_cast<std::size_t>(b)] == code_point) return b;
    for (int b = 1; b < 0x20; ++b)
        if (Glyphs[static_cast<std::size_t>(b)] == code_point) return b;
    return -1;
}

// A glyph's UTF-8 form: at most three bytes, since every glyph lies in the Basic Multilingual
// Plane.
struct Utf8 {
    std::array<char, 3> bytes;
    std::uint8_t length;
};

constexpr Utf8 encode_utf8(char32_t c) {
    if (c < 0x80) return {{static_cast<char>(c), 0, 0}, 1};
    if (c < 0x800)
        return {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}, 2};
    return {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
             static_cast<char>(0x80 | (c & 0x3F))},
            3};
}

inline constexpr std::array<Utf8, 256> Utf8Glyphs = [] {
    std::array<Utf8, 256> table{};
    for (std::size_t b = 0; b < 256; ++b)
        table[b] = encode_utf8(Glyphs[b]);
    return table;
}();

// ---- Compile-time conversion of UTF-8 source texts ---------------------------------------------

template <std::size_t N>
struct Utf8Literal {
    char text[N]{};
    consteval Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
};

// Decodes one UTF-8 sequence at text[i]; advances i. An invalid sequence is not a constant.
constexpr char32_t decode_utf8_at(const char* text, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) return text[i++];
    int extra = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : -1;
    if (extra < 0) throw "not UTF-8 of the Basic Multilingual Plane";
    char32_t c = lead & (extra == 1 ? 0x1F : 0x0F);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + static_cast<std::size_t>(k)) & 0xC0) != 0x80) throw "broken UTF-8";
        c = (c << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return c;
}

template <Utf8Literal S>
constexpr std::size_t converted_length() {
    std::size_t count = 0;
    for (std::size_t i = 0; S.text[i] != 0;) {
        decode_utf8_at(S.text, i);
        ++count;
    }
    return count;
}

template <std::size_t N>
struct Text {
    char bytes[N + 1]{};
    constexpr std::string_view view() const { return {bytes, N}; }
};

template <Utf8Literal S>
constexpr auto convert() {
    Text<converted_length<S>()> out{};
    std::size_t k = 0;
    for (std::size_t i = 0; S.text[i] != 0;) {
        int b = byte_of(decode_utf8_at(S.text, i));
        if (b < 0) throw "character not in code page 866";
        out.bytes[k++] = static_cast<char>(b);
    }
    return out;
}

template <Utf8Literal S>
inline constexpr auto Converted = convert<S>();

}  // namespace cp866

// "Меню"_cp: the code page 866 bytes of a UTF-8 text, made by the compiler, with static storage.
template <cp866::Utf8Literal S>
constexpr std::string_view operator""_cp() {
    return cp866::Converted<S>.view();
}
