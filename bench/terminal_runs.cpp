// The real program in a pseudo-terminal of 80x25, beside its peers: the ncurses menu program
// (curses_menu, a C program drawing the program's own pictures through ncurses, doing no more than
// a menu must) and the floor (key_floor, a C program using only libc that writes the program's own
// bytes). Every picture is what libvterm, a terminal emulator, makes of the bytes.
// - start-up: from just before exec to the last byte of the complete first frame (the first byte
//   too), and the peak memory (VmHWM, read from the process while it waits at its menu); median
//   of repeated runs, the contestants in turn;
// - a key: Down and Up in the menu, in turn, each as the terminal sends it in the contestant's
//   cursor-key mode, from the key written to the master to the last byte of the answer that
//   changes the picture, the contestant back in its wait; all at once, served in turn; and the
//   contestant's CPU time per key;
// - idle: CPU time, wakeups and bytes written over a long wait for a key at the menu;
// - a huge theory file (1 GiB "wm.h": a finite 1 GiB line, then 1 MiB lines): from the key that
//   leaves the title page to the last byte of the first theory page, beside dd bs=64K reading as
//   many bytes of the same file, the two in turn; the peak memory at the menu; how the file was
//   read.
// Usage: terminal_runs [startup|keys|idle|huge]...  (none: all). Environment:
// ADDRMODES_STARTUP_RUNS (21), ADDRMODES_PTY_KEYS (2000), ADDRMODES_IDLE_SECONDS (20),
// ADDRMODES_HUGE_RUNS (5: rounds of the program and dd on each huge file),
// ADDRMODES_STARTUP_VARIANTS ("name=path,...": other builds of the program, timed at start-up
// beside it).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/key_scenarios.h"
#include "bench/menu_pictures.h"
#include "bench/picture_bound.h"
#include "bench/summary.h"
#include "console/renderer.h"
#include "tests/support/pty_terminal.h"

extern char** environ;

namespace {

long long now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::string read_proc(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

long long proc_field(pid_t pid, const char* file, const char* field) {
    std::string text = read_proc(pid, file);
    std::size_t at = text.find(field);
    if (at == std::string::npos) return -1;
    return std::atoll(text.c_str() + at + std::strlen(field));
}

long long voluntary_switches(pid_t pid) {
    return proc_field(pid, "status", "voluntary_ctxt_switches:");
}

// Nanoseconds the process has run on a CPU.
long long cpu_ns(pid_t pid) {
    return std::atoll(read_proc(pid, "schedstat").c_str());
}

// What a viewer sees after `bytes`, sent to a fresh terminal.
Picture picture_of(std::string_view bytes) {
    PictureDecoder decoder;
    decoder.feed(bytes);
    return decoder.take();
}

// The length of the shortest start of `bytes`, at least `from` long, after which the terminal
// looks like `picture`: the last byte of the frame that draws it. Throws if it never does.
std::size_t frame_length(std::string_view bytes, const Picture& picture, std::size_t from = 0) {
    PictureDecoder decoder;
    decoder.feed(bytes.substr(0, from));
    for (std::size_t length = from; length <= bytes.size(); ++length) {
        if (length > from) decoder.feed(bytes.substr(length - 1, 1));
        if (looks_alike(decoder.take(), picture)) return length;
    }
    throw std::runtime_error("the output never shows the expected picture");
}

// The program (or a peer) in a pseudo-terminal of 80x25, started as the tests start it
// (start_on_pty), its output read and counted, the time of every read kept. The child notes the
// time right before its exec in a page shared with this process.
class Run {
  public:
    explicit Run(const std::string& directory,
                 std::vector<std::string> argv = {std::string(ADDRMODES_BINARY)}) {
        void* page = mmap(nullptr, sizeof(long long), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) throw std::runtime_error("mmap");
        auto* exec_ns = static_cast<volatile long long*>(page);
        PtyOptions options;
        options.program = argv[0];
        options.arguments.assign(argv.begin() + 1, argv.end());
        options.working_directory = directory;
        options.before_exec = [exec_ns] { *exec_ns = now_ns(); };
        try {
            PtyProcess started = start_on_pty(options);
            pid_ = started.pid;
            master_ = started.master;
            slave_ = started.slave;
        } catch (...) {
            munmap(page, sizeof(long long));
            throw;
        }
        exec_ns_ = *exec_ns;
        munmap(page, sizeof(long long));
    }

    ~Run() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        close(slave_);
    }

    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    pid_t pid() const { return pid_; }
    long long exec_ns() const { return exec_ns_; }
    long long output_bytes() const { return output_; }
    // The output so far (its first MiB).
    const std::string& output() const { return text_; }
    // When the first byte came.
    long long first_byte_ns() const { return first_byte_ns_; }

    // Reads what the process wrote, waiting at most `timeout_us` for it; when the last read with
    // bytes returned is kept in `last_read_ns_`.
    bool pump(long timeout_us) {
        pollfd in{master_, POLLIN, 0};
        timespec timeout{timeout_us / 1000000, (timeout_us % 1000000) * 1000};
        if (ppoll(&in, 1, &timeout, nullptr) <= 0) return false;
        char buffer[65536];
        bool any = false;
        for (;;) {
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            last_read_ns_ = now_ns();
            if (output_ == 0) first_byte_ns_ = last_read_ns_;
            output_ += n;
            if (text_.size() < (1u << 20)) text_.append(buffer, static_cast<std::size_t>(n));
            any = true;
        }
        return any;
    }

    // Reads the output until the process blocks in its wait for a key (a read, or a poll with no
    // timeout) anew since the last call; the time the last byte of that output was read (0: none
    // came).
    long long wait_for_key_wait() {
        long long deadline = now_ns() + 120'000'000'000LL;
        long long last = 0;
        for (;;) {
            if (pump(100)) {
                last = last_read_ns_;
                continue;
            }
            if (voluntary_switches(pid_) > switches_at_last_wait_ && blocked_in_key_wait()) {
                if (pump(0)) last = last_read_ns_;
                break;
            }
            if (now_ns() > deadline) throw std::runtime_error("the program never waited for a key");
        }
        switches_at_last_wait_ = voluntary_switches(pid_);
        return last;
    }

    void send(std::string_view keys) {
        if (write(master_, keys.data(), keys.size()) < 0) throw std::runtime_error("write");
    }

    // Down (0) or Up (1) as the terminal sends it: ESC O B once the process has asked for
    // application cursor keys (CSI ? 1 h, as ncurses does), ESC [ B otherwise.
    void send_menu_key(int k) {
        std::size_t on = text_.rfind("\x1b[?1h"), off = text_.rfind("\x1b[?1l");
        bool application = on != std::string::npos && (off == std::string::npos || off < on);
        static const char* const Keys[2][2] = {{"\x1b[B", "\x1b[A"}, {"\x1bOB", "\x1bOA"}};
        send(Keys[application][k]);
    }

    // Reads until `total` bytes have come in all; when the last of them was read.
    long long read_until(long long total) {
        while (output_ < total)
            if (!pump(10'000'000)) throw std::runtime_error("no answer to a key");
        return last_read_ns_;
    }

    // The peak resident memory of the process since its exec (VmHWM), in KiB.
    long peak_memory_kib() const { return static_cast<long>(proc_field(pid_, "status", "VmHWM:")); }

    // Ends the process with SIGTERM.
    void end() {
        kill(pid_, SIGTERM);
        for (;;) {
            pump(10'000);
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
        }
        pid_ = -1;
    }

  private:
    bool blocked_in_key_wait() const {
        // "0 fd ...": read(2) on the terminal; "7 fds nfds timeout ...": poll(2) with no timeout.
        std::string call = read_proc(pid_, "syscall");
        unsigned long number = 0, first = 0, count = 0, timeout = 0;
        if (std::sscanf(call.c_str(), "%lu %lx %lx %lx", &number, &first, &count, &timeout) != 4)
            return false;
        return (number == 0 && first == 0) ||
               (number == 7 && (timeout & 0xFFFFFFFFul) == 0xFFFFFFFFul);
    }

    pid_t pid_ = -1;
    int master_ = -1, slave_ = -1;
    long long exec_ns_ = 0;
    long long output_ = 0;
    long long first_byte_ns_ = 0;
    long long last_read_ns_ = 0;
    long long switches_at_last_wait_ = 0;
    std::string text_;
};

int environment_number(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ms(long long ns) {
    return static_cast<double>(ns) / 1e6;
}

void write_file(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A picture's colours as the terminal's colour numbers, which the ncurses menu program draws in.
std::uint8_t ansi_foreground(int pc) {
    if (pc == DefaultForeground) return MENU_DEFAULT_FOREGROUND;
    return static_cast<std::uint8_t>((pc & 8) + AnsiColour[pc & 7]);
}
std::uint8_t ansi_background(int pc) {
    if (pc == DefaultBackground) return MENU_DEFAULT_BACKGROUND;
    return static_cast<std::uint8_t>(AnsiColour[pc]);
}

menu_picture menu_picture_of(const Picture& picture) {
    menu_picture out{};
    for (int row = 0; row < MENU_PICTURE_ROWS; ++row) {
        for (int column = 0; column < MENU_PICTURE_COLUMNS; ++column) {
            const PictureCell& cell = picture.cells[row][column];
            out.cells[row][column] = {static_cast<std::uint32_t>(cell.ch), ansi_foreground(cell.fg),
                                      ansi_background(cell.bg), cell.blink, 0};
        }
    }
    out.cursor_row = static_cast<std::uint8_t>(picture.cursor_row);
    out.cursor_column = static_cast<std::uint8_t>(picture.cursor_column);
    out.cursor_visible = picture.cursor_visible;
    return out;
}

// The program and its peers, each as a command line, in a directory with the theory file. A run
// of the program gives its own bytes (its first frame, its answers to Down and Up at the menu) for
// the floor, and its pictures (the first frame, the menu, the menu after Down) for the ncurses
// menu program; a run of each peer checks that it shows the same pictures and learns the bytes of
// its first frame.
struct Contestants {
    struct Contestant {
        std::string name;
        std::vector<std::string> argv;
        int keys_to_menu;         // Space keys from the first frame to the menu
        bool shows_menu;          // its menu is the program's picture (not so the floor's)
        std::string first_frame;  // its output up to the last byte of its first frame
    };
    BenchDirectory directory;
    std::vector<Contestant> all;
    Picture first{}, menu{}, down{};

    Contestants() {
        std::string answers[2];
        Contestant program{"program", {ADDRMODES_BINARY}, 4, true, {}};
        {
            Run run(directory.path());
            run.wait_for_key_wait();
            first = picture_of(run.output());
            program.first_frame = run.output().substr(0, frame_length(run.output(), first));
            go_on_to_menu(run, program.keys_to_menu);
            menu = picture_of(run.output());
            // The first Down follows the menu's own frame: the answers of the second round on
            // are the ones that repeat.
            for (int round = 0; round < 3; ++round) {
                for (int k = 0; k < 2; ++k) {
                    std::size_t before = run.output().size();
                    run.send_menu_key(k);
                    run.wait_for_key_wait();
                    if (round == 0 && k == 0) down = picture_of(run.output());
                    std::string answer = run.output().substr(before);
                    if (round == 2 && answer != answers[k])
                        throw std::runtime_error("the program's answer to a menu key changed");
                    answers[k] = answer;
                }
            }
            run.end();
        }
        all.push_back(program);

        const std::string pictures = directory.path() + "/menu_pictures";
        const menu_picture shown[MENU_PICTURES] = {menu_picture_of(first), menu_picture_of(menu),
                                                   menu_picture_of(down)};
        write_file(pictures, shown, sizeof shown);
        all.push_back({"ncurses menu", {CURSES_MENU_BINARY, pictures}, 1, true, {}});

        const std::string files[3] = {directory.path() + "/first_frame", directory.path() + "/down",
                                      directory.path() + "/up"};
        const std::string* contents[3] = {&program.first_frame, &answers[0], &answers[1]};
        for (int i = 0; i < 3; ++i)
            write_file(files[i], contents[i]->data(), contents[i]->size());
        all.push_back({"C floor", {KEY_FLOOR_BINARY, files[0], files[1], files[2]}, 0, false, {}});

        for (std::size_t c = 1; c < all.size(); ++c)
            all[c].first_frame = check_peer(all[c]);
    }

    static void go_on_to_menu(Run& run, int keys) {
        for (int key = 0; key < keys; ++key) {
            run.send(" ");
            run.wait_for_key_wait();
        }
    }

    // A run of a peer: its first frame must look like the program's, and where it shows a menu, its
    // menu and its answers to Down and Up too. The bytes of its first frame.
    std::string check_peer(const Contestant& peer) const {
        Run run(directory.path(), peer.argv);
        run.wait_for_key_wait();
        std::string frame = run.output().substr(0, frame_length(run.output(), first));
        if (peer.shows_menu) {
            go_on_to_menu(run, peer.keys_to_menu);
            const Picture* expected[3] = {&menu, &down, &menu};
            for (int step = 0; step < 3; ++step) {
                if (step > 0) {
                    run.send_menu_key(step - 1);
                    run.wait_for_key_wait();
                }
                if (!looks_alike(picture_of(run.output()), *expected[step]))
                    throw std::runtime_error(peer.name + " does not show the program's menu");
            }
        }
        run.end();
        return frame;
    }
};

// Other builds of the program named in ADDRMODES_STARTUP_VARIANTS ("name=path,..."), with the
// bytes of their first frames.
std::vector<Contestants::Contestant> variants(const Contestants& contestants) {
    std::vector<Contestants::Contestant> found;
    const char* list = std::getenv("ADDRMODES_STARTUP_VARIANTS");
    std::string text = list != nullptr ? list : "";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(at, end - at);
        std::size_t equals = item.find('=');
        if (equals != std::string::npos)
            found.push_back({item.substr(0, equals),
                             {item.substr(equals + 1)},
                             4,
                             true,
                             contestants.all[0].first_frame});
        at = end + 1;
    }
    return found;
}

void startup(const Contestants& contestants) {
    int runs = environment_number("ADDRMODES_STARTUP_RUNS", 21);
    std::vector<Contestants::Contestant> all = contestants.all;
    for (const auto& variant : variants(contestants))
        all.push_back(variant);
    std::vector<std::vector<double>> frames(all.size()), first_bytes(all.size());
    std::vector<std::vector<long>> memory(all.size());
    // In turn, so that the machine's state changes alike for all.
    for (int i = 0; i < runs; ++i) {
        for (std::size_t c = 0; c < all.size(); ++c) {
            const std::string& frame = all[c].first_frame;
            Run run(contestants.directory.path(), all[c].argv);
            long long done = run.read_until(static_cast<long long>(frame.size()));
            if (run.output().compare(0, frame.size(), frame) != 0)
                throw std::runtime_error(all[c].name + " started with other bytes");
            frames[c].push_back(ms(done - run.exec_ns()));
            first_bytes[c].push_back(ms(run.first_byte_ns() - run.exec_ns()));
            run.wait_for_key_wait();
            Contestants::go_on_to_menu(run, all[c].keys_to_menu);
            memory[c].push_back(run.peak_memory_kib());
            run.end();
        }
    }
    std::vector<double> frame(all.size());
    std::vector<long> peak(all.size());
    for (std::size_t c = 0; c < all.size(); ++c) {
        frame[c] = median(frames[c]);
        peak[c] = median(memory[c]);
        std::printf(
            "start-up, %-16s exec to the complete first frame (%5zu bytes) %.2f ms (median of %d; "
            "fastest %.2f, slowest %.2f), to its first byte %.2f ms; peak memory at the menu %ld "
            "KiB\n",
            all[c].name.c_str(), all[c].first_frame.size(), frame[c], runs,
            *std::min_element(frames[c].begin(), frames[c].end()),
            *std::max_element(frames[c].begin(), frames[c].end()), median(first_bytes[c]), peak[c]);
    }
    for (std::size_t c = 1; c < contestants.all.size(); ++c) {
        add_summary("start-up, exec to the complete first frame", frame[0], "ms", 2, all[c].name,
                    frame[c]);
        add_summary("peak memory (VmHWM) at the menu", static_cast<double>(peak[0]), "KiB", 0,
                    all[c].name, static_cast<double>(peak[c]));
    }
}

// The contestants answering menu keys, all running at once and served in turn, each in turn
// first (so that the machine's changes of pace fall alike on all): from each key written to the
// master to the last byte of its answer that changes the picture, read by a poll on the master
// (the measuring process sleeps meanwhile). Before the next key the contestant must be back in
// its wait, having written its whole answer and nothing more. The answers' lengths (one for Down,
// one for Up), whole and to the complete picture, are learnt in the warm-up. Medians in µs.
void pty_keys(const Contestants& contestants) {
    int keys = environment_number("ADDRMODES_PTY_KEYS", 2000);
    const std::size_t count = contestants.all.size();
    std::vector<std::unique_ptr<Run>> runs;
    for (const auto& who : contestants.all) {
        runs.push_back(std::make_unique<Run>(contestants.directory.path(), who.argv));
        runs.back()->wait_for_key_wait();
        Contestants::go_on_to_menu(*runs.back(), who.keys_to_menu);
    }
    constexpr int WarmUp = 50;
    std::vector<std::array<long long, 2>> whole(count), shown(count);
    for (int i = 0; i < WarmUp; ++i) {
        for (std::size_t c = 0; c < count; ++c) {
            Run& run = *runs[c];
            long long before = run.output_bytes();
            run.send_menu_key(i % 2);
            run.wait_for_key_wait();
            whole[c][i % 2] = run.output_bytes() - before;
            if (i >= WarmUp - 2) {
                const std::string& output = run.output();
                std::size_t start = output.size() - static_cast<std::size_t>(whole[c][i % 2]);
                shown[c][i % 2] =
                    static_cast<long long>(frame_length(output, picture_of(output), start) - start);
            }
        }
    }
    std::vector<std::vector<double>> times(count);
    std::vector<int> odd(count, 0);
    std::vector<long long> cpu_before(count);
    for (std::size_t c = 0; c < count; ++c)
        cpu_before[c] = cpu_ns(runs[c]->pid());
    for (int i = 0; i < keys; ++i) {
        // Each in turn first, so that none always follows the same one.
        for (std::size_t turn = 0; turn < count; ++turn) {
            std::size_t c = (turn + static_cast<std::size_t>(i)) % count;
            Run& run = *runs[c];
            long long before = run.output_bytes();
            long long sent = now_ns();
            run.send_menu_key(i % 2);
            long long done = run.read_until(before + shown[c][i % 2]);
            run.wait_for_key_wait();
            if (run.output_bytes() != before + whole[c][i % 2]) {
                ++odd[c];
                continue;
            }
            times[c].push_back(static_cast<double>(done - sent) / 1e3);
        }
    }
    std::vector<double> median_us(count), cpu_us(count);
    for (std::size_t c = 0; c < count; ++c) {
        median_us[c] = times[c].empty() ? 0 : median(times[c]);
        cpu_us[c] = static_cast<double>(cpu_ns(runs[c]->pid()) - cpu_before[c]) / 1e3 / keys;
        std::printf(
            "menu key through the pseudo-terminal, %-16s %6.1f µs to the last byte of the picture "
            "(median of %zu keys), its CPU time %5.1f µs per key; answers of %lld and %lld bytes, "
            "the picture complete after %lld and %lld; %d keys answered otherwise, left out\n",
            contestants.all[c].name.c_str(), median_us[c], times[c].size(), cpu_us[c], whole[c][0],
            whole[c][1], shown[c][0], shown[c][1], odd[c]);
    }
    for (std::size_t c = 1; c < count; ++c) {
        add_summary("menu key through a pseudo-terminal, to the last byte of the picture",
                    median_us[0], "µs", 1, contestants.all[c].name, median_us[c]);
        add_summary("menu key, CPU time of the process per key", cpu_us[0], "µs", 1,
                    contestants.all[c].name, cpu_us[c]);
    }
}

void idle() {
    BenchDirectory directory;
    int seconds = environment_number("ADDRMODES_IDLE_SECONDS", 20);
    Run run(directory.path());
    run.wait_for_key_wait();
    Contestants::go_on_to_menu(run, 4);
    if (run.output().find("Меню") == std::string::npos) throw std::runtime_error("no menu shown");
    long long cpu_before = cpu_ns(run.pid());
    long long switches_before = voluntary_switches(run.pid());
    long long involuntary_before = proc_field(run.pid(), "status", "nonvoluntary_ctxt_switches:");
    long long output_before = run.output_bytes();
    long long until = now_ns() + seconds * 1000000000LL;
    while (now_ns() < until)
        run.pump(std::max(1LL, (until - now_ns()) / 1000));
    double cpu_us = static_cast<double>(cpu_ns(run.pid()) - cpu_before) / 1000.0;
    long long wakeups = voluntary_switches(run.pid()) - switches_before;
    long long involuntary =
        proc_field(run.pid(), "status", "nonvoluntary_ctxt_switches:") - involuntary_before;
    long long written = run.output_bytes() - output_before;
    std::printf(
        "idle at the menu for %d s: CPU time %.0f µs, wakeups %lld (and %lld preemptions), %lld "
        "bytes written\n",
        seconds, cpu_us, wakeups, involuntary, written);
    add_summary("idle, CPU time over " + std::to_string(seconds) + " s", cpu_us, "µs");
    add_summary("idle, wakeups over " + std::to_string(seconds) + " s",
                static_cast<double>(wakeups), "wakeups");
    add_summary("idle, bytes written over " + std::to_string(seconds) + " s",
                static_cast<double>(written), "bytes");
}

// A 1 GiB theory file: lines of `line_length` bytes, CR LF included (0: one line with no end).
void write_huge_theory(const std::string& path, std::size_t line_length) {
    constexpr std::size_t Size = 1ull << 30;
    std::string unit =
        line_length > 0 ? std::string(line_length - 2, 'x') + "\r\n" : std::string(1 << 20, 'x');
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    for (std::size_t written = 0; written < Size; written += unit.size())
        std::fwrite(unit.data(), 1, unit.size(), file);
    std::fclose(file);
}

// dd bs=64K reading `bytes` (rounded up to whole blocks) of `path`: from its spawn to its end, in
// ms.
double dd_ms(const std::string& path, long long bytes) {
    std::string input = "if=" + path, count = "count=" + std::to_string((bytes + 65535) / 65536);
    std::vector<std::string> argv = {"dd", input, "of=/dev/null", "bs=64K", count, "status=none"};
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    long long started = now_ns();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "dd", nullptr, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start dd");
    int status = 0;
    waitpid(pid, &status, 0);
    long long ended = now_ns();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("dd failed");
    return ms(ended - started);
}

// The program's first theory page from a huge file: from the key that leaves the title page to
// the last byte of the page, and what it read for the page (calls and bytes, from /proc/PID/io,
// the terminal's reads included); the peak memory at the menu.
struct HugePage {
    double ms;
    long long reads, bytes;
    long peak_kib;
};

HugePage huge_page(const std::string& directory) {
    Run run(directory);
    run.wait_for_key_wait();
    long long reads_before = proc_field(run.pid(), "io", "syscr:");
    long long bytes_before = proc_field(run.pid(), "io", "rchar:");
    long long sent = now_ns();
    run.send(" ");
    long long shown = run.wait_for_key_wait();
    if (shown == 0) throw std::runtime_error("no theory page shown");
    HugePage page{ms(shown - sent), proc_field(run.pid(), "io", "syscr:") - reads_before,
                  proc_field(run.pid(), "io", "rchar:") - bytes_before, 0};
    Contestants::go_on_to_menu(run, 3);
    page.peak_kib = run.peak_memory_kib();
    run.end();
    return page;
}

// Rounds of the program and dd in turn, each round in the other order; medians.
void huge_theory(const char* name, std::size_t line_length) {
    int rounds = environment_number("ADDRMODES_HUGE_RUNS", 5);
    ScratchDirectory directory;
    std::string path = directory.path() + "/wm.h";
    write_huge_theory(path, line_length);
    // Read once so that the page cache, not the disk, is what the program meets.
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::vector<char> buffer(1 << 20);
        while (std::fread(buffer.data(), 1, buffer.size(), file) > 0) {
        }
        std::fclose(file);
    }
    // The peer reads as much of the same file as the program read for the page (all of it for
    // the one line, the first page's lines for the others): learnt from a first run, not counted.
    const HugePage first = huge_page(directory.path());
    std::vector<double> program_ms, dd_times, dd_start_times;
    std::vector<long> peaks;
    for (int round = 0; round < rounds; ++round) {
        // dd's own start and end, reading nothing, for scale.
        dd_start_times.push_back(dd_ms(path, 0));
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + round) % 2 == 0) {
                HugePage page = huge_page(directory.path());
                if (page.bytes != first.bytes)
                    throw std::runtime_error("the program read another amount for the page");
                program_ms.push_back(page.ms);
                peaks.push_back(page.peak_kib);
            } else {
                dd_times.push_back(dd_ms(path, first.bytes));
            }
        }
    }
    double to_page = median(program_ms), dd = median(dd_times);
    long peak = median(peaks);
    std::printf(
        "huge theory file, %s: the key on the title page to the last byte of the first theory "
        "page %.0f ms (median of %d; fastest %.0f, slowest %.0f), dd bs=64K reading as many bytes "
        "%.0f ms (fastest %.0f, slowest %.0f; reading nothing %.1f ms); peak memory at the menu "
        "%ld KiB; %lld reads of %lld bytes on average for the page\n",
        name, to_page, rounds, *std::min_element(program_ms.begin(), program_ms.end()),
        *std::max_element(program_ms.begin(), program_ms.end()), dd,
        *std::min_element(dd_times.begin(), dd_times.end()),
        *std::max_element(dd_times.begin(), dd_times.end()), median(dd_start_times), peak,
        first.reads, first.reads > 0 ? first.bytes / first.reads : 0);
    add_summary(std::string("huge wm.h (") + name + "), key to the first theory page", to_page,
                "ms", 0, "dd bs=64K", dd);
    add_summary(std::string("huge wm.h (") + name + "), peak memory (VmHWM) at the menu",
                static_cast<double>(peak), "KiB");
    add_summary(std::string("huge wm.h (") + name + "), bytes per read",
                first.reads > 0 ? static_cast<double>(first.bytes / first.reads) : 0, "bytes");
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> parts(argv + 1, argv + argc);
    if (parts.empty()) parts = {"startup", "keys", "idle", "huge"};
    std::unique_ptr<Contestants> contestants;
    for (const std::string& part : parts) {
        if ((part == "startup" || part == "keys") && !contestants)
            contestants = std::make_unique<Contestants>();
        if (part == "startup") {
            startup(*contestants);
        } else if (part == "keys") {
            pty_keys(*contestants);
        } else if (part == "idle") {
            idle();
        } else if (part == "huge") {
            huge_theory("a finite 1 GiB line", 0);
            huge_theory("1 MiB lines", 1 << 20);
        } else {
            std::fprintf(stderr, "terminal_runs: unknown part %s\n", part.c_str());
            return 2;
        }
    }
}
