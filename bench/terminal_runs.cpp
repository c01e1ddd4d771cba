// The real program in a pseudo-terminal: start-up (exec to the first frame written, and peak
// memory, median of repeated runs), idle (CPU time, wakeups and bytes written over a long wait for
// a key at the menu), and a huge theory file (1 GiB "wm.h": one endless line, then many long
// lines; the time to the menu, peak memory, and how the file was read).
// Usage: terminal_runs [startup|idle|huge]...  (none: all three). Environment:
// ADDRMODES_STARTUP_RUNS (21), ADDRMODES_IDLE_SECONDS (20).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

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
    explicit Run(const std::string& directory) {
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
            execl(ADDRMODES_BINARY, ADDRMODES_BINARY, static_cast<char*>(nullptr));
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

    // Waits until the program blocks in its wait for a key (poll on the terminal and its wake-up
    // pipe with no timeout) anew since the last call; reads its output meanwhile.
    void wait_for_key_wait() {
        long long deadline = now_ns() + 120'000'000'000LL;
        for (;;) {
            pump(0);
            if (blocked_in_key_wait() && voluntary_switches(pid_) > switches_at_last_wait_) break;
            if (now_ns() > deadline) throw std::runtime_error("the program never waited for a key");
            sleep_us(100);
        }
        switches_at_last_wait_ = voluntary_switches(pid_);
    }

    void send(const char* keys) {
        if (write(master_, keys, std::strlen(keys)) < 0) throw std::runtime_error("write");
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
        // "7 fds nfds timeout ...": poll(2) on two descriptors with timeout -1.
        std::string call = read_proc(pid_, "syscall");
        unsigned long number = 0, fds = 0, count = 0, timeout = 0;
        if (std::sscanf(call.c_str(), "%lu %lx %lx %lx", &number, &fds, &count, &timeout) != 4)
            return false;
        return number == 7 && count == 2 && (timeout & 0xFFFFFFFFul) == 0xFFFFFFFFul;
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

void startup() {
    BenchDirectory directory;
    int runs = environment_number("ADDRMODES_STARTUP_RUNS", 21);
    std::vector<double> times;
    std::vector<long> memory;
    for (int i = 0; i < runs; ++i) {
        Run run(directory.path());
        times.push_back(static_cast<double>(run.first_output()) / 1e6);
        memory.push_back(run.end());
    }
    double time = median(times);
    long peak = median(memory);
    std::printf(
        "start-up: exec to the first frame written %.2f ms (median of %d; fastest %.2f, slowest "
        "%.2f), peak memory %ld KiB\n",
        time, runs, *std::min_element(times.begin(), times.end()),
        *std::max_element(times.begin(), times.end()), peak);
    add_summary("start-up, exec to first frame", time, "ms", 2);
    add_summary("start-up, peak memory", static_cast<double>(peak), "KiB");
}

void go_to_menu(Run& run) {
    for (int key = 0; key < 4; ++key) {
        run.wait_for_key_wait();
        run.send(" ");
    }
    run.wait_for_key_wait();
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
    std::printf(
        "huge theory file, %s: time to the menu %.0f ms, peak memory %ld KiB, %lld reads of %lld "
        "bytes on average\n",
        name, to_menu, peak, reads, reads > 0 ? read_bytes / reads : 0);
    add_summary(std::string("huge wm.h (") + name + "), time to menu", to_menu, "ms");
    add_summary(std::string("huge wm.h (") + name + "), peak memory", static_cast<double>(peak),
                "KiB");
    add_summary(std::string("huge wm.h (") + name + "), bytes per read",
                reads > 0 ? static_cast<double>(read_bytes / reads) : 0, "bytes");
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> parts(argv + 1, argv + argc);
    if (parts.empty()) parts = {"startup", "idle", "huge"};
    for (const std::string& part : parts) {
        if (part == "startup") {
            startup();
        } else if (part == "idle") {
            idle();
        } else if (part == "huge") {
            huge_theory("one endless line", 0);
            huge_theory("1 MiB lines", 1 << 20);
        } else {
            std::fprintf(stderr, "terminal_runs: unknown part %s\n", part.c_str());
            return 2;
        }
    }
}
