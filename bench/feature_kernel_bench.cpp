// Throughput of the sentence kernel's full layout (encoded byte window 15/15,
// ASCII classes, boundary shape, byte-class counts and Unicode group counts
// with radius 64, line byte counts: 97 columns), one row per character as the
// sentence pass asks, over three texts of about 1 MB: ordinary prose, prose
// on one line without line breaks, and spaces and line breaks alone. Prints
// rows/s and MB/s of text for the whole kernel and for its boundary-shape
// block alone.
//
// Usage: feature_kernel_bench (Release build, -DQB_BUILD_BENCH=ON).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kernels/composite_kernel.hpp"
#include "kernels/features/boundary_shape.hpp"
#include "segmentation/kernel_builders.hpp"

namespace qb = quillbramble;

namespace {

constexpr size_t kTextBytes = 1 << 20;

// Sentences of common words with commas, quotes and the three terminals;
// `line_break` wraps lines near 72 columns and ends paragraphs with a blank
// line, otherwise everything stays on one line.
std::string prose(bool line_breaks) {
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
    while (text.size() < kTextBytes) {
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

std::string spaces_and_line_breaks() {
    static const char* const kPieces[] = {" ", " ", " ", " ", " ", " ", "\n", "\r\n", "\t"};
    std::mt19937 rng(11);
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    std::string text;
    while (text.size() < kTextBytes) text += kPieces[piece(rng)];
    return text;
}

// The first byte of every character, as the sentence pass asks.
std::vector<qb::BytePos> character_starts(const std::string& text) {
    std::vector<qb::BytePos> positions;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            positions.push_back(qb::BytePos::from_usize(i));
        }
    }
    return positions;
}

// The best wall time of three extractions.
double best_seconds(const qb::CompositeFeatureKernel& kernel, const std::string& text,
                    const std::vector<qb::BytePos>& positions) {
    const uint64_t width = kernel.schema().width;
    std::vector<float> storage(positions.size() * width);
    qb::MatrixViewMut out = qb::MatrixViewMut::dense(storage, positions.size(), width);
    std::vector<uint8_t> scratch;
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (!kernel.extract_into(qb::TextBytes::from_utf8(text), positions, out, scratch)) {
            std::fprintf(stderr, "extraction failed\n");
            std::exit(1);
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                            start).count());
    }
    return best;
}

void report(std::string_view what, double seconds, size_t rows, size_t bytes) {
    std::printf("  %-34.*s %8.3f s %12.0f rows/s %8.1f MB/s\n", static_cast<int>(what.size()),
                what.data(), seconds, double(rows) / seconds, double(bytes) / seconds / 1e6);
}

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main() {
    const struct {
        const char* label;
        std::string text;
    } texts[] = {
        {"(a) English prose", prose(true)},
        {"(b) one line without line breaks", prose(false)},
        {"(c) spaces and line breaks", spaces_and_line_breaks()},
    };
    const qb::CompositeFeatureKernel kernel =
        qb::burn_sentence_kernel({.encoded_left = 15, .encoded_right = 15, .count_radius = 64});
    std::vector<qb::AppenderPtr> boundary_shape;
    boundary_shape.push_back(std::make_unique<qb::BoundaryShapeAppender>());
    const qb::CompositeFeatureKernel boundary_shape_alone(std::move(boundary_shape));
    std::printf("sentence kernel, %llu columns, one row per character\n",
                static_cast<unsigned long long>(kernel.schema().width));
    for (const auto& t : texts) {
        const std::vector<qb::BytePos> positions = character_starts(t.text);
        std::printf("%s: %zu bytes, %zu rows\n", t.label, t.text.size(), positions.size());
        report("whole kernel", best_seconds(kernel, t.text, positions), positions.size(),
               t.text.size());
        report("boundary_shape block alone",
               best_seconds(boundary_shape_alone, t.text, positions), positions.size(),
               t.text.size());
    }
    std::printf("peak RSS: %.0f MiB\n", peak_rss_mib());
    return 0;
}
