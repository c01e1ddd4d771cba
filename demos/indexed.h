// Indexed register addressing: the adder that forms the effective address and its panel.
#pragma once

#include "machine/machine.h"

// The sum of two three-bit codes as four bits: element 1 is the carry out of the highest bit,
// elements 2-4 the three sum bits.
BitRow<4> add_bits3(BitRow<3> a, BitRow<3> b);

// The adder panel beside the register table: the base address Aб, the index register's contents
// (X) and their sum Aисп, in the attribute the caller left in force.
void draw_adder_panel(BitRow<3> base, BitRow<3> index);
