// The terminal that the tests, the fuzzers and the benchmarks run the whole program on: the
// terminal core, as users run it, over a line in memory. Keys are typed as the bytes a terminal
// sends for them and go through the core's key decoder; the core renders every frame, and the
// bytes of each reach `on_frame` (a test replays them into a terminal emulator to read back what a
// viewer sees; the screen model stays there to read too); the Esc delay passes at once, on a clock
// of the line's own; the end of the process is observed instead of taken.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/terminal_core.h"

// The bytes xterm sends for `key`, from the key decoder's own tables, so that the decoder reads
// them back as that key: Enter as CR, Backspace as DEL, Esc as ESC, Ctrl+C as ETX, the extended
// keys as their CSI or SS3 sequence, Alt+key as ESC and the key, the unknown extended key as NUL;
// a character as itself where a key sends it, else as its glyph in UTF-8. Throws
// std::logic_error for what no terminal can type (the character 0, a scan code no key sends).
std::string terminal_bytes(Key key);

// Thrown by the end hook: the process would have ended here.
struct ProcessEnded {
    int exit_code;
    ProcessEnd how;
    std::string report;
};

// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted {};

class ScriptedTerminal final : private Transport, private TerminalHooks {
  public:
    // A terminal of the pseudo-terminal's default size, 80x25.
    explicit ScriptedTerminal(int columns = 80, int rows = 25);
    // Detaches the core from the console where it is attached.
    ~ScriptedTerminal();
    ScriptedTerminal(const ScriptedTerminal&) = delete;
    ScriptedTerminal& operator=(const ScriptedTerminal&) = delete;

    // What the console is attached to.
    TerminalCore& core() { return core_; }

    // Keys arrive in bursts. A burst arrives whole, in one read, the moment the program waits for
    // a key with nothing typed: its first key ends that wait, the rest are typed ahead. A lone Esc
    // may be followed in its burst only by a key that begins with ESC or a control byte: anything
    // else would make Alt+key of the two, as on a real terminal (std::logic_error).
    void type(const std::vector<Key>& burst);
    // One burst per key: each key arrives only when the program waits for it.
    void type_each(const std::vector<Key>& keys);
    // Bytes as a terminal sends them, as one burst.
    void type_bytes(std::string_view bytes);

    // Called each time the program waits with nothing typed, its frame written: first on_frame
    // with the bytes written since the last wait (empty when the terminal showed the model
    // already), then on_wait; `waits` counts these waits. With nothing left to type, the run
    // ends there (ScriptExhausted).
    std::function<void(std::string_view frame)> on_frame;
    std::function<void()> on_wait;
    int waits = 0;
    // How often the terminal was taken for the program's video mode, and given back.
    int taken = 0;
    int given_back = 0;
    // What was written since the last wait: at the end of a run, what the way out wrote.
    const std::string& written() const { return written_; }
    // What the program said of its pictures (console/description.h), in order, each with the
    // number of the wait it came with (1 for the first) and the bytes of its frame written
    // before it.
    struct Told {
        int wait;
        std::size_t after_bytes;
        ProgramDescription description;
    };
    std::vector<Told> told;

  private:
    bool write_bytes(std::string_view bytes) override;
    int read_bytes(std::uint8_t* buffer, int capacity) override;
    TerminalEvent wait(int timeout_ms) override;
    long long now_ms() override { return clock_ms_; }
    void describe(const ProgramDescription& description) override {
        told.push_back({waits + 1, written_.size(), description});
    }

    bool take_terminal() override {
        ++taken;
        return true;
    }
    void give_terminal_back() override { ++given_back; }
    TerminalSize terminal_size() override { return size_; }
    [[noreturn]] void end_process(int exit_code, ProcessEnd how, std::string_view report,
                                  std::string_view note) override;

    // Every byte typed, in bursts: the bytes before `arrived_` have arrived, those before `read_`
    // have been read; `bursts_` holds the lengths of the bursts still to come.
    std::string script_;
    std::size_t arrived_ = 0, read_ = 0;
    std::deque<std::size_t> bursts_;
    std::string written_;
    long long clock_ms_ = 0;
    TerminalSize size_;
    TerminalCore core_;
};
