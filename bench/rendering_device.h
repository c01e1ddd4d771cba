// The benchmarks' device: the terminal core itself, over a transport in memory. Keys come from a
// script, as in the tests, and reach the core as the bytes a terminal sends for them; the frames
// the core writes are counted instead of shown, and the Esc delay passes on a clock of its own, at
// once.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/scripted_device.h"
#include "console/terminal_core.h"

class RenderingDevice final : private Transport, public TerminalCore {
  public:
    // The terminal's size as the renderer sees it: the pseudo-terminal's default, 80x25.
    explicit RenderingDevice(int columns = 80, int rows = 25);
    ~RenderingDevice() override { detach_device(*this); }

    // The keys, and the hook that sees each wait (keys.on_wait), as for the scripted device. A
    // burst arrives as one read; a lone Esc must be the last key of its burst (a key after it
    // would make Alt+key of it).
    ScriptedDevice keys;
    // Called at each wait for a key with the frame written for it (empty when the terminal already
    // showed the model). What the program writes on its way out is not a frame.
    std::function<void(std::string_view frame)> on_frame;
    std::size_t bytes_sent = 0;
    int frames = 0;

    [[noreturn]] void end_process(int exit_code, ProcessEnd how, std::string_view report) override;

  private:
    bool write_bytes(std::string_view bytes) override;
    int read_bytes(std::uint8_t* buffer, int capacity) override;
    Wake wait_for_input(int timeout_ms) override;
    long long now_ms() override { return clock_ms_; }
    [[noreturn]] void exit_process(int exit_code) override;

    // Appends to `typed_` the bytes a terminal sends for `key`.
    void type(Key key);
    // Moves the keys that have arrived in the script into `typed_`.
    void type_arrived();

    std::string written_;     // since the last wait for a key
    std::string typed_;       // bytes typed and not read yet
    bool after_esc_ = false;  // the burst so far ends in a lone Esc
    long long clock_ms_ = 0;
    ProcessEnd how_ = ProcessEnd::Restored;
    std::string report_;
};
