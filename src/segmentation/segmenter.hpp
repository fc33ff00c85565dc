// The loaded segmenter and the one error of the segmentation engine.
//
// load_model_bundle (bundle_loader.hpp) fills every field of a
// BurnSentenceSegmenter once; afterwards it is read-only, so any number of
// calls may read it at once. It owns both scorers, the label list, the
// thresholds and its copies of the feature settings.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/mlp_scorers.hpp"
#include "backend/weight_record.hpp"
#include "core/error.hpp"
#include "segmentation/manifest.hpp"
#include "segmentation/span.hpp"

namespace quillbramble {

// The error of bundle loading and of segmentation; displays as its message.
struct ModelArtifactError : MessageError {
    using MessageError::MessageError;

    // "model artifact JSON error: " and the parse error's whole message.
    static ModelArtifactError from_json_error(const ManifestParseError& error);
    // "burn model artifact error: " and the load error's message.
    static ModelArtifactError from_model_io_error(const BurnModelIoError& error);
};

// The structure scorer with what the structure pass needs beside it.
struct BurnStructureRuntime {
    BurnMultiLabelMlpModel model;
    // Column j of the scorer's output belongs to labels[j]; never empty,
    // never "sentence", repeats allowed.
    std::vector<Label> labels;
    // feature_dim is the structure kernel's width, output_dim labels.size().
    BurnStructureFeatureConfig features;
    // Looked up by Label::name; a label without an entry uses 0.5.
    ThresholdMap thresholds;
};

// The spans of one text and the text with their tags.
struct Annotation {
    std::vector<Span> spans;
    std::string tagged;
};

struct BurnSentenceSegmenter {
    BurnShallowMlpModel sentence_model;
    std::optional<BurnStructureRuntime> structure;
    uint64_t min_span_bytes = 1;
    bool include_sentences = true;
    // feature_dim is the sentence kernel's width.
    BurnSentenceFeatureConfig sentence_features;
    float sentence_threshold = 0.5f;

    // The labelled spans of `text` (valid UTF-8), in span order: structure
    // runs and sentences that fit the text, are at least min_span_bytes long
    // and cross no span of higher priority. The first failure ends the call.
    std::expected<std::vector<Span>, ModelArtifactError> spans(std::string_view text) const;

    // spans(text) and the text tagged with them; fails only where spans fails.
    std::expected<Annotation, ModelArtifactError> annotate(std::string_view text) const;
};

}  // namespace quillbramble
