#include "console/terminal_core.h"

#include <cstdlib>

#include "console/size_notice.h"

volatile std::sig_atomic_t TerminalCore::Interrupted = 0;

void TerminalHooks::end(int exit_code, ProcessEnd how, std::string_view report) {
    (void)how;
    (void)report;
    std::_Exit(exit_code);
}

TerminalCore::TerminalCore(Transport& transport, TerminalHooks& hooks, int columns, int rows)
    : transport_(transport), hooks_(hooks) {
    Interrupted = 0;
    decoder_reset(decoder_);
    invalidate_shadow(shadow_);
    set_terminal_size(columns, rows);
}

TerminalCore::~TerminalCore() {
    detach_terminal(*this);
}

// ---- Modes ----------------------------------------------------------------------------------

void TerminalCore::enter_program_mode() {
    hooks_.take();
    in_program_mode_ = true;
    repaint();
}

void TerminalCore::give_terminal_back() {
    transport_.write_bytes(RestoreSequence);
    hooks_.give_back();
    in_program_mode_ = false;
}

void TerminalCore::mode_changed(std::uint16_t mode) {
    if (mode == TerminalAsFound) {
        // As found: modes restored, screen cleared, cursor visible at the top-left.
        transport_.write_bytes("\x1b[0m\x1b[H\x1b[2J");
        give_terminal_back();
        return;
    }
    enter_program_mode();
}

void TerminalCore::set_terminal_size(int columns, int rows) {
    shadow_.terminal_columns = columns;
    shadow_.terminal_rows = rows;
}

void TerminalCore::repaint() {
    invalidate_shadow(shadow_);
    notice_shown_ = false;
}

bool TerminalCore::notice_stands() const {
    return in_program_mode_ &&
           (shadow_.terminal_columns < ScreenWidth || shadow_.terminal_rows < DrawnRows);
}

// ---- Output ---------------------------------------------------------------------------------

void TerminalCore::present() {
    if (!in_program_mode_) return;
    frame_.clear();
    if (!notice_stands()) {
        notice_shown_ = false;
        render_frame(Screen, shadow_, frame_);
    } else if (!notice_shown_) {
        // Once; the picture is drawn whole again when the terminal is large enough.
        render_size_notice(shadow_.terminal_columns, shadow_.terminal_rows, frame_);
        invalidate_shadow(shadow_);
        notice_shown_ = true;
    }
    for (; pending_bells_ > 0; --pending_bells_)
        frame_ += '\a';
    // A frame cut short leaves the terminal unknown: the next one repaints everything.
    if (!frame_.empty() && !transport_.write_bytes(frame_)) repaint();
}

// The shell's prompt, a report or the shell's job messages start on a fresh line below the
// picture, in the terminal's default colours; on a 24-row terminal that line comes from
// scrolling by one.
std::string TerminalCore::below_picture() const {
    if (shadow_.terminal_rows > DrawnRows) return "\x1b[0m\x1b[25H";
    return "\x1b[0m\x1b[" + std::to_string(shadow_.terminal_rows) + "H\r\n";
}

void TerminalCore::leave_picture() {
    present();
    transport_.write_bytes(below_picture());
}

// ---- Input ----------------------------------------------------------------------------------

void TerminalCore::end_if_hangup(Wake wake) {
    if (wake == Wake::Hangup) end_process(EndOfInputExitCode, ProcessEnd::PictureKept, {});
}

// A read that finds the input ended is the terminal hanging up, not a key.
void TerminalCore::take_input() {
    std::uint8_t bytes[512];
    int n = transport_.read_bytes(bytes, sizeof bytes);
    if (n < 0) end_process(EndOfInputExitCode, ProcessEnd::PictureKept, {});
    if (n == 0) return;
    for (int i = 0; i < n; ++i)
        decoder_feed(decoder_, bytes[i], keys_);
    last_byte_ms_ = transport_.now_ms();
    drop_unseen_keys();
}

// Keys typed at the notice are dropped; a Ctrl+C among them is no key and still breaks.
void TerminalCore::drop_unseen_keys() {
    if (notice_stands()) keys_.clear();
}

// What the decoder holds is complete: no more bytes come for it.
void TerminalCore::decide_now() {
    decoder_timeout(decoder_, keys_);
    drop_unseen_keys();
}

void TerminalCore::resolve_stale_escape() {
    if (decoder_waiting(decoder_) && transport_.now_ms() - last_byte_ms_ >= EscapeDelayMs)
        decide_now();
}

// Called when no complete key waits: the bytes already read are all there is, so a lone ESC is
// Esc now, as it would be once the delay had passed without more.
void TerminalCore::decide_pending_key() {
    if (decoder_waiting(decoder_)) decide_now();
}

bool TerminalCore::key_available() {
    drop_unseen_keys();
    if (!keys_.empty() || break_requested()) return true;
    for (;;) {
        Wake wake = transport_.wait_for_input(0);
        end_if_hangup(wake);
        if (wake != Wake::Input) break;
        take_input();
        if (!keys_.empty() || break_requested()) return true;
    }
    resolve_stale_escape();
    return !keys_.empty();
}

// Every wait is one blocking wait of the transport; the only timed wait is the short one after a
// lone ESC or a sequence cut short.
std::optional<Key> TerminalCore::next_key() {
    for (;;) {
        if (break_requested()) return std::nullopt;
        hooks_.attend();
        drop_unseen_keys();
        if (!keys_.empty()) return keys_.pop();
        present();
        int timeout = -1;
        if (decoder_waiting(decoder_)) {
            long long left = EscapeDelayMs - (transport_.now_ms() - last_byte_ms_);
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        Wake wake = transport_.wait_for_input(timeout);
        end_if_hangup(wake);
        if (wake == Wake::Input) take_input();
        if (wake == Wake::Timeout) decide_now();
    }
}

void TerminalCore::discard_waiting_keys() {
    for (;;) {
        keys_.break_typed = false;
        Interrupted = 0;
        if (!key_available()) return;
        hooks_.attend();
        keys_.clear();
    }
}

// The wait for a file that blocks is the wait for a key with the file beside the terminal: the
// picture is brought up to date, the device's events act, and so do the keys, as typed ahead of
// the page's wait, which would discard them (a Ctrl+C among them breaks). A wait that fails ends
// as a hangup, as the wait for a key does.
bool TerminalCore::wait_readable(int fd) {
    if (!transport_.waits_beside()) return false;
    for (;;) {
        if (break_requested()) return true;  // the caller acts on it
        hooks_.attend();
        present();
        bool file_ready = false;
        Wake wake = transport_.wait_beside(fd, file_ready);
        end_if_hangup(wake);
        if (wake == Wake::Input) {
            take_input();
            keys_.clear();
        }
        if (file_ready) return true;
    }
}

// ---- The end --------------------------------------------------------------------------------

void TerminalCore::end_process(int exit_code, ProcessEnd how, std::string_view report) {
    // A stopped job ended from the shell may be in the background: the terminal is not ours.
    bool ours = hooks_.leaving() && in_program_mode_;
    if (ours && how == ProcessEnd::PictureKept) leave_picture();
    transport_.write_bytes(report);
    if (ours) give_terminal_back();
    hooks_.end(exit_code, how, report);
    std::abort();  // a device's end never returns
}
