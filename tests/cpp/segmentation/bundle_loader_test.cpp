/*
 * Checks load_model_bundle, which reads manifest.json from a bundle directory, validates it, and
 * loads the sentence scorer and, when the manifest has a structure section, the structure runtime.
 * Bundles are written through test_support with score rules whose outputs on a zero row are known,
 * so the tests can tell that weights were really loaded. Failure cases break one or several parts
 * of a bundle and compare the full message, so cases with more than one problem pin down the order
 * of the loader's checks. Messages include the bundle path and the OS error text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "segmentation/bundle_loader.hpp"
#include "support/test_bundle.hpp"

namespace quillbramble {
namespace {

using test_support::BundleSpec;
using test_support::ScoreRule;
using test_support::structure_of;
using test_support::TempDir;
using test_support::write_bundle;
using test_support::write_text_file;

// Every bundle written here uses this rule, and the expected sentence score is computed from it
// through probability(0.0f).
const ScoreRule kSentenceRule{.column = 0, .scale = 0.0f, .offset = -1.0f};

// Rule j differs from the others only in its offset j, so each structure output column is checked
// against a rule of its own.
std::vector<ScoreRule> constant_rules(size_t n) {
    std::vector<ScoreRule> rules(n);
    for (size_t j = 0; j < n; ++j) rules[j].offset = static_cast<float>(j);
    return rules;
}

// Scores one zero row; the constant rules make the probabilities known.
std::vector<float> scores_of_zero_row(const BurnSentenceSegmenter& s) {
    const uint64_t width = s.sentence_features.feature_dim;
    std::vector<float> row(width, 0.0f);
    // out starts at -1, so a predict_into that writes nothing fails the comparison.
    std::vector<float> out(1, -1.0f);
    const MatrixView view{row, 1, width, width, 0};
    EXPECT_TRUE(s.sentence_model.predict_into(view, out));
    return out;
}

TEST(BundleLoaderTest, LoadsASentenceOnlyBundle) {
    TempDir dir;
    write_bundle(dir.path(), BundleSpec{}, kSentenceRule);
    const auto loaded = load_model_bundle(dir.path(), 7, false);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_FALSE(loaded->structure.has_value());
    EXPECT_EQ(loaded->min_span_bytes, 7u);
    EXPECT_FALSE(loaded->include_sentences);
    // 97 is the sentence kernel's width for windows of 15 and 15, that is 31 window columns plus
    // 66 fixed ones, so the manifest passes the width check.
    EXPECT_EQ(loaded->sentence_features, (BurnSentenceFeatureConfig{15, 15, 64, 97, 256}));
    EXPECT_EQ(loaded->sentence_threshold, 0.5f);
    EXPECT_FLOAT_EQ(scores_of_zero_row(*loaded)[0], kSentenceRule.probability(0.0f));
}

TEST(BundleLoaderTest, SentenceThresholdComesFromItsKeyAlone) {
    // The key is matched exactly and case-sensitively: an unrelated key leaves the 0.5 default,
    // zero and negative values are kept as given, and Sentence.end is ignored.
    const std::vector<std::pair<std::vector<std::pair<std::string, float>>, float>> cases = {
        {{{"other", 0.9f}}, 0.5f},
        {{{"sentence.end", 0.0f}}, 0.0f},
        {{{"sentence.end", -2.5f}, {"Sentence.end", 0.9f}}, -2.5f},
    };
    for (const auto& [thresholds, expected] : cases) {
        TempDir dir;
        BundleSpec spec;
        spec.thresholds = thresholds;
        write_bundle(dir.path(), spec, kSentenceRule);
        const auto loaded = load_model_bundle(dir.path(), 1, true);
        ASSERT_TRUE(loaded) << loaded.error().message;
        EXPECT_EQ(loaded->sentence_threshold, expected);
    }
}

TEST(BundleLoaderTest, LoadsTheStructureRuntime) {
    TempDir dir;
    BundleSpec spec;
    // Windows of 0 and 0 give a sentence width of 1 + 66 = 67, which feature_dim must equal.
    spec.features = BurnSentenceFeatureConfig{0, 0, 8, 67, 4};
    spec.structure = structure_of({{Label::Dialogue}, {Label::Paragraph}, {Label::Dialogue}});
    // The fields run encoded_left, encoded_right, count_radius, line_ngram_buckets, min and max n,
    // line_context_metrics, feature_dim, two hidden sizes and output_dim; feature_dim and
    // output_dim are left at 0, and the runtime reports the values it derives.
    spec.structure->features = BurnStructureFeatureConfig{1, 2, 3, 5, 1, 2, true, 0, 9, 9, 0};
    // Thresholds are kept as listed, including a key that names no label and a value above 1.
    spec.structure->thresholds = {{"dialogue", 0.25f}, {"unused", 2.0f}};
    spec.files.push_back({"structure.mpk", std::string(kStructurePayloadRole)});
    // There are three constant rules, one per label, so the structure weight file has three
    // outputs.
    write_bundle(dir.path(), spec, kSentenceRule, constant_rules(3));

    const auto loaded = load_model_bundle(dir.path(), 1, true);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->sentence_features, (BurnSentenceFeatureConfig{0, 0, 8, 67, 4}));
    ASSERT_TRUE(loaded->structure.has_value());
    const BurnStructureRuntime& runtime = *loaded->structure;
    // Labels keep their order and their duplicate, and n_labels counts the duplicate too.
    EXPECT_EQ(runtime.labels,
              (std::vector<Label>{{Label::Dialogue}, {Label::Paragraph}, {Label::Dialogue}}));
    // Widths: 1 + 2 + 81, 5 buckets, 22 context columns; output_dim the labels.
    EXPECT_EQ(runtime.features, (BurnStructureFeatureConfig{1, 2, 3, 5, 1, 2, true, 111, 9, 9, 3}));
    EXPECT_EQ(runtime.thresholds, (ThresholdMap{{"dialogue", 0.25f}, {"unused", 2.0f}}));
    EXPECT_EQ(runtime.model.n_labels(), 3u);

    // This is a zero row of the derived width 111; each output must equal its own rule's
    // probability, in label order.
    std::vector<float> row(111, 0.0f);
    std::vector<float> out(3, -1.0f);
    ASSERT_TRUE(runtime.model.predict_flat_into(MatrixView{row, 1, 111, 111, 0}, out));
    for (size_t j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(out[j], constant_rules(3)[j].probability(0.0f));
}

// One failing bundle: the BundleSpec to write, what to change on disk after it, and
// the message with "{dir}" standing for the bundle directory.
struct LoadFailure {
    std::string what;
    // edit_spec runs before write_bundle and edit_files after it, so edits on disk can remove or
    // replace what write_bundle wrote.
    std::function<void(BundleSpec&)> edit_spec;
    std::function<void(const std::filesystem::path&)> edit_files;
    std::string message;
};

// Replaces every "{dir}" in an expected message with the temporary directory's path, searching
// again from the start after each replacement.
std::string replace_dir(std::string text, const std::string& dir) {
    const std::string marker = "{dir}";
    for (size_t at; (at = text.find(marker)) != std::string::npos;) text.replace(at, marker.size(), dir);
    return text;
}

// Each case is one failing bundle; where a case breaks several things at once, the message it
// expects shows which check the loader makes first.
TEST(BundleLoaderTest, FailuresInLoadingOrder) {
    namespace fs = std::filesystem;
    // Adds a one-label structure section and its listed payload entry, which the structure cases
    // then break one part at a time.
    auto with_structure = [](BundleSpec& spec) {
        spec.structure = structure_of({{Label::Paragraph}});
        spec.files.push_back({"structure.mpk", std::string(kStructurePayloadRole)});
    };
    auto nothing = [](const fs::path&) {};
    const std::vector<LoadFailure> cases = {
        {"no manifest", [](BundleSpec&) {},
         [](const fs::path& d) { fs::remove(d / "manifest.json"); },
         "failed to read model manifest `{dir}/manifest.json`: No such file or directory (os error 2)"},
        {"manifest is a directory", [](BundleSpec&) {},
         [](const fs::path& d) {
             // A directory in place of the manifest fails at the read with the OS's is-a-directory
             // error, before any JSON parsing.
             fs::remove(d / "manifest.json");
             fs::create_directory(d / "manifest.json");
         },
         "failed to read model manifest `{dir}/manifest.json`: Is a directory (os error 21)"},
        {"empty manifest", [](BundleSpec&) {},
         [](const fs::path& d) { write_text_file(d / "manifest.json", ""); },
         "model artifact JSON error: EOF while parsing a value at line 1 column 0"},
        {"format before name and engine",
         [](BundleSpec& s) {
             // Format, name and engine are all wrong here, but only the format is reported; the
             // next case shows that name is likewise checked before engine.
             s.format = "v2";
             s.name = "other";
             s.engine = "other";
         },
         nothing, "unsupported model format `v2`"},
        {"name before engine",
         [](BundleSpec& s) {
             s.name = "Quillbramble-default";
             s.engine = "other";
         },
         nothing, "unsupported model name `Quillbramble-default`"},
        {"engine", [](BundleSpec& s) { s.engine = "burn_shallow_mlp_sentence_v2"; }, nothing,
         "unsupported model engine `burn_shallow_mlp_sentence_v2`"},
        {"hidden size", [](BundleSpec& s) { s.features = BurnSentenceFeatureConfig{15, 15, 64, 0, 0}; },
         nothing, "model manifest requires positive features.hidden_dim"},
        {"no files", [](BundleSpec& s) { s.files.clear(); }, nothing,
         "model manifest requires at least one payload file"},
        {"feature_dim", [](BundleSpec& s) { s.features = BurnSentenceFeatureConfig{15, 15, 64, 98, 256}; },
         nothing, "model feature_dim 98 does not match runtime feature_dim 97"},
        // Without saturation the window width wraps round to 66 columns.
        {"window too wide for any row", [](BundleSpec&) {},
         [](const fs::path& d) {
             // This manifest is written over the one write_bundle made. UINT64_MAX + 0 + 1 window
             // columns plus the 66 fixed ones is where the 66 would come from, but the runtime
             // width saturates, so the stated 66 is rejected.
             BundleSpec wide;
             wide.features = BurnSentenceFeatureConfig{UINT64_MAX, 0, 64, 66, 256};
             write_text_file(d / "manifest.json", test_support::manifest_json(wide));
         },
         "model feature_dim 66 does not match runtime feature_dim 18446744073709551615"},
        {"no sentence role",
         [](BundleSpec& s) {
             // Neither role is an exact match: one entry has no role and the other differs in
             // case, so neither counts as the sentence payload.
             s.files = {{"sentence.mpk", std::nullopt}, {"sentence.mpk", "Sentence_boundary"}};
         },
         nothing, "model manifest does not include a `sentence_boundary` payload"},
        {"absolute payload", [](BundleSpec& s) { s.files[0].path = "/abs/model.mpk"; }, nothing,
         "unsafe model payload path `/abs/model.mpk`"},
        {"parent payload", [](BundleSpec& s) { s.files[0].path = "../model.mpk"; }, nothing,
         "unsafe model payload path `../model.mpk`"},
        {"inner parent payload", [](BundleSpec& s) { s.files[0].path = "sub/../model.mpk"; }, nothing,
         "unsafe model payload path `sub/../model.mpk`"},
        {"payload with NUL", [](BundleSpec& s) { s.files[0].path = std::string("sentence.mpk\0x", 14); },
         nothing, std::string("unsafe model payload path `sentence.mpk\0x`", 42)},
        {"missing payload", [](BundleSpec&) {},
         [](const fs::path& d) { fs::remove(d / "sentence.mpk"); },
         "model payload is missing: {dir}/sentence.mpk"},
        {"payload is a directory", [](BundleSpec&) {},
         [](const fs::path& d) {
             // A directory where the payload file should be is reported as missing, exactly like
             // no file at all.
             fs::remove(d / "sentence.mpk");
             fs::create_directory(d / "sentence.mpk");
         },
         "model payload is missing: {dir}/sentence.mpk"},
        {"first of two entries missing",
         [](BundleSpec& s) {
             // The first entry with the sentence role is the one used: after the rename only the
             // second entry's file exists, yet the loader names gone.mpk and does not fall back.
             s.files = {{"gone.mpk", std::string(kSentencePayloadRole)}, s.files[0]};
         },
         [](const fs::path& d) { fs::rename(d / "gone.mpk", d / "sentence.mpk"); },
         "model payload is missing: {dir}/gone.mpk"},
        {"listed .bin without itself",
         [](BundleSpec& s) { s.files[0].path = "model.bin"; }, nothing,
         "model payload is missing: {dir}/model.bin"},
        {"missing sentence payload before a wrong structure engine",
         [&](BundleSpec& s) {
             // The sentence payload is checked before anything about the structure section, so the
             // missing sentence.mpk is reported rather than the wrong structure engine.
             with_structure(s);
             s.structure->engine = "other";
         },
         [](const fs::path& d) { fs::remove(d / "sentence.mpk"); },
         "model payload is missing: {dir}/sentence.mpk"},
        {"structure engine",
         [&](BundleSpec& s) {
             with_structure(s);
             s.structure->engine = "burn_multilabel_mlp_structure_v2";
         },
         nothing, "unsupported structure model engine `burn_multilabel_mlp_structure_v2`"},
        {"structure hidden sizes",
         [&](BundleSpec& s) {
             with_structure(s);
             // Only the second hidden size is 0; a positive first one is not enough.
             s.structure->features = BurnStructureFeatureConfig{7, 7, 32, 0, 3, 5, false, 0, 96, 0, 0};
         },
         nothing, "structure manifest requires positive hidden dimensions"},
        {"no labels",
         [&](BundleSpec& s) {
             with_structure(s);
             // The labels are cleared after with_structure, so write_bundle also writes zero
             // structure rules.
             s.structure->labels.clear();
         },
         nothing, "structure manifest requires at least one label"},
        {"sentence label",
         [&](BundleSpec& s) {
             with_structure(s);
             // A Sentence label appended after a valid Paragraph label still fails the whole
             // manifest.
             s.structure->labels.push_back(Label{Label::Sentence});
         },
         nothing, "structure manifest must not include the sentence label"},
        {"structure feature_dim",
         [&](BundleSpec& s) {
             with_structure(s);
             // These settings give 15 window columns plus 80 fixed ones, 95 in all, so a stated 96
             // is rejected.
             s.structure->features = BurnStructureFeatureConfig{7, 7, 32, 0, 3, 5, false, 96, 96, 48, 0};
         },
         nothing, "structure feature_dim 96 does not match runtime feature_dim 95"},
        {"structure output_dim",
         [&](BundleSpec& s) {
             with_structure(s);
             // With feature_dim 95 now matching, the next check compares output_dim 2 with the
             // single label.
             s.structure->features = BurnStructureFeatureConfig{7, 7, 32, 0, 3, 5, false, 95, 96, 48, 2};
         },
         nothing, "structure output_dim 2 does not match labels length 1"},
        {"no structure payload",
         [&](BundleSpec& s) {
             with_structure(s);
             // Removes the structure entry that with_structure appended, leaving only the sentence
             // entry.
             s.files.pop_back();
         },
         nothing, "model manifest does not include a `semantic_structure` payload"},
        {"unsafe structure payload",
         [&](BundleSpec& s) {
             with_structure(s);
             // The structure payload path is refused for a .. component just as the sentence
             // payload is.
             s.files.back().path = "a/../../structure.mpk";
         },
         nothing, "unsafe model payload path `a/../../structure.mpk`"},
    };
    for (const LoadFailure& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        BundleSpec spec;
        c.edit_spec(spec);
        // The weight files get one constant rule per structure label, or none when there is no
        // structure section.
        write_bundle(dir.path(), spec, kSentenceRule, constant_rules(spec.structure ? spec.structure->labels.size() : 0));
        c.edit_files(dir.path());
        const auto loaded = load_model_bundle(dir.path(), 1, true);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().message, replace_dir(c.message, dir.path().string()));
    }
}

// Failures in loading weights, after every manifest check has passed, come back with the "burn
// model artifact error: " prefix in front of the scorer's own message.
TEST(BundleLoaderTest, ScorerFailuresCarryTheirPrefix) {
    namespace fs = std::filesystem;
    {
        SCOPED_TRACE("listed file exists, its .mpk does not");
        TempDir dir;
        BundleSpec spec;
        spec.files[0].path = "model.bin";
        write_bundle(dir.path(), spec, kSentenceRule);
        // The listed model.bin now exists and passes the loader's check, but the .mpk file the
        // scorer reads is gone.
        fs::rename(dir.path() / "model.mpk", dir.path() / "model.bin");
        const auto loaded = load_model_bundle(dir.path(), 1, true);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_TRUE(loaded.error().message.starts_with(
            "burn model artifact error: burn model recorder error: FileNotFound("))
            << loaded.error().message;
    }
    {
        SCOPED_TRACE("sentence weights for the width a huge window would wrap round to");
        TempDir dir;
        BundleSpec spec;
        // feature_dim 0 lets this manifest through, so the failure comes from loading a weight
        // file of 66 input columns for the saturated width.
        spec.features = BurnSentenceFeatureConfig{UINT64_MAX, 0, 64, 0, 256};
        write_text_file(dir.path() / "manifest.json", test_support::manifest_json(spec));
        test_support::write_sentence_rule_file(dir.path() / "sentence.mpk", 66, kSentenceRule);
        const auto loaded = load_model_bundle(dir.path(), 1, true);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_TRUE(loaded.error().message.starts_with("burn model artifact error: "))
            << loaded.error().message;
    }
    {
        SCOPED_TRACE("structure weights for another width");
        TempDir dir;
        BundleSpec spec;
        spec.structure = structure_of({{Label::Paragraph}});
        spec.files.push_back({"structure.mpk", std::string(kStructurePayloadRole)});
        write_bundle(dir.path(), spec, kSentenceRule, constant_rules(1));
        // Overwrites the structure weights with 94 input columns, one short of the runtime's 95.
        test_support::write_structure_rule_file(dir.path() / "structure.mpk", 94, constant_rules(1));
        const auto loaded = load_model_bundle(dir.path(), 1, true);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_TRUE(loaded.error().message.starts_with("burn model artifact error: "))
            << loaded.error().message;
    }
}

// A .. inside a longer name, a ./ segment and a doubled slash are all accepted, unlike a ..
// component or an absolute path.
TEST(BundleLoaderTest, PayloadPathsThatAreAccepted) {
    namespace fs = std::filesystem;
    const std::vector<std::string> paths = {"model.bin", "..b", "b..", "sub/./model.mpk", "sub//model"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        TempDir dir;
        fs::create_directory(dir.path() / "sub");
        BundleSpec spec;
        // Two entries share the sentence role; the first one is the listed path under test.
        spec.files = {{path, std::string(kSentencePayloadRole)},
                      {"other.mpk", std::string(kSentencePayloadRole)}};
        // The listed file must exist; the scorer reads the one named .mpk,
        // which is the listed one itself for sub/./model.mpk.
        write_text_file(dir.path() / path, "not a weight file");
        // write_bundle runs after the placeholder is written, so where the listed path is the .mpk
        // file itself, the weights replace the text.
        write_bundle(dir.path(), spec, kSentenceRule);
        const auto loaded = load_model_bundle(dir.path(), 1, true);
        EXPECT_TRUE(loaded) << loaded.error().message;
    }
}

TEST(BundleLoaderTest, DirectoryJoinAndUndecodablePaths) {
    TempDir dir;
    write_bundle(dir.path(), BundleSpec{}, kSentenceRule);
    // A trailing slash on the directory still finds manifest.json.
    const auto with_slash = load_model_bundle(dir.path().string() + "/", 1, true);
    EXPECT_TRUE(with_slash) << with_slash.error().message;

    // A NUL would end the path early at the system call, naming the bundle itself.
    const std::string with_nul = dir.path().string() + std::string("\0/x", 3);
    // The message shows the whole string, NUL included, with EINVAL (os error 22) rather than a
    // read of the real manifest.
    const auto nul = load_model_bundle(with_nul, 1, true);
    ASSERT_FALSE(nul.has_value());
    EXPECT_EQ(nul.error().message, "failed to read model manifest `" + with_nul +
                                       "/manifest.json`: Invalid argument (os error 22)");
    ModelBundleManifest manifest;
    manifest.files = {{"sentence.mpk", std::string(kSentencePayloadRole)}};
    // The directory argument here ends in /sentence.mpk and a NUL, so a path cut at the NUL would
    // name the real payload; it is reported missing instead.
    const auto payload = find_sentence_model_file(
        dir.path().string() + std::string("/sentence.mpk\0", 14), manifest);
    ASSERT_FALSE(payload.has_value());
    EXPECT_TRUE(payload.error().message.starts_with("model payload is missing: "))
        << payload.error().message;

    // This is a real directory with a 0xFF byte in its name and no manifest inside; the message
    // shows that byte as U+FFFD, whose UTF-8 is EF BF BD.
    const std::filesystem::path odd = dir.path() / "bad\xFFname";
    std::filesystem::create_directory(odd);
    const auto missing = load_model_bundle(odd, 1, true);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message,
              "failed to read model manifest `" + dir.path().string() +
                  "/bad\xEF\xBF\xBDname/manifest.json`: No such file or directory (os error 2)");
}

// Each conversion puts its own prefix in front of the inner message and leaves that message
// unchanged.
TEST(ModelArtifactErrorTest, Conversions) {
    EXPECT_EQ(ModelArtifactError::from_json_error(
                  ManifestParseError("missing field `files` at line 1 column 2"))
                  .message,
              "model artifact JSON error: missing field `files` at line 1 column 2");
    EXPECT_EQ(ModelArtifactError::from_model_io_error(
                  BurnModelIoError("burn shallow MLP load requires positive input_dim and hidden_dim"))
                  .message,
              "burn model artifact error: burn shallow MLP load requires positive input_dim and "
              "hidden_dim");
}

}  // namespace
}  // namespace quillbramble
