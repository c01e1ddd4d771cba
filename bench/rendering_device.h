// The benchmarks' device: keys from a script, as in the tests, and every frame rendered by the real
// renderer into memory, as the terminal device does before each wait, with no terminal beneath.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/renderer.h"
#include "console/scripted_device.h"

class RenderingDevice final : public ConsoleDevice {
  public:
    // The terminal's size as the renderer sees it: the pseudo-terminal's default, 80x25.
    explicit RenderingDevice(int columns = 80, int rows = 25);
    ~RenderingDevice() override { detach_device(*this); }

    // The keys, and the hook that sees each wait (keys.on_wait), as for the scripted device.
    ScriptedDevice keys;
    // Called with every frame's bytes (empty when the terminal already showed the model).
    std::function<void(std::string_view frame)> on_frame;
    std::size_t bytes_sent = 0;
    int frames = 0;

    std::uint16_t startup_mode() override { return keys.startup_mode(); }
    void mode_changed(std::uint16_t mode) override;
    void present() override;
    bool key_available() override { return keys.key_available(); }
    Key next_key() override;
    void bell() override { ++pending_bells_; }
    [[noreturn]] void end_process(int exit_code, ProcessEnd how, std::string_view report) override;

  private:
    TerminalShadow shadow_{};
    std::string frame_;
    int pending_bells_ = 0;
    bool in_program_mode_ = false;
};
