// Relative addressing by combination: the displacement D typed into the instruction takes the place
// of the three zero bits that end the base address Aб held in the base register B.
#pragma once

#include "machine/machine.h"

// Refills the base registers (four random high bits, three zero bits) and draws the fixed screen.
void draw_combination_screen();

// The three boxes that show the base, the displacement and the effective address they form, in
// the attribute left by the caller; the two captions in light grey.
void draw_combination_panel(BitRow<3> displacement, BitRow<7> base);
