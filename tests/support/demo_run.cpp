#include "tests/support/demo_run.h"

#include "machine/random_source.h"

DemoRun::DemoRun(int item, std::uint32_t seed, TextAttribute startup) {
    record_every_wait(run.device, moments, [this, seed, startup] {
        if (window_text(Screen, 36, 3, 4) == "Меню"_cp) {
            seed_random_source(seed);
            Screen.startup_attribute = startup;
        }
        if (at_each_wait) at_each_wait(static_cast<int>(moments.size()));
    });
    run.pass_title_and_theory();
    keys = 4;
    for (int i = 1; i < item; ++i)
        type(Down);
    type(Enter);
}

void DemoRun::type(Key key) {
    run.device.type_each({key});
    ++keys;
}

void DemoRun::code(std::string_view digits) {
    for (char digit : digits)
        type(ch(digit));
    type(Enter);
}

void DemoRun::finish() {
    RunOutcome outcome = run.run();
    EXPECT_FALSE(outcome.ended);
    ASSERT_EQ(static_cast<int>(moments.size()), next_wait()) << window_picture();
}

int window_cursor_column(const ScreenModel& screen) {
    return screen.cursor_column - screen.window_left + 1;
}

int window_cursor_row(const ScreenModel& screen) {
    return screen.cursor_row - screen.window_top + 1;
}

void expect_cursors(const DemoRun& demo, int field_row, std::initializer_list<CursorAt> cursors) {
    for (const CursorAt& cursor : cursors) {
        const ScreenModel& screen = demo.at(cursor.wait).screen;
        EXPECT_EQ(screen.cursor_visible, cursor.visible) << "wait " << cursor.wait;
        if (cursor.visible) {
            EXPECT_EQ(window_cursor_column(screen), cursor.column) << "wait " << cursor.wait;
            EXPECT_EQ(window_cursor_row(screen), field_row) << "wait " << cursor.wait;
        }
    }
}

bool span_in(const ScreenModel& screen, int column, int row, int length, TextAttribute attr) {
    for (int i = 0; i < length; ++i)
        if (window_colours(screen, column + i, row) != attr) return false;
    return true;
}

void expect_back_at_the_menu(const WaitMoment& moment) {
    EXPECT_TRUE(menu_bar_on(1, moment.screen));
    EXPECT_FALSE(moment.repeat);
    EXPECT_FALSE(moment.screen.cursor_visible);
}

void expect_keys_after_result(const RepetitionEnd& demo, std::initializer_list<NamedKey> keys) {
    for (const NamedKey& key : keys) {
        SCOPED_TRACE(key.name);
        DemoRun run(demo.item, demo.seed);
        for (const std::string& code : demo.codes)
            run.code(code);
        int result = run.next_wait();
        run.type(key.key);
        int after = run.next_wait();
        const bool back_to_menu = key.key == Esc;
        if (back_to_menu) {
            // The redrawn menu's bar starts on item 1 again, so these keys open the item again.
            for (int i = 1; i < demo.item; ++i)
                run.type(Down);
            run.type(Enter);
        }
        int entry = run.next_wait();
        run.finish();
        if (testing::Test::HasFatalFailure()) return;

        const WaitMoment& next = run.at(after);
        if (back_to_menu) {
            expect_back_at_the_menu(next);
        } else {
            EXPECT_EQ(after, entry);
            demo.expect_refilled(run.at(result), next);
        }
        const WaitMoment& fresh = run.at(entry);
        EXPECT_TRUE(fresh.repeat);
        EXPECT_TRUE(window_shows_only(demo.entry_screen(fresh), fresh.screen));
        EXPECT_TRUE(fresh.screen.cursor_visible);
        EXPECT_EQ(window_cursor_column(fresh.screen), demo.field_column);
        EXPECT_EQ(window_cursor_row(fresh.screen), demo.field_row);
    }
}
