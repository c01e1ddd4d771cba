// run_unprivileged PROGRAM [ARGUMENT...]: runs PROGRAM as the unprivileged user "nobody" (user and
// group 65534, no supplementary groups) when started as root, and as the calling user otherwise.
// The install tests start the installed command through it in a pseudo-terminal, so that what
// they see is what a student without privileges sees (root reads files whatever their modes).
#include <grp.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: run_unprivileged PROGRAM [ARGUMENT...]\n", stderr);
        return 125;
    }
    constexpr uid_t Nobody = 65534;
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)) {
        std::perror("run_unprivileged: cannot become nobody");
        return 125;
    }
    execv(argv[1], argv + 1);
    std::perror("run_unprivileged: exec");
    return 127;
}
