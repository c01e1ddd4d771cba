#include "bench/summary.h"

#include <cstdio>
#include <cstdlib>
#include <string>

void add_summary(std::string_view figure, double value, std::string_view unit, int decimals) {
    const char* path = std::getenv("ADDRMODES_BENCH_SUMMARY");
    if (path == nullptr || *path == 0) return;
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr) return;
    std::fprintf(file, "%.*s\t%.*f\t%.*s\n", static_cast<int>(figure.size()), figure.data(),
                 decimals, value, static_cast<int>(unit.size()), unit.data());
    std::fclose(file);
}
