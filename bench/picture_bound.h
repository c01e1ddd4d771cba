// What a viewer sees of a terminal, and a lower bound on the bytes that take a terminal from one
// such picture to the next, computed from the pictures alone (no knowledge of the renderer).
//
// Pictures come from decoding the bytes a program sent with libvterm, a terminal emulator (read
// through the tests' VtermReader): every cell's glyph, colours (the 16 PC colours or the
// terminal's default) and blink, the cursor's place, visibility and shape, and the bells.
//
// The bound is the cost of the cheapest output that writes the changed cells in reading order,
// found by dynamic programming over the cursor's place and the colours in force:
// - a cell counts as changed only where its look changes: a non-blank glyph, its colours and
//   blink; a blank only where its background changes (its foreground too under a visible cursor);
// - moves: the cheapest of CUP, VPA, CHA, CUF, CUB, CUU, CUD, CR, LF, TAB (stops every 8 columns),
//   autowrap after the last column, and writing unchanged cells again in the colours in force;
//   after a write into the last column only CUP or a further glyph (terminals differ in what a
//   relative move does there), and no write that would scroll;
// - blanks: a space each, or ECH, or EL for a run that reaches the right edge;
// - colours: the shortest SGR (changed parts, or a reset and the non-default parts);
// - the cursor: placed where the picture has it when shown, DECSCUSR where its shape changed,
//   CSI ? 25 h/l where its visibility changed; bells one byte each;
// - the first picture: the terminal's contents are unknown, so it starts with one clear in any
//   background: the SGR that sets it from an unknown state (a reset and the parts that are not
//   the default), then CSI 2 J.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tests/support/vterm_reader.h"

inline constexpr int PictureRows = 25;
inline constexpr int PictureColumns = 80;
inline constexpr int DefaultForeground = 16;  // colour numbers 0-15 are the PC colours
inline constexpr int DefaultBackground = 8;   // backgrounds 0-7

struct PictureCell {
    char32_t ch;  // ' ' for an empty cell
    std::uint8_t fg, bg, blink;
    friend bool operator==(const PictureCell&, const PictureCell&) = default;
};

struct Picture {
    PictureCell cells[PictureRows][PictureColumns];
    int cursor_row, cursor_column;  // 1-based
    bool cursor_visible;
    int cursor_shape;  // as VtermReader::cursor_shape reads it
    bool cursor_blink;
    int bells;  // rung since the picture before
};

inline bool is_blank(const PictureCell& cell) {
    return cell.ch == U' ';
}

// The same look: non-blank cells alike in everything, blanks in their background (and foreground
// when the cursor is shown on them).
bool same_look(const PictureCell& a, const PictureCell& b, bool under_cursor);

// The same look in every cell (under the cursor of `b`), and the cursor shown alike, in the same
// place where it is shown.
bool looks_alike(const Picture& a, const Picture& b);

// The bytes of CUP to (row, column): CSI row ; column H, each part left out where it is 1.
int cursor_position_cost(int row, int column);

// An 80x25 terminal emulator: bytes in, pictures out.
class PictureDecoder {
  public:
    PictureDecoder() : screen_(PictureColumns, PictureRows) {}

    void feed(std::string_view bytes) { screen_.feed(bytes); }
    // The picture now; the bells counted since the last call. Throws on a colour outside the
    // 16 and the default (a background outside the 8).
    Picture take();

  private:
    VtermReader screen_;
    int bells_taken_ = 0;
};

// The bound over a sequence of pictures: one call per picture, the first one starting from an
// unknown terminal. The states reachable at the end of each picture are carried to the next, so
// the sum over the pictures is the optimum of the whole sequence.
class PictureBound {
  public:
    PictureBound();
    ~PictureBound();
    // Bytes that the step to `next` costs at least.
    long add(const Picture& next);

    // A cursor place and the cheapest cost so far for each colouring in force.
    struct State;

  private:
    std::vector<State> carried_;
    std::unique_ptr<Picture> shown_;  // the picture before; none before the first
    bool shape_known_ = false;
    int shape_ = 0;
    bool shape_blink_ = false;
};
