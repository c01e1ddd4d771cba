// The key decoder against the byte sequences real terminals send.
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cp866.h"
#include "console/keys.h"
#include "tests/support/named_cases.h"
#include "tests/support/scripted_terminal.h"

namespace {

using named_cases::PrintTo;

using Keys = std::vector<Key>;

// These names give the expected keys of the tests below. An extended key carries a scan code and a
// character key a code page 866 byte, so the same number under the two kinds is two different
// keys.
constexpr Key Up = extended_key(scan::Up);
constexpr Key Down = extended_key(scan::Down);
constexpr Key Left = extended_key(scan::Left);
constexpr Key Right = extended_key(scan::Right);
constexpr Key Home = extended_key(scan::Home);
constexpr Key End = extended_key(scan::End);
constexpr Key PgUp = extended_key(scan::PageUp);
constexpr Key PgDn = extended_key(scan::PageDown);
constexpr Key Ins = extended_key(scan::Insert);
constexpr Key Del = extended_key(scan::Delete);
// Expected where a complete sequence or character has no key of its own, and where most sequences
// are cut off by the escape delay.
constexpr Key Unknown = extended_key(scan::Unknown);
constexpr Key Enter = character_key(13);
constexpr Key Backspace = character_key(8);
constexpr Key EscKey = character_key(27);
// F1 to F10 have consecutive codes and F11 and F12 sit apart from them: F(1) is 59, F(10) is 68,
// F(11) is 133 and F(12) is 134. Only 1 to 12 make sense as n.
constexpr Key F(int n) {
    return extended_key(static_cast<std::uint8_t>(n <= 10 ? 58 + n : 122 + n));
}
// The cast goes through an unsigned byte, so a char above 0x7F keeps its value where char is
// signed.
constexpr Key Ch(char c) {
    return character_key(static_cast<std::uint8_t>(c));
}

// Alt+letter as the PC reports it: the scan code of the letter's key on a QWERTY keyboard.
constexpr std::array<std::pair<char, std::uint8_t>, 26> AltLetters = {{
    {'q', 16}, {'w', 17}, {'e', 18}, {'r', 19}, {'t', 20}, {'y', 21}, {'u', 22},
    {'i', 23}, {'o', 24}, {'p', 25}, {'a', 30}, {'s', 31}, {'d', 32}, {'f', 33},
    {'g', 34}, {'h', 35}, {'j', 36}, {'k', 37}, {'l', 38}, {'z', 44}, {'x', 45},
    {'c', 46}, {'v', 47}, {'b', 48}, {'n', 49}, {'m', 50},
}};
// Takes the lower-case letter only, as AltLetters lists no capitals; Alt('x') is the extended key
// 45.
constexpr Key Alt(char letter) {
    for (auto [l, code] : AltLetters)
        if (l == letter) return extended_key(code);
    return {KeyKind::Break, 0xEE};  // not a letter: no key would ever compare equal
}

// Tests compare keys through this text, so that a failure prints both lists in readable form. F1
// followed by the letter a reads "Ext(59) Ch(97) ". Kind and code both appear, so two lists have
// the same text only if they agree in order, kind and code.
std::string show(const Keys& keys) {
    std::string text;
    for (Key k : keys) {
        // The longest item, "Break(255) ", takes 12 bytes with its terminator, so nothing is cut.
        char item[24];
        const char* kind = k.kind == KeyKind::Character  ? "Ch"
                           : k.kind == KeyKind::Extended ? "Ext"
                                                         : "Break";
        std::snprintf(item, sizeof item, "%s(%d) ", kind, k.code);
        text += item;
    }
    return text;
}

// Collects the keys the way the terminal core does: draining the queue after every call, a
// Ctrl+C (no key in the queue, but noted) as BreakKey in its place.
struct Terminal {
    KeyDecoder decoder;
    KeyQueue queue;
    Keys keys;

    // One call may both queue a key and note a Ctrl+C: in ESC followed by 0x03, the second byte
    // queues Esc and sets break_typed. The queue is emptied first, so that Esc comes out ahead of
    // BreakKey.
    void drain() {
        while (!queue.empty())
            keys.push_back(queue.pop());
        if (queue.break_typed) keys.push_back(BreakKey);
        // The flag has to be lowered here, or each later drain would add another BreakKey.
        queue.break_typed = false;
    }
    // Draining after every single byte keeps a Ctrl+C in its place among the keys, and keeps a
    // long stream from filling the queue, which drops new keys once full.
    void feed(std::string_view bytes) {
        for (char c : bytes) {
            decoder_feed(decoder, static_cast<std::uint8_t>(c), queue);
            drain();
        }
    }
    // Stands for the escape delay running out with no further byte; whatever was pending is
    // settled or dropped by this call.
    void timeout() {
        decoder_timeout(decoder, queue);
        drain();
    }
};

// Feeds each chunk as one burst and lets the escape delay run out after it.
Keys decode(std::initializer_list<std::string_view> chunks) {
    // One decoder serves all the chunks, so anything wrongly left over from one chunk would show
    // up in the keys of the next.
    Terminal run;
    for (std::string_view chunk : chunks) {
        run.feed(chunk);
        run.timeout();
    }
    return run.keys;
}

// Keys a burst makes before any timeout: what must not need the escape delay to come out.
Keys decode_burst(std::string_view bytes) {
    Terminal run;
    run.feed(bytes);
    return run.keys;
}

// The bytes carry no terminator that could be relied on, so the string is built from the stored
// length.
std::string utf8_of(char32_t c) {
    cp866::Utf8 u = cp866::encode_utf8(c);
    return std::string(u.bytes.data(), u.length);
}

// ---- Every terminal family, every key

constexpr std::array<const char*, 22> KeyNames = {
    "Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "F1",
    "F2", "F3",   "F4",   "F5",    "F6",   "F7",  "F8",   "F9",   "F10", "F11", "F12"};
constexpr std::array<Key, 22> KeyOrder = {Up,   Down, Left, Right, Home,  End,  PgUp, PgDn,
                                          Ins,  Del,  F(1), F(2),  F(3),  F(4), F(5), F(6),
                                          F(7), F(8), F(9), F(10), F(11), F(12)};

// One row per set of sequences: where several terminal families send the same bytes for every key,
// the row names them all.
struct Family {
    std::vector<const char*> names;
    std::array<const char*, 22> sequences;  // in the order of KeyOrder
};

// Modifiers do not change the expected key: the parameters 2 to 8 after the semicolon in the
// xterm_modifiers row, like the rxvt endings, must still give the plain key. The linux_console row
// has the awkward case of F1 to F5, where a second bracket makes the final letter A mean F1
// instead of Up.
const Family Families[] = {
    {{"xterm", "vte_gnome_terminal"},
     {"\033[A",   "\033[B",   "\033[D",   "\033[C",   "\033[H",   "\033[F",  "\033[5~",  "\033[6~",
      "\033[2~",  "\033[3~",  "\033OP",   "\033OQ",   "\033OR",   "\033OS",  "\033[15~", "\033[17~",
      "\033[18~", "\033[19~", "\033[20~", "\033[21~", "\033[23~", "\033[24~"}},
    {{"xterm_application_cursor", "konsole_application_cursor"},
     {"\033OA",   "\033OB",   "\033OD",   "\033OC",   "\033OH",   "\033OF",  "\033[5~",  "\033[6~",
      "\033[2~",  "\033[3~",  "\033OP",   "\033OQ",   "\033OR",   "\033OS",  "\033[15~", "\033[17~",
      "\033[18~", "\033[19~", "\033[20~", "\033[21~", "\033[23~", "\033[24~"}},
    {{"xterm_modifiers"},
     {"\033[1;5A",  "\033[1;2B",  "\033[1;3D",  "\033[1;6C",  "\033[1;5H",  "\033[1;2F",
      "\033[5;5~",  "\033[6;2~",  "\033[2;3~",  "\033[3;5~",  "\033[1;2P",  "\033[1;5Q",
      "\033[1;3R",  "\033[1;4S",  "\033[15;2~", "\033[17;5~", "\033[18;3~", "\033[19;6~",
      "\033[20;7~", "\033[21;8~", "\033[23;2~", "\033[24;5~"}},
    {{"rxvt_unicode"}, {"\033[A",   "\033[B",   "\033[D",   "\033[C",   "\033[7~",  "\033[8~",
                        "\033[5~",  "\033[6~",  "\033[2~",  "\033[3~",  "\033[11~", "\033[12~",
                        "\033[13~", "\033[14~", "\033[15~", "\033[17~", "\033[18~", "\033[19~",
                        "\033[20~", "\033[21~", "\033[23~", "\033[24~"}},
    {{"rxvt_unicode_modifiers"},  // Shift ends in $, Ctrl in ^, both in @
     {"\033[a",   "\033Ob",   "\033[d",   "\033Oc",   "\033[7^",  "\033[8$",
      "\033[5^",  "\033[6$",  "\033[2@",  "\033[3$",  "\033[11^", "\033[12$",
      "\033[13@", "\033[14^", "\033[15$", "\033[17^", "\033[18@", "\033[19$",
      "\033[20^", "\033[21@", "\033[23^", "\033[24$"}},
    {{"linux_console"},
     {"\033[A",   "\033[B",   "\033[D",   "\033[C",   "\033[1~",  "\033[4~", "\033[5~", "\033[6~",
      "\033[2~",  "\033[3~",  "\033[[A",  "\033[[B",  "\033[[C",  "\033[[D", "\033[[E", "\033[17~",
      "\033[18~", "\033[19~", "\033[20~", "\033[21~", "\033[23~", "\033[24~"}},
    {{"tmux"},
     {"\033OA",   "\033OB",   "\033OD",   "\033OC",   "\033[1~",  "\033[4~", "\033[5~",  "\033[6~",
      "\033[2~",  "\033[3~",  "\033OP",   "\033OQ",   "\033OR",   "\033OS",  "\033[15~", "\033[17~",
      "\033[18~", "\033[19~", "\033[20~", "\033[21~", "\033[23~", "\033[24~"}},
    {{"screen"},
     {"\033[A",   "\033[B",   "\033[D",   "\033[C",   "\033[1~",  "\033[4~", "\033[5~",  "\033[6~",
      "\033[2~",  "\033[3~",  "\033OP",   "\033OQ",   "\033OR",   "\033OS",  "\033[15~", "\033[17~",
      "\033[18~", "\033[19~", "\033[20~", "\033[21~", "\033[23~", "\033[24~"}},
};

// One parameter of the suite. The view in bytes points into the string literals of Families, so a
// row can be copied freely.
struct TerminalKey {
    std::string name;  // family_key
    std::string_view bytes;
    Key expected;
};

// Crosses the eight families with the 22 keys into 176 rows. The parameterised test takes them one
// by one, and the burst test joins them into a single stream.
std::vector<TerminalKey> terminal_keys() {
    std::vector<TerminalKey> rows;
    for (const Family& family : Families) {
        std::string names;
        // Families that share a row share its tests too: the first row begins with the name
        // xterm_and_vte_gnome_terminal_Up. The names keep to letters, digits and underscores,
        // which is what GoogleTest accepts in a test name.
        for (const char* name : family.names)
            names += (names.empty() ? "" : "_and_") + std::string(name);
        // The index ties KeyNames, KeyOrder and the sequences together, so a key added or moved in
        // one of them must be added or moved in all three.
        for (std::size_t i = 0; i < KeyOrder.size(); ++i)
            rows.push_back({names + "_" + KeyNames[i], family.sequences[i], KeyOrder[i]});
    }
    return rows;
}

class KeyDecoderTerminalKeys : public testing::TestWithParam<TerminalKey> {};

TEST_P(KeyDecoderTerminalKeys, DecodesAtTheFinalByteAndKeepsTheNextKey) {
    const TerminalKey& row = GetParam();
    // No timeout is run here, so the key has to come out at the final byte and cannot depend on
    // the escape delay.
    EXPECT_EQ(show(decode_burst(row.bytes)), show({row.expected}));
    // The byte after the sequence is a key of its own, even a letter or digit with no pause.
    std::string followed = std::string(row.bytes) + "x5";
    EXPECT_EQ(show(decode_burst(followed)), show({row.expected, Ch('x'), Ch('5')}));
}

INSTANTIATE_TEST_SUITE_P(KeyDecoderFamilies, KeyDecoderTerminalKeys,
                         testing::ValuesIn(terminal_keys()), named_cases::CaseName());

// ---- Plain keys

TEST(KeyDecoderPlain, PrintableAsciiIsItsOwnCode) {
    // Stops at 0x7E because 0x7F is what many terminals send for Backspace; it is among the
    // control bytes below.
    for (int c = 0x20; c <= 0x7E; ++c) {
        std::string byte(1, static_cast<char>(c));
        EXPECT_EQ(show(decode_burst(byte)), show({character_key(static_cast<std::uint8_t>(c))}))
            << "byte " << c;
    }
}

TEST(KeyDecoderPlain, ControlBytes) {
    struct Row {
        std::string_view bytes;
        Keys expected;
    };
    // Several bytes share a key: CR and LF are both Enter, 0x7F and 0x08 both Backspace. CR LF is
    // not folded and gives Enter twice. The zero byte needs its length spelled out, since a view
    // made from the bare literal would end before it and be empty.
    const Row rows[] = {
        {"\r", {Enter}},
        {"\n", {Enter}},
        {"\x7F", {Backspace}},
        {"\b", {Backspace}},
        {"\x03", {BreakKey}},
        {"\t", {character_key(9)}},
        {"\x01", {character_key(1)}},
        {"\x1A", {character_key(26)}},
        {"\x1F", {character_key(31)}},
        // A character 0 would be read as the first half of an extended key.
        {std::string_view("\0", 1), {Unknown}},
        {"\r\n", {Enter, Enter}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(show(decode_burst(row.bytes)), show(row.expected))
            << "byte " << static_cast<int>(row.bytes[0]);
}

// ---- UTF-8

TEST(KeyDecoderUtf8, CharactersOfCodePage866) {
    struct Row {
        std::string_view utf8;
        std::uint8_t cp866;
    };
    // The bytes 0x01 and 0x7F are reached here through their glyphs. Sent raw, 0x7F would be
    // Backspace, while the UTF-8 of the house sign gives the character 0x7F.
    const Row rows[] = {
        {"й", 0xA9}, {"Ё", 0xF0}, {"А", 0x80}, {"Я", 0x9F}, {"а", 0xA0}, {"п", 0xAF},
        {"р", 0xE0}, {"я", 0xEF}, {"ё", 0xF1}, {"Ў", 0xF6}, {"№", 0xFC}, {"°", 0xF8},
        {"░", 0xB0}, {"═", 0xCD}, {"█", 0xDB}, {"☺", 0x01}, {"⌂", 0x7F}, {"\u00A0", 0xFF},
    };
    for (const Row& row : rows)
        EXPECT_EQ(show(decode_burst(row.utf8)), show({character_key(row.cp866)})) << row.utf8;
}

TEST(KeyDecoderUtf8, EveryGlyphOfTheTableReadsAsItsByte) {
    // Starts at 1 because byte 0 shows as a blank, and the blank reads back as 0x20.
    for (int b = 1; b < 256; ++b) {
        char32_t glyph = cp866::Glyphs[static_cast<std::size_t>(b)];
        if (glyph < 0x80) continue;  // ASCII: the plain keys above
        EXPECT_EQ(show(decode_burst(utf8_of(glyph))),
                  show({character_key(static_cast<std::uint8_t>(b))}))
            << "byte " << b;
    }
}

TEST(KeyDecoderUtf8, CharactersCodePage866LacksAreUnknown) {
    // The Latin-1 characters are picked to lie just outside the letters that xterm sends for Alt:
    // U+00C0 is 0x80 with '@', U+00DB is 0x80 with '[', U+00DF is 0x80 with '_'. None of these is
    // a letter, so each must give Unknown and not an Alt key. The emoji shows that four bytes
    // still make one key.
    for (std::string_view s : {"€", "Ω", "ł", "¿", "😀", "À", "Û", "ß", "ÿ"})
        EXPECT_EQ(show(decode_burst(s)), show({Unknown})) << s;
}

TEST(KeyDecoderUtf8, IncompleteAtTimeoutIsDroppedAndTheNextKeyKept) {
    // Each of these is the start of a longer character. At the timeout it vanishes without a key,
    // even the lone 0xD0, which gives Alt+P when a byte that cannot continue it follows.
    for (std::string_view cut : {"\xD0", "\xE2\x82", "\xF0\x9F\x98", "\xE2"}) {
        Terminal run;
        run.feed(cut);
        EXPECT_TRUE(decoder_waiting(run.decoder));
        run.timeout();
        EXPECT_FALSE(decoder_waiting(run.decoder));
        run.feed("й");
        EXPECT_EQ(show(run.keys), show({character_key(0xA9)}));
    }
}

// Where a letter follows a high byte, the byte is written in octal: a hex escape would take the
// letter in.
TEST(KeyDecoderUtf8, BadBytesNeverLoseTheFollowingKey) {
    struct Row {
        const char* name;
        std::string_view bytes;
        Keys expected;
    };
    // A lead byte whose next byte cannot continue it is taken as Alt with the high bit set: 0xD0
    // less 0x80 is 0x50, 'P', hence Alt+P. The surrogate and the value above U+10FFFF fall under
    // this too, as 0xA0 may not follow 0xED nor 0x90 follow 0xF4; the stray continuations after
    // them give nothing. 0xC0, 0xE0, 0xFE and 0xFF less the high bit are no letters, so they give
    // no key. Once a valid continuation has come, as in E2 82, the broken character is dropped
    // whole.
    const Row rows[] = {
        {"lone continuation", "\200a", {Ch('a')}},
        {"continuations run", "\xBF\xBF\200й", {character_key(0xA9)}},
        {"overlong slash", "\xC0\257b", {Ch('b')}},
        {"overlong 3-byte", "\xE0\x80\200c", {Ch('c')}},
        {"lead then ASCII", "\320d", {Alt('p'), Ch('d')}},
        {"lead then lead", "\xD0\xD0\xB9", {Alt('p'), character_key(0xA9)}},
        {"3-byte lead cut by CR", "\xE2\x82\r", {Enter}},
        {"lead then ESC sequence", "\xC2\033[A", {Alt('b'), Up}},
        {"surrogate", "\xED\xA0\200e", {Alt('m'), Ch('e')}},
        {"above U+10FFFF", "\xF4\x90\x80\200f", {Alt('t'), Ch('f')}},
        {"0xFE 0xFF", "\xFE\377g", {Ch('g')}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(show(decode_burst(row.bytes)), show(row.expected)) << row.name;
}

// ---- Alt

TEST(KeyDecoderAlt, EscapeThenLetterEitherCase) {
    for (auto [letter, code] : AltLetters) {
        // Both cases must give the same scan code, since the key on the keyboard is the same with
        // or without Shift.
        for (char c : {letter, static_cast<char>(letter - 'a' + 'A')}) {
            if (c == 'O') continue;  // ESC O starts SS3: see the cut-off sequences
            std::string bytes = std::string("\033") + c;
            EXPECT_EQ(show(decode_burst(bytes)), show({extended_key(code)})) << c;
        }
    }
    // ESC O may be the start of a longer sequence, so Alt+O can come out only once the delay has
    // run out; this is why decode is used and not decode_burst.
    EXPECT_EQ(show(decode({"\033O"})), show({Alt('o')}));
}

TEST(KeyDecoderAlt, EscapeThenDigitOrOtherPrintable) {
    // The digits follow the keyboard's order, with 0 after 9: '1' is 120, '5' is 124, '9' is 128
    // and '0' is 129. '[' is left out because it opens a sequence. Other printable characters make
    // one Unknown, so the character itself is not taken as typed.
    const std::pair<char, Key> rows[] = {
        {'1', extended_key(120)}, {'2', extended_key(121)}, {'5', extended_key(124)},
        {'9', extended_key(128)}, {'0', extended_key(129)}, {'!', Unknown},
        {' ', Unknown},           {'-', Unknown},           {'~', Unknown},
        {'=', Unknown},           {'@', Unknown},
    };
    for (auto [c, key] : rows)
        EXPECT_EQ(show(decode_burst(std::string("\033") + c)), show({key})) << c;
}

TEST(KeyDecoderAlt, XtermLatin1FormOfEveryLetter) {
    for (auto [letter, code] : AltLetters) {
        for (char c : {letter, static_cast<char>(letter - 'a' + 'A')}) {
            // Setting the high bit of the letter gives a Latin-1 character, which is then sent as
            // UTF-8: 'x' is 0x78, becomes U+00F8 and goes out as C3 B8.
            std::string utf8 = utf8_of(static_cast<char32_t>(0x80 | c));
            EXPECT_EQ(show(decode_burst(utf8)), show({extended_key(code)})) << c;
        }
    }
    EXPECT_EQ(show(decode_burst("\xC3\xB8")), show({Alt('x')}));  // "ø"
}

TEST(KeyDecoderAlt, EightBitMetaBytes) {
    struct Row {
        std::string_view bytes;
        Keys expected;
    };
    // Here the meta byte comes raw, without UTF-8 around it. 0xF8 cannot begin a character, so
    // Alt+X comes out at once; 0xE1 can, so the decoder has to see the next byte first. With 'b'
    // next it is Alt+A and then b, but with 0xA0 next it was the start of a character, which the
    // following 'b' breaks off.
    const Row rows[] = {
        {"\xF8", {Alt('x')}},  // cannot lead UTF-8
        {"\xF5\xF6\xF7\xF9\xFA", {Alt('u'), Alt('v'), Alt('w'), Alt('y'), Alt('z')}},
        {"\xC1", {Alt('a')}},            // overlong lead
        {"\341b", {Alt('a'), Ch('b')}},  // a lead not followed by a continuation
        {"\xE1\240b", {Ch('b')}},        // a continuation came: broken UTF-8, dropped
        {"\xD0\r", {Alt('p'), Enter}},
        {"\xF8\xF8", {Alt('x'), Alt('x')}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(show(decode_burst(row.bytes)), show(row.expected)) << show(row.expected);
}

// ---- ESC and cut-off sequences

TEST(KeyDecoderEscape, AloneIsEscOnlyAtTimeout) {
    Terminal run;
    EXPECT_FALSE(decoder_waiting(run.decoder));
    run.feed("\033");
    EXPECT_TRUE(decoder_waiting(run.decoder));
    EXPECT_TRUE(run.keys.empty());
    run.timeout();
    EXPECT_FALSE(decoder_waiting(run.decoder));
    EXPECT_EQ(show(run.keys), show({EscKey}));
    // A delay that runs out with nothing pending must not repeat the Esc.
    run.timeout();  // nothing more pending
    EXPECT_EQ(show(run.keys), show({EscKey}));
}

TEST(KeyDecoderEscape, AmbiguousPrefixes) {
    struct Row {
        const char* name;
        // An initializer_list does not own its strings. Its array lives as long as the rows array
        // that is initialised in place here; a Row copied to somewhere longer-lived would be left
        // with a dangling list.
        std::initializer_list<std::string_view> chunks;  // the escape delay runs out after each
        Keys expected;
    };
    // A second ESC settles the first as Esc and may itself open a sequence, so ESC ESC [ A is Esc
    // and Up. A control byte after ESC also lets Esc out first. A character outside ASCII after
    // ESC is taken together with it as one Unknown, whether whole, cut or bad.
    const Row rows[] = {
        {"ESC ESC", {"\033\033"}, {EscKey, EscKey}},
        {"ESC ESC [ A: Esc, then Up", {"\033\033[A"}, {EscKey, Up}},
        {"ESC CR", {"\033\r"}, {EscKey, Enter}},
        {"ESC Ctrl+C", {"\033\x03"}, {EscKey, BreakKey}},
        {"ESC DEL", {"\033\x7F"}, {EscKey, Backspace}},
        {"ESC before a Cyrillic letter", {"\033й", "a"}, {Unknown, Ch('a')}},
        {"ESC before a cut character", {"\033\xD0", "a"}, {Unknown, Ch('a')}},
        {"ESC before a bad byte", {"\033\376a"}, {Unknown, Ch('a')}},
        {"ESC O then CR", {"\033O\r"}, {Alt('o'), Enter}},
        {"ESC O then ESC [ A", {"\033O\033[A"}, {Alt('o'), Up}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(show(decode(row.chunks)), show(row.expected)) << row.name;
}

TEST(KeyDecoderEscape, CutOffSequenceThenARealKey) {
    struct Row {
        std::string_view cut;
        Keys at_timeout;
    };
    // Cut short by the escape delay: one unknown key, or Alt+O for what Alt+Shift+O sends.
    const Row rows[] = {
        {"\033[", {Unknown}},     {"\033[1", {Unknown}}, {"\033[1;", {Unknown}},
        {"\033[15;5", {Unknown}}, {"\033[?", {Unknown}}, {"\033[<0;1", {Unknown}},
        {"\033[[", {Unknown}},    {"\033O", {Alt('o')}}, {"\033O5", {Unknown}},
        {"\033[5!", {Unknown}},
    };
    for (const Row& row : rows) {
        Terminal run;
        run.feed(row.cut);
        run.timeout();
        EXPECT_FALSE(decoder_waiting(run.decoder));
        // The 'a' is a telling choice: ESC [ a is an rxvt form of Up, so a sequence that outlived
        // the timeout would swallow the letter. The Down after it shows that a new sequence is
        // framed correctly again.
        run.feed("a\033[B");
        Keys expected = row.at_timeout;
        expected.push_back(Ch('a'));
        expected.push_back(Down);
        // Leaves out the ESC, so that a failure message does not send a live escape sequence to
        // the terminal.
        EXPECT_EQ(show(run.keys), show(expected)) << row.cut.substr(1);
    }
}

TEST(KeyDecoderEscape, ControlByteBreaksASequenceAndIsDecoded) {
    struct Row {
        std::string_view bytes;
        Keys expected;
    };
    // Unlike a timeout, a control byte or a high byte in mid-sequence discards what was pending
    // without an Unknown, and is then decoded as if it stood alone. In the last row a digit
    // follows '!', where no parameter may come any more; the rest is skipped to the '~', so that x
    // is still a key.
    const Row rows[] = {
        {"\033[1;\r", {Enter}},
        {"\033[5\033[A", {Up}},
        {"\033[\033OB", {Down}},
        {"\033[[\r", {Enter}},
        {"\033[2\x03", {BreakKey}},
        {"\033[1\x7F", {Backspace}},
        {"\033[2й", {character_key(0xA9)}},
        {"\033O5\tx", {character_key(9), Ch('x')}},
        {"\033[1!2~x", {Ch('x')}},  // out of order: dropped up to its final byte
    };
    for (const Row& row : rows)
        EXPECT_EQ(show(decode_burst(row.bytes)), show(row.expected)) << row.bytes.substr(1);
}

TEST(KeyDecoderEscape, ResetForgetsWhatIsPending) {
    for (std::string_view pending : {"\033", "\033[1;", "\033[[", "\033O", "\xD0", "\033\xE2"}) {
        Terminal run;
        run.feed(pending);
        decoder_reset(run.decoder);
        EXPECT_FALSE(decoder_waiting(run.decoder));
        // After most of these beginnings an 'A' would complete something else: ESC A is Alt+A, ESC
        // [ 1 ; A is Up and ESC [ [ A is F1. Only a decoder that has forgotten them gives the
        // plain letter.
        run.feed("A");
        // Would bring out anything the reset had left pending.
        run.timeout();
        EXPECT_EQ(show(run.keys), show({Ch('A')}));
    }
}

// ---- Unknown and overlong sequences

TEST(KeyDecoderSequences, UnknownCompleteSequenceIsOneUnknownKey) {
    for (std::string_view s :
         {"\033[Z",    "\033[?1;2c", "\033[<0;10;5M", "\033[200~",     "\033[99~",
          "\033[16~",  "\033[~",     "\033[@",        "\033[27;5;13~", "\033[5;2;3~",
          "\033[5:3~", "\033[5!~",   "\033[I",        "\033[97;5u",    "\033Ox",
          "\033OM",    "\033O2~",    "\033[[Z",       "\033[1[",       "\033[>0;276;0c"}) {
        // The z proves where the sequence ended: a decoder that stopped early would leak its last
        // bytes as keys, and one that read on would lose the z. In ESC [ 1 [ the second bracket
        // comes after a parameter and so is a final byte, while in ESC [ [ Z it is not.
        EXPECT_EQ(show(decode_burst(std::string(s) + "z")), show({Unknown, Ch('z')}))
            << s.substr(1);
    }
}

TEST(KeyDecoderSequences, OverlongIsDroppedWhole) {
    // Two bytes of introducer and two of ending leave length - 4 zeros: for 6 bytes it is ESC [ 0
    // 0 5 ~. Leading zeros do not change the number, so the length alone decides whether PgUp
    // comes out.
    auto pgup = [](int length) {  // ESC [ 0...05 ~ of `length` bytes in all
        return "\033[" + std::string(static_cast<std::size_t>(length - 4), '0') + "5~";
    };
    EXPECT_EQ(show(decode_burst(pgup(MaxSequenceBytes) + "x")), show({PgUp, Ch('x')}));
    // One byte past the limit there is no key at all, not even an Unknown, yet the decoder still
    // follows the sequence to its final byte so that the x survives.
    EXPECT_EQ(show(decode_burst(pgup(MaxSequenceBytes + 1) + "x")), show({Ch('x')}));
    EXPECT_EQ(show(decode_burst(pgup(500) + "x")), show({Ch('x')}));

    std::string digits(100, '1');
    struct Row {
        std::string bytes;
        Keys expected;
    };
    // While skipping, the decoder must still notice what ends or breaks a sequence: a CR, the '$'
    // of rxvt, a fresh ESC, and the 'P' after ESC O. These rows count on a hundred digits being
    // more than MaxSequenceBytes allows.
    const Row rows[] = {
        {"\033[" + digits + "\r", {Enter}},
        {"\033[" + digits + "$x", {Ch('x')}},
        {"\033[" + digits + "\033[A", {Up}},
        {"\033[" + digits + ";" + digits + "~й", {character_key(0xA9)}},
        {"\033O" + digits + "Pq", {Ch('q')}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(show(decode_burst(row.bytes)), show(row.expected));

    Terminal run;  // cut off while overlong: the timeout drops it
    run.feed("\033[" + digits);
    EXPECT_TRUE(decoder_waiting(run.decoder));
    run.timeout();
    // A digit would be absorbed as one more parameter if the overlong sequence were still open.
    // The timeout gave no Unknown for it, as it does for a shorter sequence that is cut off.
    run.feed("7");
    EXPECT_EQ(show(run.keys), show({Ch('7')}));
}

// ---- Bursts

TEST(KeyDecoderBurst, PasteOfEveryTerminalKeyMixedWithCharacters) {
    // Many of these are bytes that also occur inside sequences, such as '[', '~', ';', 'O' and the
    // digit, and would be misread if the decoder kept any state past a final byte. With 12 of them
    // and 176 terminal keys the stream makes 4224 keys, far more than the queue holds, which works
    // because Terminal drains after each byte.
    const std::pair<std::string_view, Key> between[] = {
        {"a", Ch('a')}, {"Z", Ch('Z')},      {"9", Ch('9')},         {"й", character_key(0xA9)},
        {"\r", Enter},  {"\033x", Alt('x')}, {"\xC3\xB8", Alt('x')}, {"[", Ch('[')},
        {"~", Ch('~')}, {";", Ch(';')},      {"\033[Z", Unknown},    {"O", Ch('O')},
    };
    // Every terminal key followed by every one of these, and every one of these by every key.
    std::string stream;
    Keys expected;
    for (auto [bytes, key] : between) {
        for (const TerminalKey& row : terminal_keys()) {
            stream += row.bytes;
            expected.push_back(row.expected);
            stream += bytes;
            expected.push_back(key);
        }
    }
    Terminal run;
    run.feed(stream);
    // The stream ends on a plain 'O', so nothing may be left waiting for the delay.
    EXPECT_FALSE(decoder_waiting(run.decoder));
    EXPECT_EQ(show(run.keys), show(expected));
}

// ---- Whatever comes, only keys the program knows

bool legal(Key key) {
    // Any character code is accepted, but an extended key must be one of those in KeyOrder, an Alt
    // letter, an Alt digit (120 to 129) or Unknown. The random test uses this to catch a scan code
    // made up from stray parameters.
    if (key.kind == KeyKind::Character) return true;
    if (key.kind == KeyKind::Break) return key == BreakKey;
    std::uint8_t c = key.code;
    for (Key k : KeyOrder)
        if (k.code == c) return true;
    for (auto [letter, code] : AltLetters)
        if (code == c) return true;
    return (c >= 120 && c <= 129) || c == scan::Unknown;
}

TEST(KeyDecoderLegality, RandomStreamsGiveOnlyLegalKeysAndKeepFraming) {
    // Bytes that matter to the decoder, drawn at random with a fixed seed.
    const std::string alphabet = std::string("\033\033\033[[O;;0125~$^@ABHPaz\r\x03\x7F\t") +
                                 "\xC3\xD0\xE2\xF0\xF8" + "\x80\x82\xB8\xBF\x9F" +
                                 std::string(1, '\0');
    // A fixed seed makes a failure repeat at the same step. The multiplication wraps at 32 bits,
    // which is well defined for unsigned numbers; the low bits of such a generator repeat quickly,
    // so next shifts eight of them away.
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    KeyDecoder decoder;
    KeyQueue queue;
    for (int i = 0; i < 50000; ++i) {
        // Of a hundred draws about 5 are timeouts, 3 are a CR and the other 92 a byte of the
        // alphabet, so sequences get long enough to matter before they are cut.
        std::uint32_t pick = next(100);
        if (pick < 5) {
            decoder_timeout(decoder, queue);
            // The queue is emptied at the end of every pass, so the sizes checked here count the
            // keys of this one call. A timeout settles one pending thing at most.
            EXPECT_LE(queue.size(), 1);
            EXPECT_FALSE(decoder_waiting(decoder));
        } else if (pick < 8) {
            // A control byte is decoded whatever was pending: Enter comes out last.
            decoder_feed(decoder, '\r', queue);
            ASSERT_GE(queue.size(), 1);
            // Two keys come when the CR first settles what was pending: after a lone ESC it gives
            // Esc and then Enter.
            ASSERT_LE(queue.size(), 2);
            Key last{};
            while (!queue.empty())
                last = queue.pop();
            EXPECT_EQ(show({last}), show({Enter}));
            EXPECT_FALSE(decoder_waiting(decoder));
        } else {
            decoder_feed(decoder,
                         static_cast<std::uint8_t>(
                             alphabet[next(static_cast<std::uint32_t>(alphabet.size()))]),
                         queue);
            // One byte makes two keys at most, as when 'a' after a pending 0xD0 gives Alt+P and a.
            // A Ctrl+C adds nothing to the size, since it is only noted in break_typed.
            EXPECT_LE(queue.size(), 2);
        }
        while (!queue.empty()) {
            Key key = queue.pop();
            ASSERT_TRUE(legal(key)) << show({key}) << " after " << i << " bytes";
        }
    }
}

// ---- The queue

TEST(KeyDecoderQueue, FirstInFirstOutAcrossTheWrap) {
    KeyQueue queue;
    int next_in = 0, next_out = 0;
    // A single round of 300 fits in the 512 places; it takes more than one to carry the positions
    // past the end. Both counters are cut to a byte in the same way, so the codes keep matching
    // after 255.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 300; ++i)
            queue.push(character_key(static_cast<std::uint8_t>(next_in++)));
        EXPECT_EQ(queue.size(), 300);
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(queue.pop(), character_key(static_cast<std::uint8_t>(next_out++)));
        EXPECT_TRUE(queue.empty());
    }
}

TEST(KeyDecoderQueue, FullQueueDropsTheNewKey) {
    KeyQueue queue;
    for (int i = 0; i < KeyQueue::Capacity; ++i)
        queue.push(character_key('a'));
    // The new key is the one lost, not the oldest: the loop below must find every 'a' in place and
    // no Up.
    queue.push(Up);
    EXPECT_EQ(queue.size(), 512);
    for (int i = 0; i < KeyQueue::Capacity; ++i)
        ASSERT_EQ(queue.pop(), character_key('a'));
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.pop(), Unknown);  // reading an empty queue gives a key nothing acts on
    queue.push(Down);
    queue.push(Left);
    queue.clear();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.size(), 0);
    // Down and Left were dropped by clear, so the next key out has to be this one and not a
    // leftover.
    queue.push(Right);
    EXPECT_EQ(queue.pop(), Right);
}

// Ctrl+C is no key in the queue but an event: noted however full the queue is, and kept when the
// keys are dropped.
TEST(KeyDecoderQueue, CtrlCIsNotedEvenOnAFullQueue) {
    KeyQueue queue;
    for (int i = 0; i < KeyQueue::Capacity; ++i)
        queue.push(character_key('a'));
    // Pushing BreakKey sets the flag and takes no place, which is why the size stays at Capacity
    // and why clear, which drops keys, leaves it noted.
    queue.push(BreakKey);
    EXPECT_TRUE(queue.break_typed);
    EXPECT_EQ(queue.size(), KeyQueue::Capacity);
    queue.clear();
    EXPECT_TRUE(queue.break_typed);
    EXPECT_TRUE(queue.empty());
}

}  // namespace

namespace {

// What the tests type (terminal_bytes, from the decoder's tables) reads back as the key typed:
// every character but 0, every extended key that some key sends, Ctrl+C.
TEST(KeyDecoderTables, WhatTheTestsTypeReadsBackAsTheKey) {
    Keys keys = {BreakKey, Unknown};
    // Some codes cannot be typed as their own byte: a raw 3 is Ctrl+C and a raw 10 is Enter. They
    // can still be read back, because the UTF-8 of the glyph with that code decodes to the
    // character.
    for (int code = 1; code < 256; ++code)
        keys.push_back(character_key(static_cast<std::uint8_t>(code)));
    // Going through the decoder's own tables means that an entry added there is tested here
    // without further work. A scan code listed twice is merely checked twice.
    for (const FinalByteKey& key : FinalByteKeys)
        keys.push_back(extended_key(key.scan_code));
    for (const NumberedKey& key : NumberedKeys)
        keys.push_back(extended_key(key.scan_code));
    for (std::uint8_t code : LetterScanCodes)
        keys.push_back(extended_key(code));
    for (int code = AltDigitOne; code <= AltDigitZero; ++code)
        keys.push_back(extended_key(static_cast<std::uint8_t>(code)));
    // decode runs the delay out after the bytes, which keys such as Esc need before they appear.
    for (const Key& key : keys)
        EXPECT_EQ(show(decode({terminal_bytes(key)})), show({key})) << show({key});
    // No input decodes to character 0, as a zero byte reads as Unknown, so asking for its bytes
    // has to fail loudly instead of typing some other key. The same goes for a scan code that no
    // table holds.
    EXPECT_THROW(terminal_bytes(character_key(0)), std::logic_error);
    EXPECT_THROW(terminal_bytes(extended_key(8)), std::logic_error);
}

}  // namespace
