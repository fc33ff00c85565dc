// Throughput and peak memory of BurnSentenceSegmenter::annotate at the
// default sizes (sentence scorer 97 -> 256 -> 1, structure scorer
// 95 -> 96 -> 48 -> 5 labels) with random weights, over 1 MB and 10 MB of
// ordinary prose and 1 MB of prose on a single line, and where the time goes:
// sentence features, sentence scorer, the structure pass (run alone, with the
// filtering and crossing removal of its own spans), rendering (and within it
// one crossing removal over the result), and the rest: sentence cutting,
// filtering, crossing removal and span order of all spans. The parts are
// timed apart from annotate, so on a busy machine the rest is rough.
//
// Random weights decide nothing sensible, so the output biases are set from a
// sample so that about one character in a hundred closes a sentence and about
// a third of the lines pass each label.
//
// Each text runs in a child process of its own, so that its peak resident
// memory is its own. The 10 MB text needs about ten times the memory of the
// 1 MB one (each pass scores one batch of rows for the whole text); it is
// skipped when the machine has not that much available.
//
// Usage: segmenter_bench (Release build, -DQB_BUILD_BENCH=ON).
#include <cblas.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "segmentation/bundle_loader.hpp"
#include "segmentation/kernel_builders.hpp"
#include "segmentation/line_candidates.hpp"
#include "segmentation/span_order.hpp"
#include "segmentation/tag_renderer.hpp"
#include "support/test_bundle.hpp"

namespace qb = quillbramble;
using qb::bench::best_seconds;
using qb::bench::peak_rss_mib;
namespace ts = quillbramble::test_support;

namespace {

constexpr double kSentenceRate = 0.01;
constexpr double kLineRate = 0.3;
const std::vector<qb::Label> kLabels = {{qb::Label::Paragraph}, {qb::Label::Metadata},
                                        {qb::Label::Section}, {qb::Label::ListItem},
                                        {qb::Label::Dialogue}};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "segmenter_bench: %s\n", message.c_str());
    std::exit(1);
}

ts::DenseLayerWeights random_layer(uint64_t d_input, uint64_t d_output, std::mt19937& rng) {
    const float bound = 1.0f / std::sqrt(static_cast<float>(d_input));
    std::uniform_real_distribution<float> dist(-bound, bound);
    ts::DenseLayerWeights layer = ts::zero_layer(d_input, d_output);
    for (float& w : layer.weight) w = dist(rng);
    for (float& b : *layer.bias) b = dist(rng);
    return layer;
}

struct RandomScorers {
    ts::DenseLayerWeights sentence_input, sentence_output;
    ts::DenseLayerWeights structure_input, structure_hidden2, structure_output;
};

RandomScorers random_scorers() {
    std::mt19937 rng(42);
    const uint64_t sentence_width = qb::burn_sentence_kernel({}).schema().width;
    const uint64_t structure_width = qb::burn_structure_kernel({}).schema().width;
    const qb::BurnSentenceFeatureConfig s;
    const qb::BurnStructureFeatureConfig t;
    return {random_layer(sentence_width, s.hidden_dim, rng), random_layer(s.hidden_dim, 1, rng),
            random_layer(structure_width, t.hidden_dim1, rng),
            random_layer(t.hidden_dim1, t.hidden_dim2, rng),
            random_layer(t.hidden_dim2, kLabels.size(), rng)};
}

ts::BundleSpec bundle_spec() {
    ts::BundleSpec spec;
    spec.structure = ts::StructureSpec{};
    spec.structure->labels = kLabels;
    spec.files.push_back({"structure.mpk", std::string(qb::kStructurePayloadRole)});
    return spec;
}

void write_random_bundle(const std::filesystem::path& dir, const RandomScorers& w) {
    ts::write_text_file(dir / qb::kManifestFileName, ts::manifest_json(bundle_spec()));
    ts::write_sentence_scorer_file(dir / "sentence.mpk", w.sentence_input, w.sentence_output);
    ts::write_structure_scorer_file(dir / "structure.mpk", w.structure_input,
                                    w.structure_hidden2, w.structure_output);
}

qb::BurnSentenceSegmenter load(const std::filesystem::path& dir, bool include_sentences) {
    auto loaded = qb::load_model_bundle(dir, 1, include_sentences);
    if (!loaded) fail(loaded.error().message);
    return std::move(*loaded);
}

std::vector<float> features(const qb::CompositeFeatureKernel& kernel, std::string_view text,
                            const qb::CandidateBuffer& rows) {
    const uint64_t width = kernel.schema().width;
    std::vector<float> storage(rows.positions.size() * width, 0.0f);
    qb::MatrixViewMut view = qb::MatrixViewMut::dense(storage, rows.positions.size(), width);
    std::vector<uint8_t> scratch;
    if (!kernel.extract_into(qb::TextBytes::from_utf8(text), rows.positions, view, scratch)) {
        fail("feature extraction failed");
    }
    return storage;
}

qb::MatrixView view_of(const std::vector<float>& storage, uint64_t rows, uint64_t width) {
    return qb::MatrixView{storage, rows, width, width, 0};
}

// The bias shift that lets a `rate` share of `probabilities` (every
// `stride`-th value from `first`) pass 0.5: minus the logit at that quantile.
float bias_shift(const std::vector<float>& probabilities, size_t first, size_t stride,
                 double rate) {
    std::vector<float> logits;
    for (size_t i = first; i < probabilities.size(); i += stride) {
        const float p = std::clamp(probabilities[i], 1e-7f, 1.0f - 1e-7f);
        logits.push_back(std::log(p / (1.0f - p)));
    }
    const auto nth = logits.begin() + static_cast<ptrdiff_t>((1.0 - rate) * double(logits.size()));
    std::nth_element(logits.begin(), nth, logits.end());
    return -*nth;
}

// Sets the output biases from the scores of `sample` under `w`.
void calibrate(RandomScorers& w, const std::filesystem::path& dir, std::string_view sample) {
    write_random_bundle(dir, w);
    const qb::BurnSentenceSegmenter segmenter = load(dir, true);

    const qb::CompositeFeatureKernel sentence_kernel = qb::burn_sentence_kernel({});
    const qb::CandidateBuffer chars = qb::character_starts(sample);
    const std::vector<float> sentence_rows = features(sentence_kernel, sample, chars);
    std::vector<float> p(chars.positions.size());
    if (!segmenter.sentence_model.predict_into(
            view_of(sentence_rows, chars.positions.size(), sentence_kernel.schema().width), p)) {
        fail("sentence scorer failed");
    }
    (*w.sentence_output.bias)[0] += bias_shift(p, 0, 1, kSentenceRate);

    const qb::CompositeFeatureKernel structure_kernel = qb::burn_structure_kernel({});
    qb::CandidateBuffer lines;
    for (const qb::LineCandidate& line : qb::line_candidates(sample)) {
        lines.push(qb::BytePos::from_usize(line.anchor));
    }
    const std::vector<float> line_rows = features(structure_kernel, sample, lines);
    std::vector<float> q(lines.positions.size() * kLabels.size());
    if (!segmenter.structure->model.predict_flat_into(
            view_of(line_rows, lines.positions.size(), structure_kernel.schema().width), q)) {
        fail("structure scorer failed");
    }
    for (size_t j = 0; j < kLabels.size(); ++j) {
        (*w.structure_output.bias)[j] += bias_shift(q, j, kLabels.size(), kLineRate);
    }
    write_random_bundle(dir, w);
}

void print_part(const char* what, double seconds, double total) {
    std::printf("    %-20s %8.3f s  %5.1f %%\n", what, seconds, 100.0 * seconds / total);
}

// Runs in the child process: annotate of the whole text, then each part on
// its own, each the best of two runs.
void run_case(const std::filesystem::path& bundle, size_t bytes, bool line_breaks) {
    constexpr int kRuns = 2;
    const std::string text = qb::bench::prose(bytes, line_breaks);
    const qb::BurnSentenceSegmenter segmenter = load(bundle, true);
    const qb::BurnSentenceSegmenter structure_only = load(bundle, false);
    const double rss_before = peak_rss_mib();

    std::optional<qb::Annotation> annotation;
    const double total = best_seconds(kRuns, [&] {
        auto result = segmenter.annotate(text);
        if (!result) fail(result.error().message);
        annotation = std::move(*result);
    });
    const double rss_peak = peak_rss_mib();

    size_t sentences = 0;
    for (const qb::Span& span : annotation->spans) {
        sentences += span.label.code == qb::Label::Sentence;
    }
    std::printf("  %zu bytes, %zu spans (%zu sentences), %zu tagged bytes\n", text.size(),
                annotation->spans.size(), sentences, annotation->tagged.size());
    std::printf("  annotate: %.3f s, %.2f MB/s; peak RSS %.0f MiB (%.0f MiB before the call)\n",
                total, double(text.size()) / total / 1e6, rss_peak, rss_before);

    const qb::CompositeFeatureKernel kernel = qb::burn_sentence_kernel(segmenter.sentence_features);
    const qb::CandidateBuffer chars = qb::character_starts(text);
    std::vector<float> rows;
    const double feature_seconds = best_seconds(kRuns, [&] {
        rows = {};
        rows = features(qb::burn_sentence_kernel(segmenter.sentence_features), text, chars);
    });
    std::vector<float> p(chars.positions.size());
    const double scorer_seconds = best_seconds(kRuns, [&] {
        const qb::MatrixView matrix = view_of(rows, chars.positions.size(), kernel.schema().width);
        if (!segmenter.sentence_model.predict_into(matrix, p)) fail("sentence scorer failed");
    });
    rows = {};
    const double structure_seconds = best_seconds(kRuns, [&] {
        if (!structure_only.spans(text)) fail("structure pass failed");
    });
    const double render_seconds =
        best_seconds(kRuns, [&] { (void)qb::render_spans(text, annotation->spans); });
    const double crossing_seconds =
        best_seconds(kRuns, [&] { (void)qb::remove_crossing_spans(annotation->spans); });

    print_part("sentence features", feature_seconds, total);
    print_part("sentence scorer", scorer_seconds, total);
    print_part("structure pass", structure_seconds, total);
    print_part("rendering", render_seconds, total);
    print_part("  crossing removal", crossing_seconds, total);
    print_part("rest", total - feature_seconds - scorer_seconds - structure_seconds -
                           render_seconds, total);
}

// Peak RSS of the finished child, in MiB; 0 when it failed.
double run_in_child(const std::filesystem::path& bundle, size_t bytes, bool line_breaks) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) fail("fork failed");
    if (pid == 0) {
        // Should memory run out after all, this process is the one to go.
        std::ofstream("/proc/self/oom_score_adj") << 1000;
        run_case(bundle, bytes, line_breaks);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("  (failed)\n");
        return 0.0;
    }
    return double(usage.ru_maxrss) / 1024.0;
}

double available_mib() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    double kib = 0.0;
    while (meminfo >> key >> kib) {
        if (key == "MemAvailable:") return kib / 1024.0;
        meminfo.ignore(256, '\n');
    }
    return 0.0;
}

}  // namespace

int main() {
    std::printf("annotate at the default sizes, random weights; OpenBLAS threads: %d\n",
                openblas_get_num_threads());
    constexpr size_t kMiB = size_t{1} << 20;
    ts::TempDir bundle;
    RandomScorers weights = random_scorers();
    calibrate(weights, bundle.path(), qb::bench::prose(kMiB / 4, true));

    std::printf("1 MB of prose\n");
    const double one_mb_peak = run_in_child(bundle.path(), kMiB, true);
    std::printf("1 MB of prose on a single line\n");
    run_in_child(bundle.path(), kMiB, false);
    std::printf("10 MB of prose\n");
    const double needed = 10.0 * one_mb_peak;
    if (one_mb_peak == 0.0 || needed > 0.9 * available_mib()) {
        std::printf("  skipped: needs about %.0f MiB, %.0f MiB available\n", needed,
                    available_mib());
        return 0;
    }
    run_in_child(bundle.path(), 10 * kMiB, true);
    return 0;
}
