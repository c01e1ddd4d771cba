// A real terminal emulator (libvterm, through VtermReader) that output is played into, and what it
// shows compared with the screen model: how the tests read the renderer's output back as a viewer
// sees it.
#pragma once

#include <string>
#include <string_view>

#include "console/screen_model.h"
#include "tests/support/vterm_reader.h"

class EmulatedTerminal {
  public:
    explicit EmulatedTerminal(int columns = 80, int rows = 25) : screen_(columns, rows) {}

    void feed(std::string_view bytes) { screen_.feed(bytes); }

    // Every difference between the emulator's screen and the model, one line each; empty when
    // none. The drawn rows (1 to 24) cell by cell: glyph, colours, blink; a blank by its
    // background alone, but under the shown cursor, which takes its foreground. Beyond the
    // picture the terminal stays blank in its default colours. The cursor: shown where the model
    // shows it on a drawn row, in its shape, else hidden.
    std::string differences(const ScreenModel& model) const;

  private:
    VtermReader screen_;
};
