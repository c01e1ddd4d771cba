#include "console/terminal_core.h"

#include <cstdlib>
#include <vector>

#include "console/size_notice.h"

volatile std::sig_atomic_t TerminalCore::Interrupted = 0;

void TerminalHooks::end_process(int exit_code, ProcessEnd how, std::string_view report,
                                std::string_view note) {
    (void)how;
    (void)report;
    (void)note;
    std::_Exit(exit_code);
}

TerminalCore::TerminalCore(Transport& transport, TerminalHooks& hooks, bool erase_in_colour)
    : transport_(transport), hooks_(hooks) {
    Interrupted = 0;
    decoder_reset(decoder_);
    invalidate_shadow(shadow_);
    shadow_.erase_in_colour = erase_in_colour;
    shadow_.terminal_columns = ScreenWidth;
    shadow_.terminal_rows = ScreenHeight;
}

// ---- Modes ----------------------------------------------------------------------------------

void TerminalCore::take_terminal() {
    if (!hooks_.take_terminal()) return;
    TerminalSize size = hooks_.terminal_size();
    shadow_.terminal_columns = size.columns;
    shadow_.terminal_rows = size.rows;
    in_program_mode_ = true;
    repaint();
}

void TerminalCore::give_terminal_back(bool clear) {
    if (clear) {
        frame_.clear();
        render_cleared(shadow_, frame_);
        transport_.write_bytes(frame_);
    }
    transport_.write_bytes(RestoreSequence);
    hooks_.give_terminal_back();
    in_program_mode_ = false;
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

void TerminalCore::present(const ScreenModel& model) {
    if (!in_program_mode_) return;
    frame_.clear();
    if (!notice_stands()) {
        notice_shown_ = false;
        render_frame(model, shadow_, frame_);
    } else if (!notice_shown_) {
        // Once; the picture is drawn whole again when the terminal is large enough.
        render_notice(size_notice_lines(shadow_.terminal_columns, shadow_.terminal_rows), shadow_,
                      frame_);
        notice_shown_ = true;
    }
    for (; pending_bells_ > 0; --pending_bells_)
        frame_ += '\a';
    write_frame();
    for (std::size_t k = 0; k < pending_count_; ++k)
        transport_.describe(pending_descriptions_[k]);
    pending_count_ = 0;
}

void TerminalCore::describe(const ProgramDescription& description) {
    if (pending_count_ == pending_descriptions_.size()) --pending_count_;
    pending_descriptions_[pending_count_++] = description;
}

// A frame cut short leaves the terminal unknown: the next one repaints everything.
void TerminalCore::write_frame() {
    if (!frame_.empty() && !transport_.write_bytes(frame_)) repaint();
}

void TerminalCore::leave_picture(const ScreenModel& model) {
    present(model);
    frame_.clear();
    render_below_picture(shadow_, frame_);
    transport_.write_bytes(frame_);
}

// ---- Events ---------------------------------------------------------------------------------

void TerminalCore::act_on(const TerminalEvent& event, const ScreenModel& model) {
    switch (event.kind) {
        case TerminalEvent::Kind::Input:
            take_input(model);
            return;
        case TerminalEvent::Kind::Timeout:
            decide_now();
            return;
        case TerminalEvent::Kind::Resized:
            shadow_.terminal_columns = event.columns;
            shadow_.terminal_rows = event.rows;
            repaint();
            return;
        case TerminalEvent::Kind::Suspend:
            suspend(model);
            return;
        case TerminalEvent::Kind::Continued:
            // The terminal may have been used meanwhile: take it again and repaint.
            if (in_program_mode_) take_terminal();
            return;
        case TerminalEvent::Kind::Ended:
            end_process(128 + event.signal, ProcessEnd::PictureKept, {}, {}, model);
        case TerminalEvent::Kind::Hangup:
            end_process(EndOfInputExitCode, ProcessEnd::PictureKept, {}, {}, model);
        case TerminalEvent::Kind::Woken:
            return;
    }
}

void TerminalCore::attend(const ScreenModel& model) {
    while (std::optional<TerminalEvent> event = transport_.pending_event())
        act_on(*event, model);
}

// Ended while stopped (`kill %1` sends SIGTERM and SIGCONT): the terminal was given back already,
// and taking it again from the background would stop the process once more; the end comes next.
// A job that must not touch the terminal from the background stops as it is, and is repainted.
void TerminalCore::suspend(const ScreenModel& model) {
    bool drawn = in_program_mode_;
    if (drawn && hooks_.leaving()) {
        leave_picture(model);
        give_terminal_back(false);
    }
    if (hooks_.stop_process() && drawn) take_terminal();
}

// ---- Input ----------------------------------------------------------------------------------

// A read that finds the input ended is the terminal hanging up, not a key.
void TerminalCore::take_input(const ScreenModel& model) {
    std::uint8_t bytes[512];
    int n = transport_.read_bytes(bytes, sizeof bytes);
    if (n < 0) end_process(EndOfInputExitCode, ProcessEnd::PictureKept, {}, {}, model);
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

// Called when no complete key waits: the rest of a sequence typed ahead may still be on its way
// (ESC [ in one read, 1;5A in the next), and ended now its bytes would be read as keys.
void TerminalCore::finish_pending_key(const ScreenModel& model) {
    while (decoder_waiting(decoder_) && keys_.empty() && !break_requested()) {
        attend(model);
        drop_unseen_keys();
        wait_once(model);
    }
}

// The terminal is looked at as a wait would look, once every LookBetweenWaitsMs.
void TerminalCore::between_waits(const ScreenModel& model) {
    attend(model);
    if (++calls_since_clock_ < LookClockCalls) return;
    calls_since_clock_ = 0;
    long long now = transport_.now_ms();
    if (now - last_look_ms_ < LookBetweenWaitsMs) return;
    last_look_ms_ = now;
    for (TerminalEvent event = transport_.wait(0); event.kind != TerminalEvent::Kind::Timeout;
         event = transport_.wait(0)) {
        act_on(event, model);
        if (break_requested()) return;
    }
}

// A look that finds nothing to read ends the looking; whatever else it finds is acted on.
bool TerminalCore::key_available(const ScreenModel& model) {
    drop_unseen_keys();
    if (!keys_.empty() || break_requested()) return true;
    for (;;) {
        TerminalEvent event = transport_.wait(0);
        if (event.kind == TerminalEvent::Kind::Timeout) break;
        act_on(event, model);
        if (!keys_.empty() || break_requested()) return true;
    }
    resolve_stale_escape();
    return !keys_.empty();
}

// Every wait is one blocking wait of the transport; the only timed wait is the short one after a
// lone ESC or a sequence cut short. What came while the program worked is acted on before the
// frame is made, so that it is made once, for the terminal as it is.
std::optional<Key> TerminalCore::next_key(const ScreenModel& model) {
    for (;;) {
        if (break_requested()) return std::nullopt;
        attend(model);
        drop_unseen_keys();
        if (!keys_.empty()) return keys_.pop();
        wait_once(model);
    }
}

void TerminalCore::wait_once(const ScreenModel& model) {
    present(model);
    int timeout = -1;
    if (decoder_waiting(decoder_)) {
        long long left = EscapeDelayMs - (transport_.now_ms() - last_byte_ms_);
        timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    act_on(transport_.wait(timeout), model);
}

void TerminalCore::discard_waiting_keys(const ScreenModel& model) {
    for (;;) {
        keys_.break_typed = false;
        Interrupted = 0;
        if (!key_available(model)) return;
        attend(model);
        keys_.clear();
    }
}

// The wait for a file that blocks is the wait for a key with the file beside the terminal: the
// picture is brought up to date, the events act, and so do the keys, as typed ahead of the page's
// wait, which would discard them (a Ctrl+C among them breaks). A wait that fails ends as a hangup,
// as the wait for a key does.
bool TerminalCore::wait_readable(int fd, const ScreenModel& model) {
    if (!transport_.waits_beside()) return false;
    for (;;) {
        if (break_requested()) return true;  // the caller acts on it
        attend(model);
        present(model);
        bool file_ready = false;
        TerminalEvent event = transport_.wait_beside(fd, file_ready);
        act_on(event, model);
        if (event.kind == TerminalEvent::Kind::Input) keys_.clear();
        if (file_ready) return true;
    }
}

// ---- The end --------------------------------------------------------------------------------

void TerminalCore::end_process(int exit_code, ProcessEnd how, std::string_view report,
                               std::string_view note, const ScreenModel& model) {
    // A stopped job ended from the shell may be in the background: the terminal is not ours.
    bool ours = hooks_.leaving() && in_program_mode_;
    if (ours && how == ProcessEnd::PictureKept) leave_picture(model);
    transport_.write_bytes(report);
    if (ours) give_terminal_back(false);
    hooks_.end_process(exit_code, how, report, note);
    std::abort();  // a device's end never returns
}
