/* The floor for the program in a pseudo-terminal: a C program using only libc that does the least
 * a program answering keys can do. It takes the terminal into raw mode, writes the bytes of
 * FIRST_FRAME, then for every read of keys writes the next of the ANSWER files (in turn, from the
 * first again after the last) until end of input; SIGTERM ends it.
 * Usage: key_floor FIRST_FRAME [ANSWER...] */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

struct bytes {
    char* data;
    size_t length;
};

static int read_file(const char* path, struct bytes* out) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t size = 0, capacity = 65536;
    char* data = malloc(capacity);
    for (;;) {
        if (data == NULL) return -1;
        ssize_t n = read(fd, data + size, capacity - size);
        if (n < 0) return -1;
        if (n == 0) break;
        size += (size_t)n;
        if (size == capacity) data = realloc(data, capacity *= 2);
    }
    close(fd);
    out->data = data;
    out->length = size;
    return 0;
}

static int write_all(const struct bytes* b) {
    size_t done = 0;
    while (done < b->length) {
        ssize_t n = write(STDOUT_FILENO, b->data + done, b->length - done);
        if (n <= 0) return -1;
        done += (size_t)n;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: key_floor FIRST_FRAME [ANSWER...]\n");
        return 2;
    }
    struct bytes files[16];
    int count = argc - 1 < 16 ? argc - 1 : 16;
    for (int i = 0; i < count; ++i) {
        if (read_file(argv[i + 1], &files[i]) != 0) {
            perror(argv[i + 1]);
            return 1;
        }
    }
    struct termios saved, raw;
    int have_terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (have_terminal) {
        raw = saved;
        cfmakeraw(&raw);
        raw.c_lflag |= ISIG;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    write_all(&files[0]);
    for (int next = 1;;) {
        char keys[64];
        if (read(STDIN_FILENO, keys, sizeof keys) <= 0) break;
        if (count > 1) {
            write_all(&files[next]);
            next = next + 1 < count ? next + 1 : 1;
        }
    }
    if (have_terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
