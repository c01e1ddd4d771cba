// The script theory_text.js, which the page loads at the first teacher's text (after cp866.js):
// the converter of teachers' texts made with the program's code page 866 table, left where the
// page takes it up.
import { cp866Glyphs, offerTheoryText } from "./globals.js";
import { makeTheoryText } from "./theory_text.js";

offerTheoryText(makeTheoryText(cp866Glyphs()));
