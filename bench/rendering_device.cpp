#include "bench/rendering_device.h"

#include "console/console.h"

RenderingDevice::RenderingDevice(int columns, int rows) {
    invalidate_shadow(shadow_);
    shadow_.terminal_columns = columns;
    shadow_.terminal_rows = rows;
}

void RenderingDevice::mode_changed(std::uint16_t mode) {
    keys.mode_changed(mode);
    // As on the terminal: the start-up mode gives the display back and nothing more is drawn; any
    // other mode takes it, and the next frame repaints everything.
    in_program_mode_ = mode != keys.startup_mode();
    if (in_program_mode_) invalidate_shadow(shadow_);
}

void RenderingDevice::present() {
    if (!in_program_mode_) return;
    frame_.clear();
    render_frame(Screen, shadow_, frame_);
    for (; pending_bells_ > 0; --pending_bells_)
        frame_ += '\a';
    bytes_sent += frame_.size();
    ++frames;
    if (on_frame) on_frame(frame_);
}

Key RenderingDevice::next_key() {
    if (!keys.key_available()) present();
    return keys.next_key();
}

void RenderingDevice::end_process(int exit_code, ProcessEnd how, std::string_view report) {
    present();
    keys.end_process(exit_code, how, report);
}
