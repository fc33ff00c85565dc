// Writes model bundles for tests: a temporary directory, the manifest JSON
// of a BundleSpec, and scorer weight files whose probabilities are known.
//
//   TempDir dir;
//   BundleSpec spec;                        // a valid sentence-only bundle
//   spec.structure = StructureSpec{.labels = {{Label::Paragraph}}};
//   write_bundle(dir.path(), spec, ScoreRule{.offset = -4.0f},   // p = sigmoid(-4)
//                {ScoreRule{.column = 0, .scale = 1.0f}});
//
// A scorer written from ScoreRules has one hidden unit per output, fed by one
// feature column: output j scores sigmoid(scale_j * max(0, row[column_j]) +
// offset_j), so a scale of 0 gives a constant probability.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/weight_record.hpp"
#include "segmentation/bundle_loader.hpp"
#include "segmentation/kernel_builders.hpp"
#include "segmentation/manifest.hpp"
#include "support/temp_dir.hpp"
#include "support/weight_file_writer.hpp"

namespace quillbramble::test_support {

// The structure section of a manifest; unset optionals leave their key out.
struct StructureSpec {
    std::string engine{kStructureEngine};
    std::optional<BurnStructureFeatureConfig> features;
    std::vector<Label> labels = {Label{Label::Paragraph}};
    std::vector<std::pair<std::string, float>> thresholds;  // written in this order
};

// The structure section of `labels` and `thresholds`, other keys at their defaults.
inline StructureSpec structure_of(std::vector<Label> labels,
                                  std::vector<std::pair<std::string, float>> thresholds = {}) {
    StructureSpec s;
    s.labels = std::move(labels);
    s.thresholds = std::move(thresholds);
    return s;
}

// A whole manifest. The defaults make a valid sentence-only bundle whose one
// payload is "sentence.mpk"; unset optionals leave their key out.
struct BundleSpec {
    std::string format{kBundleFormat};
    std::string name{kBundleName};
    std::string engine{kSentenceEngine};
    std::optional<BurnSentenceFeatureConfig> features;
    std::vector<std::pair<std::string, float>> thresholds;  // empty: key left out
    std::optional<StructureSpec> structure;
    std::vector<ModelBundleFile> files = {{"sentence.mpk", std::string(kSentencePayloadRole)}};
};

// Text as a JSON string, quotes, backslashes and control characters escaped.
inline std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            constexpr std::string_view kHex = "0123456789abcdef";
            out += "\\u00";
            out += kHex[static_cast<unsigned char>(c) >> 4];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

inline std::string json_number(float value) {
    std::array<char, 64> buf{};
    const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), value).ptr;
    return std::string(buf.data(), end);
}

inline std::string json_thresholds(const std::vector<std::pair<std::string, float>>& entries) {
    std::string out = "{";
    for (const auto& [key, value] : entries) {
        if (out.size() > 1) out += ",";
        out += json_string(key) + ":" + json_number(value);
    }
    return out + "}";
}

inline std::string json_features(const BurnSentenceFeatureConfig& f) {
    return "{\"encoded_left\":" + std::to_string(f.encoded_left) +
           ",\"encoded_right\":" + std::to_string(f.encoded_right) +
           ",\"count_radius\":" + std::to_string(f.count_radius) +
           ",\"feature_dim\":" + std::to_string(f.feature_dim) +
           ",\"hidden_dim\":" + std::to_string(f.hidden_dim) + "}";
}

inline std::string json_features(const BurnStructureFeatureConfig& f) {
    return "{\"encoded_left\":" + std::to_string(f.encoded_left) +
           ",\"encoded_right\":" + std::to_string(f.encoded_right) +
           ",\"count_radius\":" + std::to_string(f.count_radius) +
           ",\"line_ngram_buckets\":" + std::to_string(f.line_ngram_buckets) +
           ",\"line_ngram_min_n\":" + std::to_string(f.line_ngram_min_n) +
           ",\"line_ngram_max_n\":" + std::to_string(f.line_ngram_max_n) +
           ",\"line_context_metrics\":" + (f.line_context_metrics ? "true" : "false") +
           ",\"feature_dim\":" + std::to_string(f.feature_dim) +
           ",\"hidden_dim1\":" + std::to_string(f.hidden_dim1) +
           ",\"hidden_dim2\":" + std::to_string(f.hidden_dim2) +
           ",\"output_dim\":" + std::to_string(f.output_dim) + "}";
}

inline std::string manifest_json(const BundleSpec& spec) {
    std::string out = "{\"format\":" + json_string(spec.format) +
                      ",\"name\":" + json_string(spec.name) +
                      ",\"engine\":" + json_string(spec.engine);
    if (spec.features) out += ",\"features\":" + json_features(*spec.features);
    if (!spec.thresholds.empty()) out += ",\"thresholds\":" + json_thresholds(spec.thresholds);
    if (spec.structure) {
        const StructureSpec& s = *spec.structure;
        out += ",\"structure\":{\"engine\":" + json_string(s.engine);
        if (s.features) out += ",\"features\":" + json_features(*s.features);
        out += ",\"labels\":[";
        for (size_t i = 0; i < s.labels.size(); ++i) {
            if (i > 0) out += ",";
            out += json_string(s.labels[i].name());
        }
        out += "]";
        if (!s.thresholds.empty()) out += ",\"thresholds\":" + json_thresholds(s.thresholds);
        out += "}";
    }
    out += ",\"files\":[";
    for (size_t i = 0; i < spec.files.size(); ++i) {
        out += (i ? ",{\"path\":" : "{\"path\":") + json_string(spec.files[i].path);
        if (spec.files[i].role) out += ",\"role\":" + json_string(*spec.files[i].role);
        out += "}";
    }
    return out + "]}";
}

inline void write_text_file(const std::filesystem::path& path, std::string_view text) {
    write_bytes_file(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// One output of a test scorer: sigmoid(scale * max(0, row[column]) + offset).
struct ScoreRule {
    uint64_t column = 0;
    float scale = 0.0f;
    float offset = 0.0f;

    float probability(float feature) const {
        return 1.0f / (1.0f + std::exp(-(scale * std::max(0.0f, feature) + offset)));
    }
};

// The logit offset that makes a constant rule score `p`.
inline float logit(float p) { return std::log(p / (1.0f - p)); }

// A layer of `d_input` x `d_output` zeros with a zero bias.
inline DenseLayerWeights zero_layer(uint64_t d_input, uint64_t d_output) {
    return {d_input, d_output, std::vector<float>(d_input * d_output, 0.0f),
            std::vector<float>(d_output, 0.0f)};
}

// The first layer: hidden unit j copies feature column rules[j].column.
inline DenseLayerWeights column_selector(uint64_t input_dim, const std::vector<ScoreRule>& rules) {
    DenseLayerWeights layer = zero_layer(input_dim, rules.size());
    for (size_t j = 0; j < rules.size(); ++j) {
        if (rules[j].column >= input_dim) throw std::invalid_argument("rule column beyond the row");
        layer.weight[rules[j].column * rules.size() + j] = 1.0f;
    }
    return layer;
}

// The last layer: output j is scale_j * hidden_j + offset_j.
inline DenseLayerWeights rule_outputs(const std::vector<ScoreRule>& rules) {
    DenseLayerWeights layer = zero_layer(rules.size(), rules.size());
    for (size_t j = 0; j < rules.size(); ++j) {
        layer.weight[j * rules.size() + j] = rules[j].scale;
        (*layer.bias)[j] = rules[j].offset;
    }
    return layer;
}

inline void write_sentence_rule_file(const std::filesystem::path& path, uint64_t input_dim,
                                     const ScoreRule& rule) {
    write_sentence_scorer_file(path, column_selector(input_dim, {rule}), rule_outputs({rule}));
}

inline void write_structure_rule_file(const std::filesystem::path& path, uint64_t input_dim,
                                      const std::vector<ScoreRule>& rules) {
    DenseLayerWeights identity = zero_layer(rules.size(), rules.size());
    for (size_t j = 0; j < rules.size(); ++j) identity.weight[j * rules.size() + j] = 1.0f;
    write_structure_scorer_file(path, column_selector(input_dim, rules), identity,
                                rule_outputs(rules));
}

// The path of the first entry with `role`, as the loader finds it; nothing
// when there is none or when it leads out of the bundle (tests of unsafe
// paths must not write there).
inline std::optional<std::filesystem::path> payload_path(const BundleSpec& spec,
                                                          std::string_view role) {
    for (const ModelBundleFile& file : spec.files) {
        if (file.role != role) continue;
        const std::filesystem::path path(file.path);
        if (path.is_absolute() || path.has_root_directory()) return std::nullopt;
        for (const auto& component : path) {
            if (component == "..") return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

// Writes the manifest of `spec` and the weight files under the paths of the
// first "sentence_boundary" and "semantic_structure" entries (extension made
// "mpk"; none for a path leading out of the bundle), sized for the kernels that
// the settings of `spec` build. Structure rules are written only when `spec`
// has a structure section, one per label.
inline void write_bundle(const std::filesystem::path& dir, const BundleSpec& spec,
                         const ScoreRule& sentence, const std::vector<ScoreRule>& structure = {}) {
    write_text_file(dir / kManifestFileName, manifest_json(spec));
    if (const auto path = payload_path(spec, kSentencePayloadRole)) {
        const uint64_t width =
            burn_sentence_kernel(spec.features.value_or(BurnSentenceFeatureConfig{})).schema().width;
        write_sentence_rule_file(with_mpk_extension(dir / *path), width, sentence);
    }
    const auto structure_path = payload_path(spec, kStructurePayloadRole);
    if (spec.structure && structure_path) {
        if (structure.size() != spec.structure->labels.size()) {
            throw std::invalid_argument("one structure rule per label");
        }
        const uint64_t width =
            burn_structure_kernel(spec.structure->features.value_or(BurnStructureFeatureConfig{}))
                .schema()
                .width;
        write_structure_rule_file(with_mpk_extension(dir / *structure_path), width, structure);
    }
}

// Writes a bundle that uses every block: a structure section with all five
// labels, n-gram buckets and line_context_metrics on. Column 15 of a sentence
// row and column 7 of a structure row code the byte at the row's position
// (letters 1 to 26, other bytes 0 or below), so its rules make sentences end
// at non-letters and give each label its own lines.
inline void write_every_block_bundle(const std::filesystem::path& dir) {
    BundleSpec spec;
    StructureSpec structure;
    structure.labels = {Label{Label::Paragraph}, Label{Label::Metadata}, Label{Label::Section},
                        Label{Label::ListItem}, Label{Label::Dialogue}};
    BurnStructureFeatureConfig features;
    features.line_ngram_buckets = 16;
    features.line_context_metrics = true;
    structure.features = features;
    spec.structure = structure;
    spec.files.push_back({"structure.mpk", std::string(kStructurePayloadRole)});
    const ScoreRule sentence{.column = 15, .scale = -1.0f, .offset = 0.5f};
    std::vector<ScoreRule> lines;
    for (float offset : {-2.5f, -8.5f, -14.5f, 0.5f, -20.5f}) {
        lines.push_back(ScoreRule{.column = 7, .scale = offset > 0 ? -1.0f : 1.0f, .offset = offset});
    }
    write_bundle(dir, spec, sentence, lines);
}

// The segmenter of write_every_block_bundle, loaded from a temporary
// directory that is gone when this returns.
inline BurnSentenceSegmenter load_every_block_bundle(uint64_t min_span_bytes) {
    TempDir dir;
    write_every_block_bundle(dir.path());
    auto loaded = load_model_bundle(dir.path(), min_span_bytes, true);
    if (!loaded) throw std::runtime_error(loaded.error().message);
    return std::move(*loaded);
}

}  // namespace quillbramble::test_support
