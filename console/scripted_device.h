// The device for tests, fuzzers and benchmarks: keys come from a script, the screen model is read
// back directly, and the end of the process is observed instead of taken.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console/device.h"

// Thrown by end_process: the process would have ended here.
struct ProcessEnded {
    int exit_code;
    ProcessEnd how;
    std::string report;
};

// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted {};

class ScriptedDevice final : public ConsoleDevice {
  public:
    ScriptedDevice() = default;
    ScriptedDevice(const ScriptedDevice&) = default;
    ScriptedDevice& operator=(const ScriptedDevice&) = default;
    ~ScriptedDevice() override { detach_device(*this); }

    // Keys arrive in bursts. A burst arrives whole the moment the program waits for a key with
    // nothing waiting: its first key ends that wait, the rest are typed ahead.
    void type(std::vector<Key> burst);
    // One burst per key: each key arrives only when the program waits for it.
    void type_each(const std::vector<Key>& keys);

    // Called each time the program is about to wait with nothing waiting (the screen is final
    // then); `waits` counts them.
    std::function<void()> on_wait;

    std::uint16_t mode_at_start = TerminalAsFound;
    std::vector<std::uint16_t> modes_set;
    int bells = 0;
    int waits = 0;
    int presents = 0;

    std::uint16_t startup_mode() override { return mode_at_start; }
    void mode_changed(std::uint16_t mode) override { modes_set.push_back(mode); }
    void present() override { ++presents; }
    bool key_available() override { return !arrived_.empty(); }
    Key next_key() override;
    void bell() override { ++bells; }
    [[noreturn]] void end_process(int exit_code, ProcessEnd how, std::string_view report) override;

  private:
    std::deque<std::vector<Key>> script_;
    std::deque<Key> arrived_;
};
