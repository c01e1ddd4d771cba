// What each demonstration says of its screen beside the picture (console/description.h), read
// through the scripted terminal, one test over the five: the screen drawn, each code but the
// last a step, the result, the demonstration closed by Esc, each with its menu item and after the
// bytes of the frame it comes with; the panels where the screen shows them (each table's address
// and data columns holding its rows, each field its digits); the result in the values of the
// tables shown and the rows it marks.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "shell/menu.h"
#include "tests/support/demo_run.h"
#include "tests/support/program_runner.h"

namespace {

using Says = std::function<std::vector<std::string>(const MachineTables&)>;
using Selects = std::function<std::vector<SelectedRow>(const MachineTables&)>;

struct DescribedDemo {
    const char* name;
    std::uint32_t seed;
    std::vector<std::string> codes;       // one repetition's codes
    std::vector<std::string> code_names;  // as the steps name them
    const char* title;
    std::vector<std::string> panels;  // the panels' names in order
    // The values of table_values that each table panel shows, by their name's first word(s).
    std::vector<std::string> tables;
    // At the result, from the tables shown: what the result says, the rows it marks, and the
    // digits of every field of the panels in order.
    Says says;
    Selects selects;
    Says fields;
};

std::string code(const MachineTables& m, std::size_t field) {
    return digits_of(m.EntryCodes[field]);
}
std::size_t row_of(const BitRow<3>& code) {
    return static_cast<std::size_t>(value_of_digits(digits_of(code))) + 1;
}
int value_of(const std::string& digits) {
    return value_of_digits(digits);
}

const DescribedDemo Demos[] = {
    {"DirectAddressing",
     31,
     {"101"},
     {"Ак"},
     "Прямая адресация",
     {"Регистр команд", "Ячейки ОП"},
     {"memory"},
     [](const MachineTables& m) {
         return std::vector<std::string>{
             "Аисп = Ак = " + code(m, 1),
             "по адресу " + code(m, 1) + ": " + digits_of(m.MemoryCells[row_of(m.EntryCodes[1])])};
     },
     [](const MachineTables& m) {
         return std::vector<SelectedRow>{{1, static_cast<int>(row_of(m.EntryCodes[1]))}};
     },
     [](const MachineTables& m) { return std::vector<std::string>{code(m, 1)}; }},
    {"IndirectRegisterAddressing",
     1732,
     {"110"},
     {"Ак"},
     "Косвенная регистровая адресация",
     {"Регистр команд", "Регистры СОЗУ", "Ячейки ОП"},
     {"register", "memory"},
     [](const MachineTables& m) {
         std::string effective = digits_of(m.RegisterFile[row_of(m.EntryCodes[1])]);
         std::string operand =
             digits_of(m.MemoryCells[static_cast<std::size_t>(value_of(effective)) + 1]);
         return std::vector<std::string>{"Регистр " + code(m, 1) + " хранит " + effective,
                                         "Аисп = " + effective,
                                         "по адресу " + effective + ": " + operand};
     },
     [](const MachineTables& m) {
         int effective = value_of(digits_of(m.RegisterFile[row_of(m.EntryCodes[1])]));
         return std::vector<SelectedRow>{{1, static_cast<int>(row_of(m.EntryCodes[1]))},
                                         {2, effective + 1}};
     },
     [](const MachineTables& m) { return std::vector<std::string>{code(m, 1)}; }},
    {"IndexedRegisterAddressing",
     1414,
     {"101", "011"},
     {"X", "Аб"},
     "Индексная регистровая адресация",
     {"Регистр команд", "Индексные регистры СОЗУ", "Сумматор"},
     {"index register"},
     [](const MachineTables& m) {
         std::string index = digits_of(m.IndexRegisters3[row_of(m.EntryCodes[1])]);
         std::string sum = binary_digits(value_of(code(m, 2)) + value_of(index), 4);
         return std::vector<std::string>{"Аб = " + code(m, 2), "(X) = " + index,
                                         "Аисп = Аб + (X) = " + sum};
     },
     [](const MachineTables& m) {
         return std::vector<SelectedRow>{{1, static_cast<int>(row_of(m.EntryCodes[1]))}};
     },
     [](const MachineTables& m) {
         return std::vector<std::string>{code(m, 1), code(m, 2)};
     }},
    {"RelativeAddressingByCombination",
     11,
     {"110", "101"},
     {"B", "D"},
     "Относительная адресация по методу совмещения",
     {"Регистр команд", "Базовые регистры СОЗУ", "Совмещение"},
     {"base register"},
     [](const MachineTables& m) {
         std::string base = digits_of(m.BaseRegisters7[row_of(m.EntryCodes[1])]);
         return std::vector<std::string>{"Аб = " + base, "D = " + code(m, 2),
                                         "= " + base.substr(0, 4) + code(m, 2) + "."};
     },
     [](const MachineTables& m) {
         return std::vector<SelectedRow>{{1, static_cast<int>(row_of(m.EntryCodes[1]))}};
     },
     [](const MachineTables& m) {
         return std::vector<std::string>{code(m, 1), code(m, 2)};
     }},
    {"RelativeIndexedAddressing",
     9,
     {"010", "010", "111"},
     {"B", "X", "D"},
     "Относительно - индексная адресация",
     {"Регистр команд", "Базовые регистры СОЗУ", "Индексные регистры СОЗУ", "Сумматор"},
     {"base register", "index register"},
     [](const MachineTables& m) {
         std::string base = digits_of(m.RegisterFile[row_of(m.EntryCodes[1])]);
         std::string index = digits_of(m.MemoryCells[row_of(m.EntryCodes[2])]);
         std::string sum =
             binary_digits(value_of(base) + value_of(index) + value_of(code(m, 3)), 6);
         return std::vector<std::string>{"Аб = " + base, "I = " + index, "D = " + code(m, 3),
                                         "Аисп = Аб + I + D = " + sum};
     },
     [](const MachineTables& m) {
         return std::vector<SelectedRow>{{1, static_cast<int>(row_of(m.EntryCodes[1]))},
                                         {2, static_cast<int>(row_of(m.EntryCodes[2]))}};
     },
     [](const MachineTables& m) {
         std::string base = digits_of(m.RegisterFile[row_of(m.EntryCodes[1])]);
         std::string index = digits_of(m.MemoryCells[row_of(m.EntryCodes[2])]);
         std::string sum =
             binary_digits(value_of(base) + value_of(index) + value_of(code(m, 3)), 6);
         return std::vector<std::string>{code(m, 1), code(m, 2), code(m, 3), base,
                                         index,      code(m, 3), sum};
     }},
};
static_assert(std::size(Demos) == MethodCount, "one case for each method of the menu");

// The digits of a field as the screen shows them (its positions window positions).
std::string field_digits(const DescribedItem& field, const ScreenModel& screen) {
    std::string digits;
    for (int k = 0; k < field.digits; ++k) {
        int column = field.down ? field.column : field.column + k * field.step;
        int row = field.down ? field.row + k * field.step : field.row;
        digits += window_bytes(column, row, 1, screen);
    }
    return digits;
}

std::string stretch(const ScreenModel& screen, int row, ColumnSpan span) {
    return window_bytes(span.from, row, span.to - span.from + 1, screen);
}
bool blank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

class Described : public ::testing::TestWithParam<int> {
  protected:
    int item() const { return GetParam(); }
    const DescribedDemo& demo() const { return Demos[item() - 1]; }
};

// The panels as the screen description places them, checked on the entry screen (the tables'
// rows) and on the result (the fields, the selected rows and their marks).
void expect_panels_where_shown(const DescribedDemo& demo, int item, const ProgramDescription& drawn,
                               const WaitMoment& entry, const WaitMoment& result) {
    std::vector<std::string> names;
    for (const DescribedPanel& panel : drawn.panels)
        names.emplace_back(panel.name);
    EXPECT_EQ(names, demo.panels);
    // The window's (1, 1) is screen position (2, 2).
    EXPECT_EQ(drawn.column_offset, 1);
    EXPECT_EQ(drawn.row_offset, 1);
    ScreenValues values = table_values(item, entry);
    std::vector<std::string> fields;
    std::size_t table = 0;
    for (const DescribedPanel& panel : drawn.panels) {
        SCOPED_TRACE(std::string(panel.name));
        if (panel.table.rows > 0) {
            const DescribedTable& place = panel.table;
            int width = place.address.to - place.address.from + 1;
            for (int k = 1; k <= place.rows; ++k) {
                std::string address = binary_digits(k - 1, width);
                EXPECT_EQ(stretch(entry.screen, place.top + k - 1, place.address), address);
                EXPECT_EQ(stretch(entry.screen, place.top + k - 1, place.data),
                          values.at(demo.tables.at(table) + " " + address));
            }
            ++table;
            continue;
        }
        for (const DescribedItem& item : panel.items) {
            if (!item.label.empty()) {
                fields.push_back(field_digits(item, result.screen));
                continue;
            }
            bool shown = false;
            for (int row = item.row; row <= item.bottom; ++row)
                for (const WaitMoment* moment : {&entry, &result})
                    shown |= !blank(window_bytes(item.column, row, item.right - item.column + 1,
                                                 moment->screen));
            EXPECT_TRUE(shown) << "a stretch of text with nothing in it";
            EXPECT_LE(item.right, 78) << "beyond the window";
        }
    }
    EXPECT_EQ(fields, demo.fields(result.machine));
}

// A repetition, a second one after Space, and Esc: each description with its wait and its kind.
TEST_P(Described, EachStepOfTheDemonstrationBesideItsPicture) {
    DemoRun run(item(), demo().seed);
    std::vector<int> entries, results;
    std::vector<std::vector<int>> steps(2);
    for (int repetition = 0; repetition < 2; ++repetition) {
        entries.push_back(run.next_wait());
        for (std::size_t field = 0; field < demo().codes.size(); ++field) {
            run.code(demo().codes[field]);
            if (field + 1 < demo().codes.size()) steps[repetition].push_back(run.next_wait());
        }
        results.push_back(run.next_wait());
        run.type(repetition == 0 ? ch(' ') : Esc);
    }
    int menu = run.next_wait();
    run.finish();
    ASSERT_FALSE(HasFatalFailure());

    // In order: the screen, the steps, the result, each time; then the end.
    struct Expected {
        int wait;
        DescriptionKind kind;
    };
    std::vector<Expected> expected;
    for (int repetition = 0; repetition < 2; ++repetition) {
        expected.push_back({entries[repetition], DescriptionKind::Screen});
        for (int wait : steps[repetition])
            expected.push_back({wait, DescriptionKind::Step});
        expected.push_back({results[repetition], DescriptionKind::Result});
    }
    expected.push_back({menu, DescriptionKind::Closed});
    const std::vector<ScriptedTerminal::Told>& told = run.run.device.told;
    ASSERT_EQ(told.size(), expected.size());
    for (std::size_t k = 0; k < told.size(); ++k) {
        SCOPED_TRACE("description " + std::to_string(k + 1));
        EXPECT_EQ(told[k].wait, expected[k].wait);
        EXPECT_EQ(told[k].description.kind, expected[k].kind);
        EXPECT_EQ(told[k].description.demonstration, item());
        // It follows the frame that shows what it says.
        EXPECT_GT(told[k].after_bytes, 0u);
        EXPECT_EQ(told[k].description.text.length == 0,
                  expected[k].kind == DescriptionKind::Closed);
    }

    for (int repetition = 0; repetition < 2; ++repetition) {
        SCOPED_TRACE("repetition " + std::to_string(repetition + 1));
        std::size_t first = static_cast<std::size_t>(repetition) * (demo().codes.size() + 1);
        const ProgramDescription& drawn = told[first].description;
        // Named as the menu names it, in UTF-8, as the page takes it.
        std::array<char, JsonCapacity> buffer;
        std::size_t length = write_description_json(drawn, buffer);
        ASSERT_LT(length, buffer.size()) << "the buffer holds the whole description";
        std::string json(buffer.data(), length);
        EXPECT_NE(json.find(std::string("\"title\":\"") + demo().title + "\","), std::string::npos)
            << json;
        const WaitMoment& result = run.at(results[repetition]);
        expect_panels_where_shown(demo(), item(), drawn, run.at(entries[repetition]), result);
        for (std::size_t step = 1; step < demo().codes.size(); ++step)
            EXPECT_NE(told[first + step].description.text.view().find(
                          demo().code_names[step - 1] + " = " + demo().codes[step - 1]),
                      std::string::npos)
                << told[first + step].description.text.view();
        const ProgramDescription& said = told[first + demo().codes.size()].description;
        for (const std::string& part : demo().says(result.machine))
            EXPECT_NE(said.text.view().find(part), std::string::npos)
                << said.text.view() << "\nlacks: " << part;
        std::vector<SelectedRow> selected(said.selected.begin(),
                                          said.selected.begin() + said.selected_count);
        EXPECT_EQ(selected, demo().selects(result.machine));
        // The rows it selects are the rows the screen marks: their digits yellow, their marks
        // beside them.
        for (const SelectedRow& marked : selected) {
            const DescribedTable& table =
                drawn.panels[static_cast<std::size_t>(marked.panel)].table;
            int row = table.top + marked.row - 1;
            EXPECT_EQ(foreground_of(window_attribute(table.data.from, row, result.screen)), 14);
            std::string marks;
            for (ColumnSpan span : table.marks)
                marks += stretch(result.screen, row, span);
            EXPECT_FALSE(blank(marks)) << "row " << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Demonstrations, Described, ::testing::Range(1, MethodCount + 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(Demos[info.param - 1].name);
                         });

}  // namespace
