// Relative-indexed addressing: the effective address is the sum of the base register B, the index
// register X and the displacement D, formed by a three-input adder.
#pragma once

#include "machine/machine.h"

// Refills the base registers (RegisterFile rows 1-8) and the index registers (MemoryCells rows
// 1-8) and draws the fixed screen with the prompt for B.
void draw_relative_indexed_screen();

// Stores base + index + displacement in `SumBits` and draws the adder panel with its three input
// columns and the six-bit sum, in the attribute left by the caller; ends in the start-up attribute.
void draw_three_input_adder(BitRow<4> base, BitRow<4> index, BitRow<3> displacement);
