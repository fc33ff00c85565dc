// Throughput of the sentence kernel's full layout (encoded byte window 15/15,
// ASCII classes, boundary shape, byte-class counts and Unicode group counts
// with radius 64, line byte counts: 97 columns), one row per character as the
// sentence pass asks, over three texts of about 1 MB: ordinary prose, prose
// on one line without line breaks, and spaces and line breaks alone. Prints
// rows/s and MB/s of text for the whole kernel and for its boundary-shape
// block alone.
//
// Usage: feature_kernel_bench (Release build, -DQB_BUILD_BENCH=ON).
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kernels/composite_kernel.hpp"
#include "kernels/features/boundary_shape.hpp"
#include "segmentation/kernel_builders.hpp"
#include "segmentation/line_candidates.hpp"
#include "bench_support.hpp"

namespace qb = quillbramble;
using qb::bench::best_seconds;
using qb::bench::peak_rss_mib;
using qb::bench::prose;

namespace {

constexpr size_t kTextBytes = 1 << 20;

std::string spaces_and_line_breaks() {
    static const char* const kPieces[] = {" ", " ", " ", " ", " ", " ", "\n", "\r\n", "\t"};
    std::mt19937 rng(11);
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    std::string text;
    while (text.size() < kTextBytes) text += kPieces[piece(rng)];
    return text;
}

// The best wall time of three extractions.
double extraction_seconds(const qb::CompositeFeatureKernel& kernel, const std::string& text,
                          const std::vector<qb::BytePos>& positions) {
    const uint64_t width = kernel.schema().width;
    std::vector<float> storage(positions.size() * width);
    qb::MatrixViewMut out = qb::MatrixViewMut::dense(storage, positions.size(), width);
    std::vector<uint8_t> scratch;
    return best_seconds(3, [&] {
        if (!kernel.extract_into(qb::TextBytes::from_utf8(text), positions, out, scratch)) {
            std::fprintf(stderr, "extraction failed\n");
            std::exit(1);
        }
    });
}

void report(std::string_view what, double seconds, size_t rows, size_t bytes) {
    std::printf("  %-34.*s %8.3f s %12.0f rows/s %8.1f MB/s\n", static_cast<int>(what.size()),
                what.data(), seconds, double(rows) / seconds, double(bytes) / seconds / 1e6);
}

}  // namespace

int main() {
    const struct {
        const char* label;
        std::string text;
    } texts[] = {
        {"(a) English prose", prose(kTextBytes, true)},
        {"(b) one line without line breaks", prose(kTextBytes, false)},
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
        const std::vector<qb::BytePos> positions = qb::character_starts(t.text).positions;
        std::printf("%s: %zu bytes, %zu rows\n", t.label, t.text.size(), positions.size());
        report("whole kernel", extraction_seconds(kernel, t.text, positions), positions.size(),
               t.text.size());
        report("boundary_shape block alone",
               extraction_seconds(boundary_shape_alone, t.text, positions), positions.size(),
               t.text.size());
    }
    std::printf("peak RSS: %.0f MiB\n", peak_rss_mib());
    return 0;
}
