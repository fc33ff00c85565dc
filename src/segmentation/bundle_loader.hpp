// Loading a model bundle directory into a BurnSentenceSegmenter.
//
// load_model_bundle reads "manifest.json" whole, parses and validates it,
// builds each feature kernel once to learn its row width, finds the weight
// files and loads both scorers, in a fixed order: the whole sentence part
// before anything of the structure section. The first failure ends the load,
// and nothing built before it survives.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "core/error.hpp"
#include "segmentation/manifest.hpp"
#include "segmentation/segmenter.hpp"

namespace quillbramble {

inline constexpr std::string_view kManifestFileName = "manifest.json";
inline constexpr std::string_view kBundleFormat = "quillbramble.model-bundle.v1";
inline constexpr std::string_view kBundleName = "quillbramble-default";
inline constexpr std::string_view kSentenceEngine = "burn_shallow_mlp_sentence_v1";
inline constexpr std::string_view kStructureEngine = "burn_multilabel_mlp_structure_v1";
inline constexpr std::string_view kSentencePayloadRole = "sentence_boundary";
inline constexpr std::string_view kStructurePayloadRole = "semantic_structure";
inline constexpr std::string_view kSentenceThresholdKey = "sentence.end";

// `model_dir` is taken as it comes; a relative path is relative to the
// working directory.
std::expected<BurnSentenceSegmenter, ModelArtifactError> load_model_bundle(
    const std::filesystem::path& model_dir, uint64_t min_span_bytes, bool include_sentences);

// Format, name, engine, hidden size and payload list; the first failure.
Status<ModelArtifactError> validate_sentence_manifest(const ModelBundleManifest& manifest);

// Engine, hidden sizes and labels; the first failure.
Status<ModelArtifactError> validate_structure_manifest(const StructureBundleManifest& structure);

// The joined path of the first payload with `role`, which must be relative,
// free of ".." components and name an existing regular file (links followed).
// Later entries with the same role are never looked at.
std::expected<std::filesystem::path, ModelArtifactError> find_model_file(
    const std::filesystem::path& model_dir, const ModelBundleManifest& manifest,
    std::string_view role);

std::expected<std::filesystem::path, ModelArtifactError> find_sentence_model_file(
    const std::filesystem::path& model_dir, const ModelBundleManifest& manifest);

}  // namespace quillbramble
