// The passes of BurnSentenceSegmenter::spans: the structure pass over the
// trimmed lines, the sentence pass over every character, and the closing
// filter, crossing removal and span order.
//
// Each pass builds its kernel, one feature matrix for the whole text and one
// probability buffer, and frees them when it ends; nothing is cached between
// calls. The sentence pass is linear in the text: the white-space scans at a
// cut cover only the white space next to it.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/data.hpp"
#include "core/saturating.hpp"
#include "core/text.hpp"
#include "kernels/composite_kernel.hpp"
#include "segmentation/kernel_builders.hpp"
#include "segmentation/line_candidates.hpp"
#include "segmentation/segmenter.hpp"
#include "segmentation/span_order.hpp"
#include "segmentation/tag_renderer.hpp"

namespace quillbramble {
namespace {

constexpr float kDefaultStructureThreshold = 0.5f;
// Lines whose trimmed ends are at most this many bytes apart join one run.
constexpr uint64_t kRunGapBytes = 2;

// A probability that is not a number passes every threshold.
bool passes(float probability, float threshold) { return !(probability < threshold); }

// The larger score, where a value that is not a number loses against a number.
float higher_score(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

// The zeroed rows x width feature storage of one pass, filled by `kernel`.
std::expected<std::vector<float>, ModelArtifactError> extract_features(
    const CompositeFeatureKernel& kernel, std::string_view text, const CandidateBuffer& rows) {
    const uint64_t width = kernel.schema().width;
    std::vector<float> storage(rows.positions.size() * width, 0.0f);
    MatrixViewMut view = MatrixViewMut::dense(storage, rows.positions.size(), width);
    std::vector<uint8_t> scratch;
    if (auto status = kernel.extract_into(TextBytes::from_utf8(text), rows.positions, view, scratch);
        !status) {
        return std::unexpected(
            ModelArtifactError("model feature extraction error: " + status.error().message));
    }
    return storage;
}

ModelArtifactError prediction_error(const PredictError& error) {
    return ModelArtifactError("model prediction error: " + error.message);
}

MatrixView dense_view(const std::vector<float>& storage, uint64_t rows, uint64_t width) {
    return MatrixView{storage, rows, width, width, 0};
}

// Appends the runs of the label in `column`: consecutive passing lines whose
// trimmed ends lie at most kRunGapBytes apart form one span.
void append_label_runs(std::span<const LineCandidate> lines, std::span<const float> probabilities,
                       size_t n_labels, size_t column, Label label, float threshold,
                       std::vector<Span>& out) {
    std::optional<Span> run;
    for (size_t i = 0; i < lines.size(); ++i) {
        const float p = probabilities[i * n_labels + column];
        const LineCandidate& line = lines[i];
        if (passes(p, threshold) && run && line.start <= saturating_add(run->end, kRunGapBytes)) {
            run->end = std::max(run->end, line.end);
            run->score = higher_score(run->score, p);
            continue;
        }
        if (run) out.push_back(*run);
        run.reset();
        if (passes(p, threshold)) run = Span{line.start, line.end, p, label};
    }
    if (run) out.push_back(*run);
}

float structure_threshold(const ThresholdMap& thresholds, Label label) {
    const auto found = thresholds.find(std::string(label.name()));
    return found == thresholds.end() ? kDefaultStructureThreshold : found->second;
}

// One row per trimmed line that is not blank; runs of every label, in
// `labels` order.
Status<ModelArtifactError> structure_pass(const BurnStructureRuntime& structure,
                                          std::string_view text, std::vector<Span>& out) {
    const std::vector<LineCandidate> lines = line_candidates(text);
    if (lines.empty() || structure.labels.empty()) return {};
    const CompositeFeatureKernel kernel = burn_structure_kernel(structure.features);
    CandidateBuffer rows;
    rows.positions.reserve(lines.size());
    for (const LineCandidate& line : lines) rows.push(BytePos::from_usize(line.anchor));
    auto features = extract_features(kernel, text, rows);
    if (!features) return std::unexpected(features.error());

    const size_t n_labels = structure.labels.size();
    std::vector<float> probabilities(lines.size() * n_labels, 0.0f);
    const MatrixView matrix = dense_view(*features, lines.size(), kernel.schema().width);
    if (auto status = structure.model.predict_flat_into(matrix, probabilities); !status) {
        return std::unexpected(prediction_error(status.error()));
    }
    for (size_t column = 0; column < n_labels; ++column) {
        const Label label = structure.labels[column];
        append_label_runs(lines, probabilities, n_labels, column, label,
                          structure_threshold(structure.thresholds, label), out);
    }
    return {};
}

// A passing character that ends after the current start closes a sentence
// there, trimmed of white space at its end; the next sentence starts at the
// first non-white-space character after it.
void cut_sentences(std::string_view text, std::span<const BytePos> char_starts,
                   std::span<const float> probabilities, float threshold,
                   std::vector<Span>& out) {
    const uint64_t len = text.size();
    uint64_t start = next_nonspace_position(text, 0, len).value_or(len);
    for (size_t i = 0; i < char_starts.size(); ++i) {
        const uint64_t char_end = i + 1 < char_starts.size() ? char_starts[i + 1].value : len;
        if (!passes(probabilities[i], threshold) || char_end <= start) continue;
        const uint64_t end = previous_nonspace_end(text, start, char_end).value_or(char_end);
        if (end > start) out.push_back(Span{start, end, probabilities[i], Label{Label::Sentence}});
        start = next_nonspace_position(text, char_end, len).value_or(len);
    }
}

// One row per character, scored by the sentence scorer, cut into sentences.
Status<ModelArtifactError> sentence_pass(const BurnSentenceSegmenter& segmenter,
                                         std::string_view text, std::vector<Span>& out) {
    if (text.empty()) return {};
    const CandidateBuffer rows = character_starts(text);
    const CompositeFeatureKernel kernel = burn_sentence_kernel(segmenter.sentence_features);
    auto features = extract_features(kernel, text, rows);
    if (!features) return std::unexpected(features.error());

    std::vector<float> probabilities(rows.positions.size(), 0.0f);
    const MatrixView matrix = dense_view(*features, rows.positions.size(), kernel.schema().width);
    if (auto status = segmenter.sentence_model.predict_into(matrix, probabilities); !status) {
        return std::unexpected(prediction_error(status.error()));
    }
    cut_sentences(text, rows.positions, probabilities, segmenter.sentence_threshold, out);
    return {};
}

}  // namespace

std::expected<std::vector<Span>, ModelArtifactError> BurnSentenceSegmenter::spans(
    std::string_view text) const {
    std::vector<Span> found;
    if (structure) {
        if (auto status = structure_pass(*structure, text, found); !status) {
            return std::unexpected(status.error());
        }
    }
    if (include_sentences) {
        if (auto status = sentence_pass(*this, text, found); !status) {
            return std::unexpected(status.error());
        }
    }
    const std::span<const uint8_t> bytes = byte_view(text);
    std::erase_if(found, [&](const Span& span) {
        return !span_fits_text(bytes, span) || span.end - span.start < min_span_bytes;
    });
    std::vector<Span> result = remove_crossing_spans(std::move(found));
    sort_in_span_order(result);
    return result;
}

std::expected<Annotation, ModelArtifactError> BurnSentenceSegmenter::annotate(
    std::string_view text) const {
    auto found = spans(text);
    if (!found) return std::unexpected(found.error());
    std::string tagged = render_spans(text, *found);
    return Annotation{std::move(*found), std::move(tagged)};
}

}  // namespace quillbramble
