/*
 * Reads model bundle manifests from JSON bytes and checks the values taken, the defaults filled in
 * for absent records and fields, the positional array forms, and the exact text of each failure.
 * Small builders splice members into a valid minimal manifest, so each case differs from it in one
 * place. Failure messages end with a line and byte column position. Most tests strip that suffix
 * through position_suffix_at and compare the rest; one test compares it in full, and the last
 * checks that truncated and randomly edited input never fails without a positioned message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <string_view>

#include "segmentation/manifest.hpp"
#include "support/position_suffix.hpp"

namespace quillbramble {
namespace {

// Views the string's bytes as the uint8_t span that from_json takes, without copying them.
std::expected<ModelBundleManifest, ManifestParseError> parse(std::string_view json) {
    return ModelBundleManifest::from_json(
        std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
}

// The failure text without its " at line {} column {}" suffix, or "<ok>".
std::string failure_text(std::string_view json) {
    const auto result = parse(json);
    if (result) return "<ok>";
    const std::string& message = result.error().message;
    // position_suffix_at gives the index where the suffix begins. A message without one is kept
    // whole but marked, so a comparison with an expected text fails and the mutation test can
    // search for the marker.
    if (const auto at = test_support::position_suffix_at(message)) return message.substr(0, *at);
    return "<no position suffix> " + message;
}

// A manifest with the sentence part given and further members spliced in, so
// each case shows only what it is about.
std::string manifest_with(std::string_view members) {
    // Holds every required top-level member and one file with a role, but no features, thresholds
    // or structure, so those take their absent-record values.
    std::string json =
        R"({"format":"f","name":"n","engine":"e","files":[{"path":"m.bin","role":"r"}]})";
    if (!members.empty()) {
        // Drops the closing brace so the members go in after a comma: manifest_with(R"("x":1)")
        // yields the same object ending in ,"x":1}. An empty argument leaves the text as it is,
        // since splicing it in would leave a trailing comma.
        json.pop_back();
        json += ",";
        json += members;
        json += "}";
    }
    return json;
}

// Adds a structure record holding engine s and the single label paragraph, both required there,
// and splices further structure members after them. The brace appended here closes the structure
// object, and manifest_with closes the manifest.
std::string structure_with(std::string_view structure_members) {
    return manifest_with(std::string(R"("structure":{"engine":"s","labels":["paragraph"])") +
                         (structure_members.empty() ? "" : ",") + std::string(structure_members) +
                         "}");
}

// Every sentence feature key, with the values 1 to 5 in the order the array form uses, so a value
// read into the wrong field shows.
constexpr std::string_view kSentenceSettings =
    R"("features":{"encoded_left":1,"encoded_right":2,"count_radius":3,"feature_dim":4,"hidden_dim":5})";
// Only the structure feature keys that a present record requires; the three line_ngram keys and
// line_context_metrics are left out so they take their defaults.
constexpr std::string_view kStructureRequired =
    R"("features":{"encoded_left":1,"encoded_right":2,"count_radius":3,"feature_dim":4,"hidden_dim1":5,"hidden_dim2":6,"output_dim":7})";

// With no features record, the sentence settings read {15, 15, 64, 0, 256}. With no thresholds or
// structure, those come out empty and absent, and the single file keeps its role.
TEST(ManifestTest, MinimalManifestTakesTheAbsentRecordValues) {
    const auto manifest = parse(manifest_with(""));
    ASSERT_TRUE(manifest) << manifest.error().message;
    EXPECT_EQ(manifest->format, "f");
    EXPECT_EQ(manifest->name, "n");
    EXPECT_EQ(manifest->engine, "e");
    EXPECT_EQ(manifest->features, (BurnSentenceFeatureConfig{15, 15, 64, 0, 256}));
    EXPECT_TRUE(manifest->thresholds.empty());
    EXPECT_FALSE(manifest->structure.has_value());
    ASSERT_EQ(manifest->files.size(), 1u);
    EXPECT_EQ(manifest->files[0], (ModelBundleFile{"m.bin", "r"}));
}

// Labels come in both the string form and the one-key object form, and a repeated label is kept in
// its place. The manifest's thresholds and the structure record's thresholds go into separate
// maps, with integers such as -2 and 1 read as floats.
TEST(ManifestTest, FullManifestReadsEveryField) {
    const auto manifest = parse(manifest_with(
        std::string(kSentenceSettings) +
        R"(,"thresholds":{"sentence.end":0.25,"x":-2},"structure":{"engine":"s",)"
        R"("features":{"encoded_left":1,"encoded_right":2,"count_radius":3,"line_ngram_buckets":8,)"
        R"("line_ngram_min_n":2,"line_ngram_max_n":4,"line_context_metrics":true,"feature_dim":9,)"
        R"("hidden_dim1":10,"hidden_dim2":11,"output_dim":2},)"
        R"("labels":["dialogue",{"section":null},"dialogue"],"thresholds":{"dialogue":1}})"));
    ASSERT_TRUE(manifest) << manifest.error().message;
    EXPECT_EQ(manifest->features, (BurnSentenceFeatureConfig{1, 2, 3, 4, 5}));
    EXPECT_EQ(manifest->thresholds.at("sentence.end"), 0.25f);
    EXPECT_EQ(manifest->thresholds.at("x"), -2.0f);
    ASSERT_TRUE(manifest->structure.has_value());
    const StructureBundleManifest& s = *manifest->structure;
    EXPECT_EQ(s.engine, "s");
    EXPECT_EQ(s.features, (BurnStructureFeatureConfig{1, 2, 3, 8, 2, 4, true, 9, 10, 11, 2}));
    EXPECT_EQ(s.labels,
              (std::vector<Label>{{Label::Dialogue}, {Label::Section}, {Label::Dialogue}}));
    EXPECT_EQ(s.thresholds.at("dialogue"), 1.0f);
}

// A present structure record without features takes {7, 7, 32, 0, 3, 5, false, 0, 96, 48, 0}. A
// features record with only its required keys keeps the optional ones at 0, 3, 5 and false. A null
// structure reads the same as leaving it out.
TEST(ManifestTest, StructureDefaults) {
    const auto absent = parse(structure_with(""));
    ASSERT_TRUE(absent) << absent.error().message;
    EXPECT_EQ(absent->structure->features,
              (BurnStructureFeatureConfig{7, 7, 32, 0, 3, 5, false, 0, 96, 48, 0}));
    EXPECT_TRUE(absent->structure->thresholds.empty());

    const auto required_only = parse(structure_with(kStructureRequired));
    ASSERT_TRUE(required_only) << required_only.error().message;
    EXPECT_EQ(required_only->structure->features,
              (BurnStructureFeatureConfig{1, 2, 3, 0, 3, 5, false, 4, 5, 6, 7}));

    const auto null_structure = parse(manifest_with(R"("structure":null)"));
    ASSERT_TRUE(null_structure) << null_structure.error().message;
    EXPECT_FALSE(null_structure->structure.has_value());
}

// The array form lists members by position: format, name, engine, features, thresholds, structure
// and files at the top, and engine, features, labels and thresholds in structure. Trailing members
// with defaults may be left off, so the three-element structure array gets empty thresholds. A
// file array of one element, or with null second, gives no role.
TEST(ManifestTest, ArrayFormsReadAsTheObjectForms) {
    const auto from_arrays = parse(
        R"(["f","n","e",[1,2,3,4,5],{"a":1},["s",[1,2,3,0,3,5,false,4,5,6,7],["list_item"]],)"
        R"([["p.bin"],["q.bin",null],["r.bin","role"]]])");
    ASSERT_TRUE(from_arrays) << from_arrays.error().message;
    EXPECT_EQ(from_arrays->features, (BurnSentenceFeatureConfig{1, 2, 3, 4, 5}));
    EXPECT_EQ(from_arrays->structure->labels, (std::vector<Label>{{Label::ListItem}}));
    EXPECT_TRUE(from_arrays->structure->thresholds.empty());
    ASSERT_EQ(from_arrays->files.size(), 3u);
    EXPECT_EQ(from_arrays->files[0], (ModelBundleFile{"p.bin", std::nullopt}));
    EXPECT_EQ(from_arrays->files[1], (ModelBundleFile{"q.bin", std::nullopt}));
    EXPECT_EQ(from_arrays->files[2], (ModelBundleFile{"r.bin", "role"}));
}

// Keys are matched case-sensitively, so Format and FILES are unknown and skipped whatever their
// type and depth. An unknown key may repeat without a duplicate failure. String escapes are
// decoded, turning the engine into eA followed by a newline, and an empty files list is accepted.
TEST(ManifestTest, KeysAreMatchedExactlyAndUnknownOnesSkipped) {
    const auto manifest = parse(
        R"({"Format":1,"format":"f","name":"n","x":{"deep":[[[{"a":[null,true,-1.5e3,"\u00e9"]}]]]},)"
        R"("x":[],"engine":"e\u0041\n","files":[],"FILES":null})");
    ASSERT_TRUE(manifest) << manifest.error().message;
    EXPECT_EQ(manifest->engine, "eA\n");
    EXPECT_TRUE(manifest->files.empty());
}

// Thresholds form a map, so a repeated key is no failure and its last value stays. Numbers past
// the float range become infinities, and integers at the 64-bit limits are read and rounded to the
// nearest float.
TEST(ManifestTest, ThresholdValues) {
    const auto manifest = parse(manifest_with(
        R"("thresholds":{"int":1,"neg":-3,"zero":0,"exp":2.5e-1,"big":1e39,"nbig":-1e39,)"
        R"("twice":1,"twice":0.75,"i64min":-9223372036854775808,"u64max":18446744073709551615})"));
    ASSERT_TRUE(manifest) << manifest.error().message;
    const ThresholdMap& t = manifest->thresholds;
    EXPECT_EQ(t.at("int"), 1.0f);
    EXPECT_EQ(t.at("neg"), -3.0f);
    EXPECT_EQ(t.at("zero"), 0.0f);
    EXPECT_EQ(t.at("exp"), 0.25f);
    EXPECT_EQ(t.at("big"), INFINITY);
    EXPECT_EQ(t.at("nbig"), -INFINITY);
    EXPECT_EQ(t.at("twice"), 0.75f);
    EXPECT_EQ(t.at("i64min"), -9223372036854775808.0f);
    EXPECT_EQ(t.at("u64max"), 18446744073709551615.0f);
}

// Every variant name reads in string form, and the object form allows white space around its key.
TEST(ManifestTest, LabelsInBothForms) {
    const auto labels = parse(manifest_with(
        R"("structure":{"engine":"s","labels":["paragraph","metadata","section","list_item",)"
        R"("dialogue","sentence",{"metadata":null},{ "dialogue" : null }]})"));
    ASSERT_TRUE(labels) << labels.error().message;
    std::vector<Label::Code> codes;
    for (const Label l : labels->structure->labels) codes.push_back(l.code);
    EXPECT_EQ(codes, (std::vector<Label::Code>{Label::Paragraph, Label::Metadata, Label::Section,
                                               Label::ListItem, Label::Dialogue, Label::Sentence,
                                               Label::Metadata, Label::Dialogue}));
}

// A JSON text and the failure message expected for it; whether the message carries its position
// suffix depends on the test.
struct FailureCase {
    std::string json;
    std::string text;
};

// Each message is compared without its position suffix, so these cases fix the wording and which
// failure is reported when several apply.
TEST(ManifestTest, FailureTexts) {
    // Wraps one label's JSON in a structure labels array, so a single label form can be tested on
    // its own.
    auto with_label = [](std::string_view label) {
        return manifest_with(R"("structure":{"engine":"s","labels":[)" + std::string(label) + "]}");
    };
    // Puts the value last in a sentence features record that has all the other keys, so only the
    // reading of hidden_dim can fail.
    auto with_hidden_dim = [](std::string_view value) {
        return manifest_with(
            R"("features":{"encoded_left":1,"encoded_right":2,"count_radius":3,"feature_dim":4,"hidden_dim":)" +
            std::string(value) + "}");
    };
    // Inserts line_context_metrics just before the final brace of the required structure features,
    // so only that boolean can fail.
    auto with_context_metrics = [](std::string_view value) {
        std::string features(kStructureRequired);
        features.insert(features.size() - 1, R"(,"line_context_metrics":)" + std::string(value));
        return structure_with(features);
    };
    // The accepted label names in variant order; every unknown-variant message ends with this
    // text.
    const std::string kVariants =
        "expected one of `paragraph`, `metadata`, `section`, `list_item`, `dialogue`, `sentence`";
    // In the array forms, the reported length is the position of the first absent required member,
    // counting the defaulted members before it as present. For example, ["f","n","e"] has three
    // elements; features, thresholds and structure have defaults, and files at position 6 is
    // missing, so the message says 6. Unsigned fields refuse numbers written with a fraction or
    // exponent, and also -0. Integers outside the signed and unsigned 64-bit ranges are reported
    // as floating point. A label object needs exactly one known key with a null value.
    const std::vector<FailureCase> cases = {
        // Required keys, looked for in declared order at the closing brace.
        {R"({})", "missing field `format`"},
        {R"({"name":"n","engine":"e","files":[]})", "missing field `format`"},
        {R"({"Format":"f","name":"n","engine":"e","files":[]})", "missing field `format`"},
        {R"({"format":"f","name":"n","engine":"e"})", "missing field `files`"},
        {manifest_with(R"("features":{"hidden_dim":5})"), "missing field `encoded_left`"},
        {manifest_with(
             R"("features":{"encoded_left":1,"encoded_right":2,"count_radius":3,"hidden_dim":5})"),
         "missing field `feature_dim`"},
        {manifest_with(R"("structure":{})"), "missing field `engine`"},
        {manifest_with(R"("structure":{"engine":"s"})"), "missing field `labels`"},
        {structure_with(R"("features":{"encoded_left":1,"encoded_right":2,"count_radius":3})"),
         "missing field `feature_dim`"},
        {R"({"format":"f","name":"n","engine":"e","files":[{"role":"r"}]})", "missing field `path`"},
        // A value failure inside an object wins over a key missing from it.
        {R"({"format":1})", "invalid type: integer `1`, expected a string"},
        // Duplicates are refused before their value is read, whatever the
        // first value was.
        {R"({"format":"f","format":"f"})", "duplicate field `format`"},
        {R"({"format":null,"format":"f"})", "invalid type: null, expected a string"},
        {manifest_with(R"("structure":null,"structure":null)"), "duplicate field `structure`"},
        {structure_with(R"("labels":{)"), "duplicate field `labels`"},
        {R"({"format":"f","name":"n","engine":"e","files":[{"path":"p","role":null,"role":"r"}]})",
         "duplicate field `role`"},
        // Array forms and their lengths.
        {R"(["f","n","e"])", "invalid length 6, expected struct ModelBundleManifest with 7 elements"},
        {R"([])", "invalid length 0, expected struct ModelBundleManifest with 7 elements"},
        {R"(["f","n","e",[1,2,3,4,5],{},null,[],1])", "trailing characters"},
        {R"(["f","n","e",[1,2,3,4,5],{},null,[],])", "trailing comma"},
        {R"({"format":"f","name":"n","engine":"e","files":[[]]})",
         "invalid length 0, expected struct ModelBundleFile with 2 elements"},
        {manifest_with(R"("features":[1,2,3,4])"),
         "invalid length 4, expected struct BurnSentenceFeatureConfig with 5 elements"},
        {manifest_with(R"("structure":["s"])"),
         "invalid length 2, expected struct StructureBundleManifest with 4 elements"},
        {structure_with(R"("features":[1,2,3])"),
         "invalid length 7, expected struct BurnStructureFeatureConfig with 11 elements"},
        // Records of the wrong kind.
        {R"("manifest")", "invalid type: string \"manifest\", expected struct ModelBundleManifest"},
        {R"(null)", "invalid type: null, expected struct ModelBundleManifest"},
        {manifest_with(R"("features":null)"),
         "invalid type: null, expected struct BurnSentenceFeatureConfig"},
        {structure_with(R"("features":true)"),
         "invalid type: boolean `true`, expected struct BurnStructureFeatureConfig"},
        {manifest_with(R"("structure":5)"),
         "invalid type: integer `5`, expected struct StructureBundleManifest"},
        {R"({"format":"f","name":"n","engine":"e","files":["p"]})",
         "invalid type: string \"p\", expected struct ModelBundleFile"},
        {R"({"format":"f","name":"n","engine":"e","files":{}})",
         "invalid type: map, expected a sequence"},
        {manifest_with(R"("thresholds":[])"), "invalid type: sequence, expected a map"},
        {manifest_with(R"("thresholds":{"sentence.end":"0.5"})"),
         "invalid type: string \"0.5\", expected f32"},
        {manifest_with(R"("thresholds":{"sentence.end":null})"), "invalid type: null, expected f32"},
        // Unsigned fields.
        {with_hidden_dim("256.0"), "invalid type: floating point `256.0`, expected usize"},
        {with_hidden_dim("2.56e2"), "invalid type: floating point `256.0`, expected usize"},
        {with_hidden_dim("-1"), "invalid value: integer `-1`, expected usize"},
        {with_hidden_dim("-9223372036854775808"),
         "invalid value: integer `-9223372036854775808`, expected usize"},
        {with_hidden_dim("-9223372036854775809"),
         "invalid type: floating point `-9223372036854776000.0`, expected usize"},
        {with_hidden_dim("18446744073709551616"),
         "invalid type: floating point `18446744073709552000.0`, expected usize"},
        {with_hidden_dim("-0"), "invalid type: floating point `-0.0`, expected usize"},
        {with_hidden_dim("\"256\""), "invalid type: string \"256\", expected usize"},
        {with_hidden_dim("\"a\\tb\\u0301\""), "invalid type: string \"a\\tb\\u{301}\", expected usize"},
        {with_hidden_dim("[256]"), "invalid type: sequence, expected usize"},
        {with_hidden_dim("1e400"), "number out of range"},
        // Booleans.
        {with_context_metrics("null"), "invalid type: null, expected a boolean"},
        {with_context_metrics("1"), "invalid type: integer `1`, expected a boolean"},
        {with_context_metrics("\"true\""), "invalid type: string \"true\", expected a boolean"},
        // Labels.
        {with_label(R"("Paragraph")"), "unknown variant `Paragraph`, " + kVariants},
        {with_label(R"({"paragraph":0})"), "invalid type: integer `0`, expected unit"},
        {with_label(R"({"paragraph":null,"section":null})"), "expected value"},
        {with_label(R"({})"), "expected value"},
        {with_label(R"({1:null})"), "invalid type: integer `1`, expected variant identifier"},
        {with_label(R"({["paragraph"]:null})"),
         "invalid type: sequence, expected variant identifier"},
        {with_label(R"({"x":null})"), "unknown variant `x`, " + kVariants},
        {with_label(R"(null)"), "expected value"},
        {with_label(R"(3)"), "expected value"},
        {with_label(R"(["paragraph"])"), "expected value"},
        {manifest_with(R"("structure":{"engine":"s","labels":"paragraph"})"),
         "invalid type: string \"paragraph\", expected a sequence"},
        // The whole text and the reader's own syntax failures.
        {"", "EOF while parsing a value"},
        {" \t\r\n", "EOF while parsing a value"},
        {"\xEF\xBB\xBF" + manifest_with(""), "expected value"},
        {manifest_with("") + " x", "trailing characters"},
        {manifest_with("") + "{}", "trailing characters"},
        {R"({"format")", "EOF while parsing an object"},
        {R"({"format" "f"})", "expected `:`"},
        {R"({"format":"f" "name":"n"})", "expected `,` or `}`"},
        {R"({"format":"f",})", "trailing comma"},
        {R"({"format":"f",)", "EOF while parsing a value"},
        {R"({format:"f"})", "key must be a string"},
        {R"({"format":"f)", "EOF while parsing a string"},
        {R"({"format":"\q"})", "invalid escape"},
        {R"({"format":"\u12G4"})", "invalid escape"},
        {R"({"format":"\ud800"})", "unexpected end of hex escape"},
        {R"({"format":"\udc00"})", "lone leading surrogate in hex escape"},
        {"{\"format\":\"a\nb\"}", "control character (\\u0000-\\u001F) found while parsing a string"},
        {"{\"format\":\"\xC3\x28\"}", "invalid unicode code point"},
        {manifest_with(R"("x":[1 2])"), "expected `,` or `]`"},
        {manifest_with(R"("x":[1,])"), "trailing comma"},
        {manifest_with(R"("x":[)"), "expected value"},
        {manifest_with(R"("x":{"a":1,})"), "trailing comma"},
        {manifest_with(R"("x":nul)"), "expected ident"},
        {manifest_with(R"("x":01)"), "invalid number"},
        {manifest_with(R"("x":1.)"), "invalid number"},
        {manifest_with(R"("x":-)"), "invalid number"},
        {manifest_with(R"("x":1e+)"), "invalid number"},
        {manifest_with(R"("x":.5)"), "expected value"},
        {manifest_with(R"("x":"\ud800\u0041")"), "lone leading surrogate in hex escape"},
        {R"({"format":"f","name":"n","engine":"e","files":[)", "EOF while parsing a list"},
        {R"({"format":"f","name":"n","engine":"e","files":[{"path":"p"},)",
         "EOF while parsing a value"},
        {R"({"format":"f","name":"n","engine":"e","files":[{"path":"p"})",
         "EOF while parsing a list"},
    };
    // The JSON itself is traced, since these rows carry no names.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(failure_text(c.json), c.text);
    }
}

// Inputs at the edge of each rule that must still read: a skipped string with a surrogate pair,
// NUL and every short escape; empty nested containers; zero and the largest 64-bit value in
// unsigned fields; an empty label list; and white space around the whole text.
TEST(ManifestTest, EdgeValuesThatRead) {
    const std::vector<std::string> cases = {
        manifest_with(R"("x":1e400)"),  // skipped numbers are only checked for their spelling
        manifest_with(R"("x":"\ud83d\ude00\u0000\"\\\/\b\f\n\r\t")"),
        manifest_with(R"("x":[{"a":[{},[]]},[[],{"b":{}}]])"),
        manifest_with(R"("features":{"encoded_left":0,"encoded_right":18446744073709551615,)"
                      R"("count_radius":0,"feature_dim":0,"hidden_dim":0})"),
        manifest_with(R"("structure":{"engine":"s","labels":[]})"),
        " \n\t" + manifest_with("") + "\r\n ",
    };
    for (const std::string& json : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(failure_text(json), "<ok>");
    }
}

TEST(ManifestTest, DeepNestingInASkippedValue) {
    // Two hundred thousand levels of nesting inside a skipped value are skipped without failure.
    const size_t depth = 200000;
    const std::string json =
        manifest_with(R"("x":)" + std::string(depth, '[') + std::string(depth, ']'));
    EXPECT_EQ(failure_text(json), "<ok>");
    // Unclosed braces fail at the second one, because an object key must be a string rather than
    // another object.
    const std::string unclosed = manifest_with(R"("x":)" + std::string(depth, '{'));
    EXPECT_EQ(failure_text(unclosed), "key must be a string");
}

// Lines count from 1 and columns count bytes, so é adds 2. The column is 0 when nothing of the
// line has been read. Otherwise it names the byte where the failure is found, such as the closing
// bracket at column 13 of the thirteen-byte array form, or the closing quote of the repeated key
// at column 8.
TEST(ManifestTest, PositionsNameLineAndByteColumn) {
    const std::vector<FailureCase> cases = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\n\n  ", "EOF while parsing a value at line 3 column 2"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{}  x", "missing field `format` at line 1 column 2"},
        {"{\n  \"format\": 1\n}", "invalid type: integer `1`, expected a string at line 2 column 13"},
        {"{\"\xC3\xA9\": 1, \"format\" 2}", "expected `:` at line 1 column 20"},
        {"{\"format\":\"f\",\n\"format\":\"f\"}", "duplicate field `format` at line 2 column 8"},
        {"[\"f\",\"n\",\"e\"]",
         "invalid length 6, expected struct ModelBundleManifest with 7 elements at line 1 column 13"},
        {"{\"x\":[1,\n]}", "trailing comma at line 2 column 1"},
        {manifest_with("") + "\n  x", "trailing characters at line 2 column 3"},
    };
    // Here the position suffix is part of the compared text.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.json);
        const auto result = parse(c.json);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, c.text);
    }
}

// Every prefix of a full manifest, and random edits of it, either read or fail
// with a positioned message; none may crash or hang.
TEST(ManifestTest, PrefixesAndMutationsFailCleanly) {
    // A manifest that uses most forms at once: sentence features by name, structure features as an
    // array, both label forms, thresholds in both places, and an unknown member holding escapes
    // and an exponent.
    const std::string full = manifest_with(
        std::string(kSentenceSettings) +
        R"(,"thresholds":{"sentence.end":0.25},"structure":{"engine":"s",)"
        R"("features":[1,2,3,8,2,4,true,9,10,11,2],"labels":["dialogue",{"section":null}],)"
        R"("thresholds":{"dialogue":-1e-3}},"extra":[{"\u00e9\n":null},-0.5e+2,"\ud83d\ude00"])");
    // Every strict prefix must fail, since the closing brace is the last byte, and each failure
    // must carry a position suffix.
    ASSERT_EQ(failure_text(full), "<ok>");
    for (size_t n = 0; n < full.size(); ++n) {
        const std::string prefix = full.substr(0, n);
        SCOPED_TRACE(prefix);
        const std::string text = failure_text(prefix);
        EXPECT_NE(text, "<ok>");
        EXPECT_EQ(text.find("<no position suffix>"), std::string::npos);
    }
    // A fixed seed makes the edits repeat from run to run, so a failing input can be reproduced.
    std::mt19937 rng(20261214);
    // Edit characters are JSON punctuation, digits, letters of the literals, white space, the two
    // bytes of é, and 0xFF, which never appears in valid UTF-8.
    const std::string alphabet = "{}[]\\\",:-+.eE0123456789 \n\tnultrfasx\xC3\xA9\xFF";
    for (int round = 0; round < 4000; ++round) {
        std::string mutated = full;
        // Makes one to four edits, each a replacement, insertion or deletion at a random byte;
        // editing stops if the text becomes empty.
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && !mutated.empty(); ++e) {
            const size_t at = rng() % mutated.size();
            const char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
                case 0: mutated[at] = c; break;
                case 1: mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(at), c); break;
                default: mutated.erase(at, 1); break;
            }
        }
        SCOPED_TRACE(mutated);
        // An edited text may still read, so the only check is that any failure carries a suffix.
        EXPECT_EQ(failure_text(mutated).find("<no position suffix>"), std::string::npos);
    }
}

}  // namespace
}  // namespace quillbramble
