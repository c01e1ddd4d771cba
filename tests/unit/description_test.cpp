// What the program says of its screen as the web page takes it (description_json): one JSON
// object, each kind with what it holds, its texts in UTF-8 with the quote, the backslash and the
// control characters escaped.
#include "console/description.h"

#include <gtest/gtest.h>

namespace {

TEST(DescriptionJson, AScreenWithATableAndItems) {
    ProgramDescription drawn{
        .demonstration = 2,
        .kind = DescriptionKind::Screen,
        .text = "Введите Ак.",
        .title = "Косвенная",
        .panels = {
            {.name = "Регистр команд",
             .items = {{.label = "Ак", .column = 35, .row = 8, .digits = 3},
                       {.column = 41, .row = 8, .right = 54, .bottom = 8}}},
            {.name = "Ячейки ОП",
             .table = {.top = 7,
                       .rows = 16,
                       .address = {59, 62},
                       .data = {69, 72},
                       .marks = {{46, 54}, {78, 79}}}},
            {.name = "Сумматор",
             .items = {{.label = "D", .column = 72, .row = 11, .digits = 3, .down = true}}}}};
    EXPECT_EQ(description_json(drawn),
              R"({"demo":2,"kind":"screen","text":"Введите Ак.","title":"Косвенная","panels":[)"
              R"({"name":"Регистр команд","items":[)"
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
                              .text = "Аисп = 100100.",
                              .selected = {{1, 3}, {2, 8}}};
    EXPECT_EQ(description_json(result),
              R"({"demo":5,"kind":"result","text":"Аисп = 100100.","selected":)"
              R"([{"panel":1,"row":3},{"panel":2,"row":8}]})");
    EXPECT_EQ(
        description_json({.demonstration = 3, .kind = DescriptionKind::Step, .text = "X = 101."}),
        R"({"demo":3,"kind":"step","text":"X = 101."})");
    EXPECT_EQ(description_json({.demonstration = 1, .kind = DescriptionKind::Closed}),
              R"({"demo":1,"kind":"closed","text":""})");
}

TEST(DescriptionJson, EscapesWhatAJsonStringCannotHold) {
    ProgramDescription said{.kind = DescriptionKind::Step, .text = "a \"b\" \\ c\n\x01\x1f end"};
    EXPECT_EQ(description_json(said),
              R"({"demo":0,"kind":"step","text":"a \"b\" \\ c\u000a\u0001\u001f end"})");
}

}  // namespace
