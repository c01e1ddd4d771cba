/*
 * Runs a demonstration's cycle of drawing, input and result until Esc, and supplies the screen
 * parts that demonstrations share: title box, instruction register, prompts and code fields. The
 * draw callback opens the screen, draws the register and describes both; the second callback shows
 * the first prompt, reads the codes into EntryCodes and describes the result. Descriptions go to
 * describe_screen alongside the drawn text, tagged with the item in RunningDemo, which therefore
 * has to be set before the loop starts.
 */
#include "demos/demo_loop.h"

#include "console/console.h"
#include "console/keys.h"
#include "demos/demos.h"
#include "machine/entry_field.h"

RunningDemonstration RunningDemo;

// Each round calls draw_screen anew, so a screen that fills its tables at random gets fresh
// values. RepeatDemo is tested only after the key press, so a callback that clears it still leaves
// the result up until a key comes.
void run_demonstration_loop(void (*draw_screen)(), void (*codes_and_result)()) {
    RepeatDemo = true;
    while (RepeatDemo) {
        draw_screen();
        codes_and_result();
        if (wait_key() == KeyEsc) RepeatDemo = false;
    }
    describe_screen({.demonstration = RunningDemo.item, .kind = DescriptionKind::Closed});
}

namespace {

// The register's box for one, two and three address fields.
struct RegisterBox {
    std::string_view top, fields, bottom;
};
constexpr RegisterBox RegisterBoxes[] = {
    {"╔═════╦════╦═════╗"_cp, "║ КОп ║ ПА ║     ║"_cp, "╚═════╩════╩═════╝"_cp},
    {"╔═════╦════╦═════╦═════╗"_cp, "║ КОп ║ ПА ║     ║     ║"_cp, "╚═════╩════╩═════╩═════╝"_cp},
    {"╔═════╦════╦═════╦═════╦═════╗"_cp, "║ КОп ║ ПА ║     ║     ║     ║"_cp,
     "╚═════╩════╩═════╩═════╩═════╝"_cp},
};

// Each field's digits go into the middle of its stretch of the box: a bar two columns to their
// left, the field's last blank and the next bar right of them.
constexpr bool fields_fit_the_boxes() {
    constexpr char Bar = '\xBA';  // ║
    for (int fields = 1; fields <= 3; ++fields) {
        std::string_view line = RegisterBoxes[fields - 1].fields;
        // One byte is one column in the _cp text: one field gives 12 + 6 = 18, three give 30.
        // Testing the length first keeps the column look-ups below inside the line.
        if (line.size() != static_cast<std::size_t>(12 + 6 * fields)) return false;
        for (int field = 1; field <= fields; ++field) {
            auto at = [&](int column) {
                return line[static_cast<std::size_t>(column - InstructionRegister::BoxColumn)];
            };
            int first = InstructionRegister::field_column(field);
            // For field 1, digits at offsets 13 to 15 from BoxColumn fit: bars at 11 and 17,
            // blanks at 12 and 16.
            if (at(first - 2) != Bar || at(first + 4) != Bar || at(first - 1) != ' ' ||
                at(first + 3) != ' ')
                return false;
        }
    }
    return true;
}
// Changing a box without field_column, or the reverse, stops the build here instead of letting
// digits overwrite a bar.
static_assert(fields_fit_the_boxes());

// One code field: white on magenta, the digits into `EntryCodes` row `field`.
void read_code_field(const InstructionRegister& instruction, int field) {
    set_background(5);
    set_foreground(15);
    read_bit_code(EntryCodes[static_cast<std::size_t>(field)],
                  InstructionRegister::field_column(field), instruction.field_row());
}

void show_prompt(const InstructionRegister& instruction, std::string_view prompt) {
    set_background(0);
    set_foreground(140);
    write_at(instruction.prompt_column, instruction.field_row(), "<<"_cp);
    set_foreground(12);
    write_text(prompt);
}

// Wipes the prompt on black, in the foreground in force or in the blinking light red of "<<".
void wipe_prompt(const InstructionRegister& instruction, bool in_prompt_colours) {
    constexpr std::string_view Blanks = "                              "_cp;
    set_background(0);
    if (in_prompt_colours) set_foreground(140);
    move_to(instruction.wipe_column, instruction.field_row());
    // A width of 0 or less clears the rest of the row; a positive one spares what stands further
    // right, and substr caps it at the length of Blanks.
    if (instruction.wipe_width > 0)
        write_text(Blanks.substr(0, static_cast<std::size_t>(instruction.wipe_width)));
    else
        clear_to_line_end();
}

}  // namespace

void begin_demo_screen(int column, int row, std::initializer_list<std::string_view> title_box) {
    set_background(0);
    clear_window();
    set_foreground(14);
    write_lines(column, row, title_box);
}

// fields() must be 1 to 3, as it picks the box. The label takes the background in force, and white
// on magenta stays set afterwards, so the caller sets its own colours before drawing on.
void draw_instruction_register(const InstructionRegister& instruction) {
    const RegisterBox& box = RegisterBoxes[instruction.fields() - 1];
    set_foreground(5);
    write_at(5, instruction.field_row(), "Регистр команд:"_cp);
    set_foreground(15);
    set_background(5);
    write_lines(InstructionRegister::BoxColumn, instruction.row, {box.top, box.fields, box.bottom});
}

void show_first_prompt(const InstructionRegister& instruction) {
    show_prompt(instruction, instruction.prompts[0]);
}

// The first prompt must already be on screen, because prompts are shown here only from field 2 on.
// With two fields the order is: read 1, typed(1), wipe, second prompt, read 2, wipe. The last
// field is never passed to typed, which may be null.
void read_codes(const InstructionRegister& instruction, void (*typed)(int field)) {
    for (int field = 1; field <= instruction.fields(); ++field) {
        if (field > 1) {
            if (typed != nullptr) typed(field - 1);
            wipe_prompt(instruction, instruction.wipe_in_prompt_colours);
            show_prompt(instruction, instruction.prompts[static_cast<std::size_t>(field - 1)]);
        }
        read_code_field(instruction, field);
    }
    wipe_prompt(instruction, false);
}

void describe_demo_screen(std::string_view text, std::span<const DescribedPanel> panels) {
    ProgramDescription drawn{.demonstration = RunningDemo.item,
                             .kind = DescriptionKind::Screen,
                             .caption = RunningDemo.caption,
                             .panels = panels};
    drawn.text += text;
    describe_screen(drawn);
}

void describe_step(const DescriptionText& text) {
    describe_screen(
        {.demonstration = RunningDemo.item, .kind = DescriptionKind::Step, .text = text});
}

void describe_result(const DescriptionText& text, std::initializer_list<SelectedRow> selected) {
    ProgramDescription result{
        .demonstration = RunningDemo.item, .kind = DescriptionKind::Result, .text = text};
    // Rows beyond the capacity of result.selected are dropped, the earlier ones kept.
    for (const SelectedRow& row : selected)
        if (result.selected_count < static_cast<int>(result.selected.size()))
            result.selected[static_cast<std::size_t>(result.selected_count++)] = row;
    describe_screen(result);
}
