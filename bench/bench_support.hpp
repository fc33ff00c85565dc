// What the benchmarks share: generated prose (the same text for the same
// size), best-of-n timing and the peak resident memory.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>

namespace quillbramble::bench {

// At least `bytes` bytes of sentences of common words with commas, quotes
// and the three terminals; `line_breaks` wraps lines near 72 columns and ends
// paragraphs with a blank line, otherwise everything stays on one line.
inline std::string prose(size_t bytes, bool line_breaks) {
    static const char* const kWords[] = {
        "the", "of", "and", "to", "in", "was", "he", "that", "it", "his", "her", "with", "as",
        "had", "for", "she", "not", "at", "but", "on", "you", "they", "be", "from", "which",
        "would", "there", "said", "all", "were", "been", "when", "into", "river", "morning",
        "garden", "letter", "window", "evening", "quietly", "remembered", "Mr.", "Brown",
        "London", "1887", "caf\xC3\xA9", "na\xC3\xAFve", "\xE2\x80\x94"};
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string text;
    size_t column = 0;
    auto put = [&](const std::string& piece) {
        if (line_breaks && column + piece.size() > 72) {
            text.back() = '\n';
            column = 0;
        }
        text += piece;
        column += piece.size();
    };
    while (text.size() < bytes) {
        const bool quoted = percent(rng) < 15;
        const int words = 5 + percent(rng) % 16;
        for (int w = 0; w < words; ++w) {
            std::string piece = kWords[word(rng)];
            if (w == 0) {
                piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
                if (quoted) piece = "\xE2\x80\x9C" + piece;
            }
            if (w + 1 < words && percent(rng) < 10) piece += ",";
            if (w + 1 == words) {
                const int p = percent(rng);
                piece += p < 80 ? "." : p < 90 ? "?" : "!";
                if (quoted) piece += "\xE2\x80\x9D";
            }
            put(piece + " ");
        }
        if (line_breaks && percent(rng) < 20) {
            text.back() = '\n';
            text += "\n";
            column = 0;
        }
    }
    return text;
}

// The best wall time of `run` over at least `min_runs` runs and at least
// `min_seconds` in all.
template <class Run>
double best_seconds(int min_runs, Run&& run, double min_seconds = 0.0) {
    double best = 1e300, total = 0.0;
    for (int i = 0; i < min_runs || total < min_seconds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, s);
        total += s;
    }
    return best;
}

// The peak resident memory of this process so far.
inline double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace quillbramble::bench
