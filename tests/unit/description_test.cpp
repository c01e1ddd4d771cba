// What the program says of its screen as the web page takes it (write_description_json): one
// JSON object, each kind with what it holds, its positions moved from the window to the screen,
// the caption in UTF-8 without its trailing blanks, the texts with the quote, the backslash and
// the control characters escaped; a text kept within its room, cut between characters.
#include "console/description.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/cp866.h"

namespace {

std::string json_of(const ProgramDescription& description) {
    std::array<char, JsonCapacity> buffer;
    return {buffer.data(), write_description_json(description, buffer)};
}

constexpr DescribedItem RegisterItems[] = {{.label = "Ак", .column = 34, .row = 7, .digits = 3},
                                           {.column = 40, .row = 7, .right = 53, .bottom = 7}};
constexpr ColumnSpan CellMarks[] = {{45, 53}, {77, 78}};
constexpr DescribedItem AdderItems[] = {
    {.label = "D", .column = 71, .row = 10, .digits = 3, .down = true}};
constexpr DescribedPanel Panels[] = {
    {.name = "Регистр команд", .items = RegisterItems},
    {.name = "Ячейки ОП",
     .table = {.top = 6, .rows = 16, .address = {58, 61}, .data = {68, 71}, .marks = CellMarks}},
    {.name = "Сумматор", .items = AdderItems}};

TEST(DescriptionJson, AScreenInScreenPositions) {
    ProgramDescription drawn{.demonstration = 2,
                             .kind = DescriptionKind::Screen,
                             .caption = "Косвенная адресация "_cp,
                             .panels = Panels,
                             .column_offset = 1,
                             .row_offset = 1};
    drawn.text += "Введите Ак.";
    EXPECT_EQ(json_of(drawn),
              R"({"demo":2,"kind":"screen","text":"Введите Ак.","title":"Косвенная адресация",)"
              R"("panels":[{"name":"Регистр команд","items":[)"
              R"({"label":"Ак","column":35,"row":8,"digits":3,"step":1,"down":false},)"
              R"({"area":[41,8,54,8]}]},)"
              R"({"name":"Ячейки ОП","table":{"top":7,"rows":16,"address":[59,62],"data":[69,72],)"
              R"("marks":[[46,54],[78,79]]}},)"
              R"({"name":"Сумматор","items":[)"
              R"({"label":"D","column":72,"row":11,"digits":3,"step":1,"down":true}]}]})");
}

TEST(DescriptionJson, AResultWithItsRowsAStepAndTheEnd) {
    ProgramDescription result{.demonstration = 5,
                              .kind = DescriptionKind::Result,
                              .selected = {{{1, 3}, {2, 8}}},
                              .selected_count = 2};
    result.text += "Аисп = 100100.";
    EXPECT_EQ(json_of(result), R"({"demo":5,"kind":"result","text":"Аисп = 100100.","selected":)"
                               R"([{"panel":1,"row":3},{"panel":2,"row":8}]})");
    ProgramDescription step{.demonstration = 3, .kind = DescriptionKind::Step};
    step.text += "X = 101.";
    EXPECT_EQ(json_of(step), R"({"demo":3,"kind":"step","text":"X = 101."})");
    EXPECT_EQ(json_of({.demonstration = 1, .kind = DescriptionKind::Closed}),
              R"({"demo":1,"kind":"closed","text":""})");
}

TEST(DescriptionJson, EscapesWhatAJsonStringCannotHold) {
    ProgramDescription said{.kind = DescriptionKind::Step};
    said.text += "a \"b\" \\ c\n\x01\x1f end";
    EXPECT_EQ(json_of(said),
              R"({"demo":0,"kind":"step","text":"a \"b\" \\ c\u000a\u0001\u001f end"})");
}

TEST(DescriptionText, KeepsWithinItsRoomAndCutsBetweenCharacters) {
    DescriptionText text;
    std::string filler(DescriptionText::Capacity - 1, 'x');
    text += filler;
    text += "Ая";  // two bytes each: only one byte of room left, for neither
    EXPECT_EQ(text.view(), filler);
    text += "b";
    text += "c";
    EXPECT_EQ(text.view(), filler + "b");
}

}  // namespace
