// One frame of a recorded session as the benchmarks pass it between programs: the 24 drawn rows of
// the screen model and the cursor, as the renderer was given them. Plain bytes, written with
// fwrite.
#pragma once

#include <cstdint>

inline constexpr int RecordedRows = 24;
inline constexpr int RecordedColumns = 80;

struct FrameRecord {
    std::uint8_t ch[RecordedRows][RecordedColumns];    // code page 866
    std::uint8_t attr[RecordedRows][RecordedColumns];  // PC attribute: fg 0-3, bg 4-6, blink 7
    std::uint8_t cursor_column, cursor_row;            // 1-based screen position
    std::uint8_t cursor_visible;                       // on a drawn row and shown
    std::uint8_t cursor_block;                         // 0: underline, 1: block
    std::uint8_t bells;                                // bells sent with the frame
    std::uint8_t unused[3];
};
