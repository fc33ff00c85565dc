/*
 * Turns a bundle directory into a BurnSentenceSegmenter: it reads and parses the manifest,
 * validates it, checks the declared dimensions against the widths the feature kernels report,
 * resolves payload paths inside the directory and loads the scorers. Every step returns
 * std::expected, and each failure is passed up as it is or wrapped as a ModelArtifactError, so the
 * first problem stops the load. find_model_file serves both the sentence payload and the optional
 * structure payload, and it refuses payload paths that are absolute, rooted, contain ".." or
 * contain a NUL.
 */
#include "segmentation/bundle_loader.hpp"

#include <array>
#include <system_error>
#include <vector>

#include "backend/buffered_reader.hpp"
#include "backend/quoted_form.hpp"
#include "core/text.hpp"
#include "segmentation/kernel_builders.hpp"

namespace quillbramble {
namespace {

// A path as text for messages: bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path) {
    return utf8_lossy(byte_view(path.native()));
}

// The whole content of a file, or the errno of the failing call.
std::expected<std::vector<uint8_t>, int> read_whole_file(const std::filesystem::path& path) {
    // Open failures carry a bare errno and read failures carry it in os_code, so both reach the
    // caller as the same int.
    auto source = FileSource::open(path);
    if (!source) return std::unexpected(source.error());
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 65536> chunk;
    while (true) {
        const auto n = source->read_some(chunk);
        if (!n) return std::unexpected(n.error().os_code);
        // A zero-byte read marks the end of the file; an empty manifest yields an empty vector
        // here and then fails at parsing.
        if (*n == 0) return bytes;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
    }
}

// Absolute paths, ".." components and NUL bytes (which would end the path
// early at the system call, so that another file than the one checked is
// read) could all name a file outside the bundle.
bool is_unsafe_payload_path(const std::string& text) {
    if (text.find('\0') != std::string::npos) return true;
    const std::filesystem::path path(text);
    // has_root_directory also catches a rooted path with no drive, which std::filesystem does not
    // count as absolute on Windows.
    if (path.is_absolute() || path.has_root_directory()) return true;
    for (const auto& component : path) {
        // Only a whole ".." component is refused; names such as "..x" or "a..b" pass.
        if (component == "..") return true;
    }
    return false;
}

std::unexpected<ModelArtifactError> failure(std::string message) {
    return std::unexpected(ModelArtifactError(std::move(message)));
}

std::expected<BurnStructureRuntime, ModelArtifactError> load_structure(
    const std::filesystem::path& model_dir, const ModelBundleManifest& manifest,
    const StructureBundleManifest& structure) {
    if (auto valid = validate_structure_manifest(structure); !valid) {
        return std::unexpected(valid.error());
    }
    const uint64_t width = burn_structure_kernel(structure.features).schema().width;
    const BurnStructureFeatureConfig& features = structure.features;
    // A declared size of 0 means unset and is filled from the kernel's width below; any other
    // value must equal it, so feature_dim 32 against a width of 40 fails.
    if (features.feature_dim != 0 && features.feature_dim != width) {
        return failure("structure feature_dim " + std::to_string(features.feature_dim) +
                       " does not match runtime feature_dim " + std::to_string(width));
    }
    const uint64_t label_count = structure.labels.size();
    if (features.output_dim != 0 && features.output_dim != label_count) {
        return failure("structure output_dim " + std::to_string(features.output_dim) +
                       " does not match labels length " + std::to_string(label_count));
    }
    const auto path = find_model_file(model_dir, manifest, kStructurePayloadRole);
    if (!path) return std::unexpected(path.error());
    auto model = BurnMultiLabelMlpModel::load_named_mpk(width, features.hidden_dim1,
                                                        features.hidden_dim2, label_count, *path);
    if (!model) return std::unexpected(ModelArtifactError::from_model_io_error(model.error()));
    // The stored config always carries the checked sizes, so a manifest that left them at 0 ends
    // up with width and label_count.
    BurnStructureFeatureConfig runtime_features = features;
    runtime_features.feature_dim = width;
    runtime_features.output_dim = label_count;
    return BurnStructureRuntime{std::move(*model), structure.labels, runtime_features,
                                structure.thresholds};
}

}  // namespace

Status<ModelArtifactError> validate_sentence_manifest(const ModelBundleManifest& manifest) {
    // The checks run in this order and return at the first mismatch; hidden_dim 0 is refused,
    // while feature_dim 0 is left for load_model_bundle to fill.
    if (manifest.format != kBundleFormat) {
        return failure("unsupported model format `" + manifest.format + "`");
    }
    if (manifest.name != kBundleName) {
        return failure("unsupported model name `" + manifest.name + "`");
    }
    if (manifest.engine != kSentenceEngine) {
        return failure("unsupported model engine `" + manifest.engine + "`");
    }
    if (manifest.features.hidden_dim == 0) {
        return failure("model manifest requires positive features.hidden_dim");
    }
    if (manifest.files.empty()) return failure("model manifest requires at least one payload file");
    return {};
}

Status<ModelArtifactError> validate_structure_manifest(const StructureBundleManifest& structure) {
    if (structure.engine != kStructureEngine) {
        return failure("unsupported structure model engine `" + structure.engine + "`");
    }
    if (structure.features.hidden_dim1 == 0 || structure.features.hidden_dim2 == 0) {
        return failure("structure manifest requires positive hidden dimensions");
    }
    if (structure.labels.empty()) return failure("structure manifest requires at least one label");
    // Any label with the Sentence code is refused, wherever it sits in the list.
    for (const Label label : structure.labels) {
        if (label.code == Label::Sentence) {
            return failure("structure manifest must not include the sentence label");
        }
    }
    return {};
}

std::expected<std::filesystem::path, ModelArtifactError> find_model_file(
    const std::filesystem::path& model_dir, const ModelBundleManifest& manifest,
    std::string_view role) {
    const ModelBundleFile* entry = nullptr;
    for (const ModelBundleFile& file : manifest.files) {
        // An entry whose role is absent never matches any role.
        if (file.role && *file.role == role) {
            entry = &file;
            break;
        }
    }
    if (entry == nullptr) {
        return failure("model manifest does not include a `" + std::string(role) + "` payload");
    }
    // The manifest's path text is checked before it is joined to model_dir, so the check sees
    // exactly what the manifest wrote.
    if (is_unsafe_payload_path(entry->path)) {
        return failure("unsafe model payload path `" + entry->path + "`");
    }
    std::filesystem::path joined = model_dir / entry->path;
    std::error_code error;
    // A NUL would end the path early at the system call: nothing there can be inspected.
    if (joined.native().find('\0') != std::string::npos ||
        !std::filesystem::is_regular_file(joined, error)) {
        return failure("model payload is missing: " + path_text(joined));
    }
    return joined;
}

std::expected<std::filesystem::path, ModelArtifactError> find_sentence_model_file(
    const std::filesystem::path& model_dir, const ModelBundleManifest& manifest) {
    return find_model_file(model_dir, manifest, kSentencePayloadRole);
}

std::expected<BurnSentenceSegmenter, ModelArtifactError> load_model_bundle(
    const std::filesystem::path& model_dir, uint64_t min_span_bytes, bool include_sentences) {
    const std::filesystem::path manifest_path = model_dir / kManifestFileName;
    std::expected<ModelBundleManifest, ManifestParseError> parsed;
    {
        const auto bytes = read_whole_file(manifest_path);
        if (!bytes) {
            return failure("failed to read model manifest `" + path_text(manifest_path) +
                           "`: " + os_error_text(bytes.error()));
        }
        parsed = ModelBundleManifest::from_json(*bytes);
    }
    if (!parsed) return std::unexpected(ModelArtifactError::from_json_error(parsed.error()));
    const ModelBundleManifest& manifest = *parsed;

    if (auto valid = validate_sentence_manifest(manifest); !valid) {
        return std::unexpected(valid.error());
    }
    // The width is learned by building the kernel from the manifest's feature settings, not taken
    // from feature_dim.
    const uint64_t width = burn_sentence_kernel(manifest.features).schema().width;
    if (manifest.features.feature_dim != 0 && manifest.features.feature_dim != width) {
        return failure("model feature_dim " + std::to_string(manifest.features.feature_dim) +
                       " does not match runtime feature_dim " + std::to_string(width));
    }
    const auto sentence_path = find_sentence_model_file(model_dir, manifest);
    if (!sentence_path) return std::unexpected(sentence_path.error());
    auto sentence_model =
        BurnShallowMlpModel::load_named_mpk(width, manifest.features.hidden_dim, *sentence_path);
    if (!sentence_model) {
        return std::unexpected(ModelArtifactError::from_model_io_error(sentence_model.error()));
    }
    const auto threshold = manifest.thresholds.find(std::string(kSentenceThresholdKey));
    // A manifest with no "sentence.end" threshold uses 0.5.
    const float sentence_threshold = threshold == manifest.thresholds.end() ? 0.5f : threshold->second;

    std::optional<BurnStructureRuntime> structure;
    // The structure section is optional; without it, structure stays empty, and with it, any
    // structure failure ends the load even though the sentence model has already loaded.
    if (manifest.structure) {
        auto runtime = load_structure(model_dir, manifest, *manifest.structure);
        if (!runtime) return std::unexpected(runtime.error());
        structure = std::move(*runtime);
    }
    BurnSentenceFeatureConfig sentence_features = manifest.features;
    // As with the structure config, feature_dim is replaced by the measured width, so a manifest
    // value of 0 never reaches the segmenter.
    sentence_features.feature_dim = width;
    return BurnSentenceSegmenter{std::move(*sentence_model), std::move(structure), min_span_bytes,
                                 include_sentences, sentence_features, sentence_threshold};
}

}  // namespace quillbramble
