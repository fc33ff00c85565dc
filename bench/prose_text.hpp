// Generated prose for the benchmarks: the same text for the same size.
#pragma once

#include <cctype>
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

}  // namespace quillbramble::bench
