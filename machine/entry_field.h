// The binary code entry field: three digits 0 and 1 typed into one field of the instruction
// register, corrected with Backspace, confirmed with Enter.
#pragma once

#include "machine/machine.h"

// Returns when three digits stand in the field and Enter was pressed; the cursor is hidden then.
// Writes in the current attribute, which the caller sets.
void read_bit_code(BitRow<3>& code, int column, int row);
