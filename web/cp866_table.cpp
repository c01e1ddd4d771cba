// Writes, on its standard output, the page's copy of the code page 866 table: the script cp866.js,
// which sets `window.addrmodesCp866` to the 256 glyphs of `cp866::Glyphs` as code points, byte by
// byte. The web build compiles it from the console's own table and runs it (under Node.js) at
// build time, so that the page converts a teacher's text with the very table the program shows
// its bytes with.
#include <cstdio>

#include "console/cp866.h"

int main() {
    std::printf(
        "// Made by the web build from console/cp866.h (web/cp866_table.cpp): the glyph of each\n"
        "// code page 866 byte, as a code point.\n"
        "window.addrmodesCp866 = [");
    for (std::size_t b = 0; b < cp866::Glyphs.size(); ++b)
        std::printf("%s%u", b == 0 ? "" : ",", static_cast<unsigned>(cp866::Glyphs[b]));
    std::printf("];\n");
}
