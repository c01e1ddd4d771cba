/*
 * Appends one tab-separated line per figure to the file the environment names, opening and closing
 * it on each call. If the variable is unset or empty, or the file does not open, the figure is
 * silently dropped.
 */
#include "bench/summary.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void append(std::string_view figure, double value, std::string_view unit, int decimals,
            std::string_view peer, double peer_value) {
    const char* path = std::getenv("ADDRMODES_BENCH_SUMMARY");
    if (path == nullptr || *path == 0) return;
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr) return;
    std::fprintf(file, "%.*s\t%.*f\t%.*s", static_cast<int>(figure.size()), figure.data(), decimals,
                 value, static_cast<int>(unit.size()), unit.data());
    // An empty peer leaves three fields; otherwise three more follow, ending in the ratio: 30
    // against 20 gives 1.50, a peer value of 0 gives 0.00.
    if (!peer.empty()) {
        std::fprintf(file, "\t%.*s\t%.*f\t%.2f", static_cast<int>(peer.size()), peer.data(),
                     decimals, peer_value, peer_value != 0 ? value / peer_value : 0.0);
    }
    std::fprintf(file, "\n");
    std::fclose(file);
}

}  // namespace

void add_summary(std::string_view figure, double value, std::string_view unit, int decimals) {
    append(figure, value, unit, decimals, {}, 0);
}

void add_summary(std::string_view figure, double value, std::string_view unit, int decimals,
                 std::string_view peer, double peer_value) {
    append(figure, value, unit, decimals, peer, peer_value);
}
