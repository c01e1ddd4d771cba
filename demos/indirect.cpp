// Placeholder until this demonstration is written: the menu item runs nothing yet.
#include "demos/demos.h"

void run_indirect_demo() {}
