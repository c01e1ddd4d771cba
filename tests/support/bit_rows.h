// Bit rows written as the screen shows them: a run of the digits 0 and 1, element 1 first (the
// machine's digits_of writes a row so).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/machine.h"

// The row whose digits are `digits` ("0110").
template <std::size_t N>
BitRow<N> bits_of(std::string_view digits) {
    BitRow<N> row;
    for (std::size_t element = 1; element <= N; ++element)
        row[element] = static_cast<std::uint8_t>(digits.at(element - 1) - '0');
    return row;
}

// `value` as `width` binary digits (its low ones), the high bit first; and the value of such
// digits.
inline std::string binary_digits(int value, int width) {
    std::string digits;
    for (int bit = width - 1; bit >= 0; --bit)
        digits += char('0' + ((value >> bit) & 1));
    return digits;
}

inline int value_of_digits(std::string_view digits) {
    int value = 0;
    for (char digit : digits)
        value = 2 * value + (digit - '0');
    return value;
}
