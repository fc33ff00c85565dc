// The records of a model bundle's "manifest.json" and their reading from
// JSON.
//
// Reading builds the records and checks nothing beyond their shape: the
// bundle loader validates identifiers, sizes and payloads. Each record reads
// from an object (keys in any order, unknown keys skipped, a record key given
// twice refused) or from an array of its field values in declared order. The
// two kinds of default differ: a record that is absent altogether takes the
// default member values below, while a present record must give all its
// required keys.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "segmentation/span.hpp"

namespace quillbramble {

// The failure of reading a manifest: one message ending in
// " at line {} column {}".
struct ManifestParseError : MessageError {
    using MessageError::MessageError;
};

// Named thresholds, looked up by exact key.
using ThresholdMap = std::unordered_map<std::string, float>;

struct ModelBundleFile {
    std::string path;
    std::optional<std::string> role;

    friend bool operator==(const ModelBundleFile&, const ModelBundleFile&) = default;
};

// The sentence kernel's settings and the sentence scorer's hidden size. The
// member values are those of an absent record.
struct BurnSentenceFeatureConfig {
    uint64_t encoded_left = 15;
    uint64_t encoded_right = 15;
    uint64_t count_radius = 64;
    uint64_t feature_dim = 0;
    uint64_t hidden_dim = 256;

    friend bool operator==(const BurnSentenceFeatureConfig&,
                           const BurnSentenceFeatureConfig&) = default;
};

// The structure kernel's settings and the structure scorer's sizes. The
// member values are those of an absent record; the n-gram settings and
// line_context_metrics are also the defaults inside a present one.
struct BurnStructureFeatureConfig {
    uint64_t encoded_left = 7;
    uint64_t encoded_right = 7;
    uint64_t count_radius = 32;
    uint64_t line_ngram_buckets = 0;
    uint64_t line_ngram_min_n = 3;
    uint64_t line_ngram_max_n = 5;
    bool line_context_metrics = false;
    uint64_t feature_dim = 0;
    uint64_t hidden_dim1 = 96;
    uint64_t hidden_dim2 = 48;
    uint64_t output_dim = 0;

    friend bool operator==(const BurnStructureFeatureConfig&,
                           const BurnStructureFeatureConfig&) = default;
};

struct StructureBundleManifest {
    std::string engine;
    BurnStructureFeatureConfig features;
    std::vector<Label> labels;  // entry j belongs to output column j
    ThresholdMap thresholds;    // keyed by Label::name
};

struct ModelBundleManifest {
    std::string format;
    std::string name;
    std::string engine;
    BurnSentenceFeatureConfig features;
    ThresholdMap thresholds;
    std::optional<StructureBundleManifest> structure;
    std::vector<ModelBundleFile> files;

    // Reads the whole content of a manifest; no part of the record survives
    // a failure.
    static std::expected<ModelBundleManifest, ManifestParseError> from_json(
        std::span<const uint8_t> bytes);
};

}  // namespace quillbramble
