/*
 * Turns a program description into one JSON object written straight into a buffer the caller
 * supplies, and appends text to the fixed-capacity strings such descriptions use. The writer puts
 * the fields common to all kinds first, then panels for a screen or selected rows for a result.
 * Panel and item helpers share one output cursor and one pair of offsets, which shift window
 * positions to screen positions. Output past the buffer's end is dropped, and the returned length
 * counts only the bytes stored.
 */
#include "console/description.h"

#include <algorithm>

#include "console/cp866.h"

// Keeps length at or below Capacity, so the subtraction cannot wrap. When text must be cut,
// more[room] is the first byte left out; while that is a continuation byte, the cut moves back.
// With 2 bytes of room and a three-byte glyph, room goes 2, 1, 0 and nothing is copied.
DescriptionText& DescriptionText::operator+=(std::string_view more) {
    std::size_t room = std::min(more.size(), Capacity - length);
    // Cut before a character's start, never inside its UTF-8 sequence.
    if (room < more.size())
        while (room > 0 && (static_cast<unsigned char>(more[room]) & 0xC0) == 0x80)
            --room;
    std::copy_n(more.data(), room, bytes.data() + length);
    length += room;
    return *this;
}

namespace {

// Indexed by the numeric value of DescriptionKind, so the order must match the enumerators.
constexpr std::string_view KindNames[] = {"screen", "step", "result", "closed"};

// Text written into a buffer of a fixed size; what does not fit is left out.
struct JsonOut {
    // The next free byte; it stops at end, so its distance from the buffer's start is the length
    // written. No terminating zero is added.
    char* at;
    char* end;

    void put(char c) {
        if (at < end) *at++ = c;
    }
    void put(std::string_view text) {
        for (char c : text)
            put(c);
    }
    // A whole number in decimal.
    void number(int value) {
        if (value < 0) {
            put('-');
            value = -value;
        }
        char digits[12];
        int count = 0;
        // Digits come out last first and are then put in reverse: 305 is stored as 5, 0, 3.
        // Testing after the first pass makes zero give one digit.
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (count > 0)
            put(digits[--count]);
    }
    // `text` as a JSON string: the quote, the backslash and the control characters escaped, the
    // rest (UTF-8) as it is.
    void string(std::string_view text) {
        constexpr char Hex[] = "0123456789abcdef";
        put('"');
        for (char c : text) {
            // Unsigned, because a plain char may be negative for UTF-8 bytes, which would then
            // pass for control characters.
            auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                put('\\');
                put(c);
            } else if (byte < 0x20) {
                put("\\u00");
                put(Hex[byte >> 4]);
                put(Hex[byte & 15]);
            } else {
                put(c);
            }
        }
        put('"');
    }
    // ,"name":value (without the comma first).
    void field(std::string_view name, int value, bool first = false) {
        if (!first) put(',');
        put('"');
        put(name);
        put("\":");
        number(value);
    }
    // ,"name":[a,b,...].
    void numbers(std::string_view name, std::initializer_list<int> values, bool first = false) {
        if (!first) put(',');
        put('"');
        put(name);
        put("\":[");
        for (const int& value : values) {
            // Compares addresses, not values, so a repeated number still gets its comma.
            if (&value != values.begin()) put(',');
            number(value);
        }
        put(']');
    }
};

// Positions on the screen: the window's moved by its offsets.
struct Offsets {
    int columns, rows;
};

// An empty label selects the form with four corner numbers; otherwise the item is written with its
// label, position and stepping data.
void put_item(JsonOut& out, const DescribedItem& item, Offsets at) {
    out.put('{');
    if (item.label.empty()) {
        out.numbers("area",
                    {item.column + at.columns, item.row + at.rows, item.right + at.columns,
                     item.bottom + at.rows},
                    true);
    } else {
        out.put("\"label\":");
        out.string(item.label);
        out.field("column", item.column + at.columns);
        out.field("row", item.row + at.rows);
        out.field("digits", item.digits);
        out.field("step", item.step);
        out.put(item.down ? ",\"down\":true" : ",\"down\":false");
    }
    out.put('}');
}

void put_panel(JsonOut& out, const DescribedPanel& panel, Offsets at) {
    out.put("{\"name\":");
    out.string(panel.name);
    const DescribedTable& table = panel.table;
    // A table with rows takes the place of the items, which are then not written. Positions get
    // the offsets; the row count does not.
    if (table.rows > 0) {
        out.put(",\"table\":{");
        out.field("top", table.top + at.rows, true);
        out.field("rows", table.rows);
        out.numbers("address", {table.address.from + at.columns, table.address.to + at.columns});
        out.numbers("data", {table.data.from + at.columns, table.data.to + at.columns});
        out.put(",\"marks\":[");
        for (const ColumnSpan& span : table.marks) {
            if (&span != table.marks.data()) out.put(',');
            out.put('[');
            out.number(span.from + at.columns);
            out.put(',');
            out.number(span.to + at.columns);
            out.put(']');
        }
        out.put("]}");
    } else {
        out.put(",\"items\":[");
        for (const DescribedItem& item : panel.items) {
            if (&item != panel.items.data()) out.put(',');
            put_item(out, item, at);
        }
        out.put(']');
    }
    out.put('}');
}

}  // namespace

std::size_t write_description_json(const ProgramDescription& description, std::span<char> buffer) {
    JsonOut out{buffer.data(), buffer.data() + buffer.size()};
    out.put('{');
    out.field("demo", description.demonstration, true);
    out.put(",\"kind\":\"");
    out.put(KindNames[static_cast<std::size_t>(description.kind)]);
    out.put("\",\"text\":");
    out.string(description.text.view());
    // A window starting at screen column 11 has column offset 10, so its column 3 is reported as
    // 13.
    Offsets at{description.column_offset, description.row_offset};
    if (description.kind == DescriptionKind::Screen) {
        // The caption without its trailing blanks, in UTF-8.
        std::string_view caption = description.caption;
        // For an all-blank caption the search gives npos, and adding 1 wraps to 0, leaving an
        // empty caption.
        caption = caption.substr(0, caption.find_last_not_of(' ') + 1);
        DescriptionText title;
        for (char c : caption) {
            // The caption holds code page 866 bytes, each an index into the glyph table; the
            // unsigned cast keeps bytes from 0x80 up in range.
            const cp866::Utf8& glyph = cp866::Utf8Glyphs[static_cast<unsigned char>(c)];
            title += std::string_view(glyph.bytes.data(), glyph.length);
        }
        out.put(",\"title\":");
        out.string(title.view());
        out.put(",\"panels\":[");
        for (const DescribedPanel& panel : description.panels) {
            if (&panel != description.panels.data()) out.put(',');
            put_panel(out, panel, at);
        }
        out.put(']');
    }
    if (description.kind == DescriptionKind::Result) {
        out.put(",\"selected\":[");
        // Only the first selected_count entries are read, so the count must not exceed the array's
        // size.
        for (int k = 0; k < description.selected_count; ++k) {
            const SelectedRow& row = description.selected[static_cast<std::size_t>(k)];
            if (k > 0) out.put(',');
            out.put('{');
            out.field("panel", row.panel, true);
            out.field("row", row.row);
            out.put('}');
        }
        out.put(']');
    }
    out.put('}');
    return static_cast<std::size_t>(out.at - buffer.data());
}
