// The real program in a pseudo-terminal, beside its peers: the ncurses menu program (curses_frames
// --keys, drawing the program's own menu frames) and the floor (key_floor, a C program using only
// libc that writes the program's own bytes). Start-up (exec to the first byte written, and peak
// memory, median of repeated runs, the three in turn); a key (Down and Up in the menu, in turn:
// from the key written to the master to the last byte of the answer, the program back in its
// wait); idle (CPU time, wakeups and bytes written over a long wait for a key at the menu); and a
// huge theory file (1 GiB "wm.h": a finite 1 GiB line, then 1 MiB lines; the time to the menu,
// peak memory, how the file was read, beside dd bs=64K reading as much of the same file).
// Usage: terminal_runs [startup|keys|idle|huge]...  (none: all). Environment:
// ADDRMODES_STARTUP_RUNS (21), ADDRMODES_PTY_KEYS (2000), ADDRMODES_IDLE_SECONDS (20),
// ADDRMODES_FRAMES_FILE (the session's frames from bytes_per_frame, for the ncurses menu program;
// without it that program is left out), ADDRMODES_STARTUP_VARIANTS ("name=path,...": other
// builds of the program, timed at start-up beside it).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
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
#include <vector>

#include "bench/frame_record.h"
#include "bench/key_scenarios.h"
#include "bench/summary.h"

namespace {

long long now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void sleep_us(long us) {
    timespec ts{us / 1000000, (us % 1000000) * 1000};
    nanosleep(&ts, nullptr);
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

// The program in a pseudo-terminal of 80x25, its output read and counted.
class Run {
  public:
    explicit Run(const std::string& directory,
                 std::vector<std::string> argv = {std::string(ADDRMODES_BINARY)}) {
        int timing[2];
        if (pipe2(timing, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) throw std::runtime_error("forkpty");
        if (pid_ == 0) {
            if (chdir(directory.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            long long started = now_ns();
            if (write(timing[1], &started, sizeof started) != sizeof started) _exit(126);
            std::vector<char*> args;
            for (std::string& arg : argv)
                args.push_back(arg.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(timing[1]);
        if (read(timing[0], &exec_ns_, sizeof exec_ns_) != sizeof exec_ns_)
            throw std::runtime_error("the child did not start");
        close(timing[0]);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    ~Run() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
    }

    pid_t pid() const { return pid_; }
    long long exec_ns() const { return exec_ns_; }
    long long output_bytes() const { return output_; }
    const std::string& output() const { return text_; }

    // Reads what the program wrote, waiting at most `timeout_ms` for it.
    bool pump(int timeout_ms) {
        pollfd in{master_, POLLIN, 0};
        if (poll(&in, 1, timeout_ms) <= 0) return false;
        char buffer[65536];
        bool any = false;
        for (;;) {
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            output_ += n;
            if (text_.size() < (1u << 20)) text_.append(buffer, static_cast<std::size_t>(n));
            any = true;
        }
        return any;
    }

    // Waits for the first byte the program writes; its time after exec, in ns.
    long long first_output() {
        while (output_ == 0) {
            if (!pump(10000)) throw std::runtime_error("the program wrote nothing");
        }
        return now_ns() - exec_ns_;
    }

    // Waits until the program blocks in its wait for a key (a read, or a poll with no timeout)
    // anew since the last call; reads its output meanwhile.
    void wait_for_key_wait() {
        long long deadline = now_ns() + 120'000'000'000LL;
        for (;;) {
            pump(0);
            if (voluntary_switches(pid_) > switches_at_last_wait_ && blocked_in_key_wait()) {
                pump(0);
                break;
            }
            if (now_ns() > deadline) throw std::runtime_error("the program never waited for a key");
            sleep_us(100);
        }
        switches_at_last_wait_ = voluntary_switches(pid_);
    }

    void send(const char* keys) {
        if (write(master_, keys, std::strlen(keys)) < 0) throw std::runtime_error("write");
    }

    // Reads until `total` bytes have come in all; the time then, in ns.
    long long read_until(long long total) {
        while (output_ < total)
            if (!pump(10000)) throw std::runtime_error("no answer to a key");
        return now_ns();
    }

    // Ends the program with SIGTERM; its peak resident memory in KiB.
    long end() {
        kill(pid_, SIGTERM);
        rusage usage{};
        int status = 0;
        for (;;) {
            pump(10);
            pid_t done = wait4(pid_, &status, WNOHANG, &usage);
            if (done == pid_) break;
        }
        pid_ = -1;
        return usage.ru_maxrss;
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
    int master_ = -1;
    long long exec_ns_ = 0;
    long long output_ = 0;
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

void go_to_menu(Run& run) {
    for (int key = 0; key < 4; ++key) {
        run.wait_for_key_wait();
        run.send(" ");
    }
    run.wait_for_key_wait();
}

// Down and Up in the menu, in turn, as the terminal sends them.
const char* const MenuKeys[2] = {"\x1b[B", "\x1b[A"};

// The program and its peers, each as a command line, in a directory with the theory file. The
// program's own bytes (its first frame, its answers to Down and Up at the menu) are taken from a
// run of it, for the floor to write.
struct Contestants {
    struct Contestant {
        std::string name;
        std::vector<std::string> argv;
        bool to_menu;  // the program: four keys lead to its menu
    };
    BenchDirectory directory;
    std::vector<Contestant> all;

    Contestants() {
        std::string first_frame, answers[2];
        {
            Run run(directory.path());
            run.wait_for_key_wait();
            first_frame = run.output();
            for (int key = 0; key < 4; ++key) {
                run.send(" ");
                run.wait_for_key_wait();
            }
            // The first Down follows the menu's own frame: the answers of the second round on
            // are the ones that repeat.
            for (int round = 0; round < 3; ++round) {
                for (int k = 0; k < 2; ++k) {
                    std::size_t before = run.output().size();
                    run.send(MenuKeys[k]);
                    run.wait_for_key_wait();
                    std::string answer = run.output().substr(before);
                    if (round == 2 && answer != answers[k])
                        throw std::runtime_error("the program's answer to a menu key changed");
                    answers[k] = answer;
                }
            }
            run.end();
        }
        std::string files[3] = {directory.path() + "/first_frame", directory.path() + "/down",
                                directory.path() + "/up"};
        const std::string* contents[3] = {&first_frame, &answers[0], &answers[1]};
        for (int i = 0; i < 3; ++i) {
            std::ofstream out(files[i], std::ios::binary);
            out << *contents[i];
        }
        all.push_back({"program", {ADDRMODES_BINARY}, true});
        // The session's frames 5 and 6: the menu with its bar on item 1, then on item 2.
        if (const char* frames = std::getenv("ADDRMODES_FRAMES_FILE");
            frames != nullptr && *frames != 0) {
            std::ifstream in(frames, std::ios::binary);
            std::string all_frames((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            if (all_frames.size() >= 6 * sizeof(FrameRecord)) {
                std::ofstream out(directory.path() + "/menu_frames", std::ios::binary);
                out << all_frames.substr(4 * sizeof(FrameRecord), 2 * sizeof(FrameRecord));
                all.push_back({"ncurses menu program",
                               {CURSES_FRAMES_BINARY, "--keys", directory.path() + "/menu_frames"},
                               false});
            }
        }
        all.push_back({"C floor", {KEY_FLOOR_BINARY, files[0], files[1], files[2]}, false});
    }
};

// Other builds of the program named in ADDRMODES_STARTUP_VARIANTS ("name=path,...").
std::vector<Contestants::Contestant> variants() {
    std::vector<Contestants::Contestant> found;
    const char* list = std::getenv("ADDRMODES_STARTUP_VARIANTS");
    std::string text = list != nullptr ? list : "";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(at, end - at);
        std::size_t equals = item.find('=');
        if (equals != std::string::npos)
            found.push_back({item.substr(0, equals), {item.substr(equals + 1)}, true});
        at = end + 1;
    }
    return found;
}

void startup(const Contestants& contestants) {
    int runs = environment_number("ADDRMODES_STARTUP_RUNS", 21);
    std::vector<Contestants::Contestant> all = contestants.all;
    for (const auto& variant : variants())
        all.push_back(variant);
    std::vector<std::vector<double>> times(all.size());
    std::vector<std::vector<long>> memory(all.size());
    // In turn, so that the machine's state changes alike for all.
    for (int i = 0; i < runs; ++i) {
        for (std::size_t c = 0; c < all.size(); ++c) {
            Run run(contestants.directory.path(), all[c].argv);
            times[c].push_back(static_cast<double>(run.first_output()) / 1e6);
            run.wait_for_key_wait();
            memory[c].push_back(run.end());
        }
    }
    std::vector<double> time(all.size());
    std::vector<long> peak(all.size());
    for (std::size_t c = 0; c < all.size(); ++c) {
        time[c] = median(times[c]);
        peak[c] = median(memory[c]);
        std::printf(
            "start-up, %-22s exec to the first byte %.2f ms (median of %d; fastest %.2f, slowest "
            "%.2f), peak memory %ld KiB\n",
            all[c].name.c_str(), time[c], runs, *std::min_element(times[c].begin(), times[c].end()),
            *std::max_element(times[c].begin(), times[c].end()), peak[c]);
    }
    for (std::size_t c = 1; c < contestants.all.size(); ++c) {
        add_summary("start-up, exec to first byte", time[0], "ms", 2, all[c].name, time[c]);
        add_summary("start-up, peak memory", static_cast<double>(peak[0]), "KiB", 0, all[c].name,
                    static_cast<double>(peak[c]));
    }
}

// The contestants answering menu keys, all running at once and served in turn, each in turn
// first (so that the machine's changes of pace fall alike on all): from each key written to the
// master to the last byte of its answer, read by a poll on the master (the measuring process sleeps
// meanwhile). Before the next key the contestant must be back in its wait, having written nothing
// more. The answers' lengths (one for Down, one for Up) are learnt in the warm-up. Medians in µs.
void pty_keys(const Contestants& contestants) {
    int keys = environment_number("ADDRMODES_PTY_KEYS", 2000);
    const std::size_t count = contestants.all.size();
    std::vector<std::unique_ptr<Run>> runs;
    for (const auto& who : contestants.all) {
        runs.push_back(std::make_unique<Run>(contestants.directory.path(), who.argv));
        if (who.to_menu)
            go_to_menu(*runs.back());
        else
            runs.back()->wait_for_key_wait();
    }
    std::vector<std::array<long long, 2>> length(count);
    for (int i = 0; i < 50; ++i) {
        for (std::size_t c = 0; c < count; ++c) {
            long long before = runs[c]->output_bytes();
            runs[c]->send(MenuKeys[i % 2]);
            runs[c]->wait_for_key_wait();
            length[c][i % 2] = runs[c]->output_bytes() - before;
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
            run.send(MenuKeys[i % 2]);
            long long done = run.read_until(before + length[c][i % 2]);
            run.wait_for_key_wait();
            if (run.output_bytes() != before + length[c][i % 2]) {
                ++odd[c];
                continue;
            }
            times[c].push_back(static_cast<double>(done - sent) / 1e3);
        }
    }
    std::vector<double> median_us(count);
    for (std::size_t c = 0; c < count; ++c) {
        median_us[c] = times[c].empty() ? 0 : median(times[c]);
        double cpu_us = static_cast<double>(cpu_ns(runs[c]->pid()) - cpu_before[c]) / 1e3 / keys;
        std::printf(
            "menu key through the pseudo-terminal, %-22s %6.1f µs to the last byte of the answer "
            "(median of %zu keys), its CPU time %5.1f µs per key; answers of %lld and %lld bytes; "
            "%d keys answered otherwise, left out\n",
            contestants.all[c].name.c_str(), median_us[c], times[c].size(), cpu_us, length[c][0],
            length[c][1], odd[c]);
    }
    for (std::size_t c = 1; c < count; ++c)
        add_summary("menu key through a pseudo-terminal, to the last byte", median_us[0], "µs", 1,
                    contestants.all[c].name, median_us[c]);
}

void idle() {
    BenchDirectory directory;
    int seconds = environment_number("ADDRMODES_IDLE_SECONDS", 20);
    Run run(directory.path());
    go_to_menu(run);
    if (run.output().find("Меню") == std::string::npos) throw std::runtime_error("no menu shown");
    long long cpu_before = cpu_ns(run.pid());
    long long switches_before = voluntary_switches(run.pid());
    long long involuntary_before = proc_field(run.pid(), "status", "nonvoluntary_ctxt_switches:");
    long long output_before = run.output_bytes();
    long long until = now_ns() + seconds * 1000000000LL;
    while (now_ns() < until)
        run.pump(static_cast<int>(std::max(1LL, (until - now_ns()) / 1000000)));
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

void huge_theory(const char* name, std::size_t line_length) {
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
    Run run(directory.path());
    go_to_menu(run);
    double to_menu = static_cast<double>(now_ns() - run.exec_ns()) / 1e6;
    long long reads = proc_field(run.pid(), "io", "syscr:");
    long long read_bytes = proc_field(run.pid(), "io", "rchar:");
    long peak = run.end();
    // The peer: dd reading in 64 KiB blocks as much of the same file as the program read (all of
    // it for the one line, the first pages' lines for the others).
    double dd_ms = 0;
    {
        long long blocks = (read_bytes + 65535) / 65536;
        std::string command = "dd if='" + path +
                              "' of=/dev/null bs=64K count=" + std::to_string(blocks) +
                              " status=none";
        long long started = now_ns();
        if (std::system(command.c_str()) != 0) throw std::runtime_error("dd failed");
        dd_ms = static_cast<double>(now_ns() - started) / 1e6;
    }
    std::printf(
        "huge theory file, %s: time to the menu %.0f ms (dd bs=64K, as many bytes: %.0f ms), peak "
        "memory %ld "
        "KiB, %lld reads of %lld bytes on average\n",
        name, to_menu, dd_ms, peak, reads, reads > 0 ? read_bytes / reads : 0);
    add_summary(std::string("huge wm.h (") + name + "), time to menu", to_menu, "ms", 0,
                "dd bs=64K", dd_ms);
    add_summary(std::string("huge wm.h (") + name + "), peak memory", static_cast<double>(peak),
                "KiB");
    add_summary(std::string("huge wm.h (") + name + "), bytes per read",
                reads > 0 ? static_cast<double>(read_bytes / reads) : 0, "bytes");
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
