#include "console/description.h"

namespace {

const char* kind_name(DescriptionKind kind) {
    switch (kind) {
        case DescriptionKind::Screen:
            return "screen";
        case DescriptionKind::Step:
            return "step";
        case DescriptionKind::Result:
            return "result";
        case DescriptionKind::Closed:
            return "closed";
    }
    return "";
}

// `text` as a JSON string: the quote, the backslash and the control characters escaped, the rest
// (UTF-8) as it is.
void append_string(std::string& out, std::string_view text) {
    constexpr char Hex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += Hex[byte >> 4];
            out += Hex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

void append_span(std::string& out, ColumnSpan span) {
    out += '[' + std::to_string(span.from) + ',' + std::to_string(span.to) + ']';
}

void append_item(std::string& out, const DescribedItem& item) {
    if (item.label.empty()) {
        out += "{\"area\":[" + std::to_string(item.column) + ',' + std::to_string(item.row) + ',' +
               std::to_string(item.right) + ',' + std::to_string(item.bottom) + "]}";
        return;
    }
    out += "{\"label\":";
    append_string(out, item.label);
    out += ",\"column\":" + std::to_string(item.column) + ",\"row\":" + std::to_string(item.row) +
           ",\"digits\":" + std::to_string(item.digits) + ",\"step\":" + std::to_string(item.step) +
           ",\"down\":" + (item.down ? "true" : "false") + '}';
}

void append_panel(std::string& out, const DescribedPanel& panel) {
    out += "{\"name\":";
    append_string(out, panel.name);
    if (panel.table.rows > 0) {
        const DescribedTable& table = panel.table;
        out += ",\"table\":{\"top\":" + std::to_string(table.top) +
               ",\"rows\":" + std::to_string(table.rows) + ",\"address\":";
        append_span(out, table.address);
        out += ",\"data\":";
        append_span(out, table.data);
        out += ",\"marks\":[";
        for (std::size_t k = 0; k < table.marks.size(); ++k) {
            if (k > 0) out += ',';
            append_span(out, table.marks[k]);
        }
        out += "]}";
    } else {
        out += ",\"items\":[";
        for (std::size_t k = 0; k < panel.items.size(); ++k) {
            if (k > 0) out += ',';
            append_item(out, panel.items[k]);
        }
        out += ']';
    }
    out += '}';
}

}  // namespace

std::string description_json(const ProgramDescription& description) {
    std::string out = "{\"demo\":" + std::to_string(description.demonstration) + ",\"kind\":\"" +
                      kind_name(description.kind) + "\",\"text\":";
    append_string(out, description.text);
    if (description.kind == DescriptionKind::Screen) {
        out += ",\"title\":";
        append_string(out, description.title);
        out += ",\"panels\":[";
        for (std::size_t k = 0; k < description.panels.size(); ++k) {
            if (k > 0) out += ',';
            append_panel(out, description.panels[k]);
        }
        out += ']';
    }
    if (description.kind == DescriptionKind::Result) {
        out += ",\"selected\":[";
        for (std::size_t k = 0; k < description.selected.size(); ++k) {
            const SelectedRow& row = description.selected[k];
            if (k > 0) out += ',';
            out += "{\"panel\":" + std::to_string(row.panel) +
                   ",\"row\":" + std::to_string(row.row) + '}';
        }
        out += ']';
    }
    out += '}';
    return out;
}
