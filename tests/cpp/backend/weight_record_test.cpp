/*
 * Tests how weight record files are located and loaded. It covers with_mpk_extension path
 * rewriting, then load_weight_record for ShallowMlpRecord and MultiLabelMlpRecord against msgpack
 * files that the support writers build in a per-test temporary directory. The fixture writes raw
 * bytes, builds dense layers with predictable values, and asserts the error kind and the exact
 * message text for open failures, metadata mismatches, decode failures and unusable tensors.
 * Because whole strings are compared, any change to the loader's message wording must be mirrored
 * in these expectations.
 */
#include "backend/weight_record.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backend/quoted_form.hpp"
#include "support/temp_dir.hpp"
#include "support/weight_file_writer.hpp"

namespace quillbramble {
namespace {

namespace fs = std::filesystem;
using test_support::DenseLayerWeights;
using test_support::MetadataTexts;
using test_support::MsgpackWriter;
using Kind = RecordLoadError::Kind;

// Rules shown by the cases: the last extension is replaced and a missing one is appended. A
// leading-dot name like ".weights" counts as having no extension, and trailing "/" or "/." is
// dropped before appending. Paths with no file name (".", "/.", "", "dir/..", "/") come back
// unchanged.
TEST(WithMpkExtensionTest, ReplacesTheLastExtension) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"dir/sentence.bin", "dir/sentence.mpk"},
        {"sentence", "sentence.mpk"},
        {"model.large.json", "model.large.mpk"},
        {"sentence.mpk", "sentence.mpk"},
        {".weights", ".weights.mpk"},
        {"name.", "name.mpk"},
        {"a.b/c", "a.b/c.mpk"},
        {"dir/.hidden.bin", "dir/.hidden.mpk"},
        {"dir/sentence/", "dir/sentence.mpk"},
        {"dir/sentence/./", "dir/sentence.mpk"},
        {".", "."},
        {"/.", "/."},
        {"", ""},
        {"dir/..", "dir/.."},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // native() is compared so the test checks the exact string produced, not a normalized
        // path.
        EXPECT_EQ(with_mpk_extension(c.path).native(), c.expected);
    }
}

class WeightRecordLoadTest : public ::testing::Test {
protected:
    // Every file lands in the fixture's temp directory, and the full path is returned for passing
    // straight to the loader.
    fs::path write(const std::string& name, std::span<const uint8_t> bytes) {
        test_support::write_bytes_file(dir_ / name, bytes);
        return dir_ / name;
    }

    // Weights are i + 0.5 over all d_in*d_out elements in order, and the bias is all -1. So
    // layer(3, 2, true) gives 0.5 through 5.5 with bias {-1, -1}, exactly the values checked
    // below.
    static DenseLayerWeights layer(uint64_t d_in, uint64_t d_out, bool bias) {
        DenseLayerWeights l{d_in, d_out, {}, std::nullopt};
        for (uint64_t i = 0; i < d_in * d_out; ++i) l.weight.push_back(static_cast<float>(i) + 0.5f);
        if (bias) l.bias = std::vector<float>(d_out, -1.0f);
        return l;
    }

    // A sentence file whose item lacks "output", with the given metadata.
    std::vector<uint8_t> item_without_output(const MetadataTexts& metadata) {
        MsgpackWriter w;
        uint64_t serial = 1;
        // The outer map declares three entries: metadata, item and the "_b" nil written last. Item
        // holds only "input", so decoding reports the missing field `output`.
        w.map(3).str("metadata");
        test_support::write_metadata(w, metadata);
        w.str("item").map(1).str("input");
        test_support::write_dense_layer(w, layer(2, 2, true), serial);
        w.str("_b").nil();
        return w.take();
    }

    // A sentence scorer's file up to the value of its "output" layer.
    static MsgpackWriter up_to_output() {
        // The writer is returned just after the "output" key. The caller must write that layer's
        // value and then "_b" to complete the three-entry outer map.
        MsgpackWriter w;
        w.map(3).str("metadata");
        test_support::write_metadata(w);
        w.str("item").map(2).str("input");
        uint64_t serial = 1;
        test_support::write_dense_layer(w, layer(1, 1, false), serial);
        w.str("output");
        return w;
    }

    // Loading `bytes` as a sentence scorer's file fails with Unknown and `text`.
    void expect_unknown(std::span<const uint8_t> bytes, const std::string& text) {
        // Every call overwrites the same w.mpk, so looped cases reuse one file.
        auto loaded = load_weight_record<ShallowMlpRecord>(write("w.mpk", bytes));
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, Kind::Unknown);
        EXPECT_EQ(loaded.error().message, text);
    }

    test_support::TempDir temp_;
    // dir_ is initialized from temp_, which works only because temp_ is declared, and therefore
    // constructed, first.
    const fs::path dir_ = temp_.path();
};

// Copies the tensor's elements into a vector so EXPECT_EQ can compare them with plain float lists.
std::vector<float> values_of(const FloatTensor& t) { return {t.values().begin(), t.values().end()}; }

TEST_F(WeightRecordLoadTest, LoadsBothScorersFromTheMpkBesideThePath) {
    test_support::write_sentence_scorer_file(dir_ / "sentence.mpk", layer(3, 2, true), layer(2, 1, false));
    // The file was written as sentence.mpk, but the call passes sentence.bin; the loader reads the
    // .mpk beside the given path.
    auto sentence = load_weight_record<ShallowMlpRecord>(dir_ / "sentence.bin");
    ASSERT_TRUE(sentence) << sentence.error().display();
    EXPECT_EQ(sentence->input.weight.shape, (std::vector<uint64_t>{3, 2}));
    EXPECT_EQ(values_of(sentence->input.weight), (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f}));
    ASSERT_TRUE(sentence->input.bias);
    EXPECT_EQ(sentence->input.bias->shape, std::vector<uint64_t>{2});
    EXPECT_EQ(values_of(*sentence->input.bias), (std::vector<float>{-1.0f, -1.0f}));
    EXPECT_FALSE(sentence->output.bias);

    DenseLayerWeights wide = layer(2, 3, true);
    // The F64 layer still compares equal to the float values, so F64 elements are narrowed to
    // float on load.
    wide.dtype = "F64";
    test_support::write_structure_scorer_file(dir_ / "structure.mpk", layer(4, 2, true), wide, layer(3, 5, true));
    // A path with no extension gets .mpk appended.
    auto structure = load_weight_record<MultiLabelMlpRecord>(dir_ / "structure");
    ASSERT_TRUE(structure) << structure.error().display();
    EXPECT_EQ(structure->hidden2.weight.shape, (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(values_of(structure->hidden2.weight), wide.weight);
    EXPECT_EQ(structure->output.weight.shape, (std::vector<uint64_t>{3, 5}));

    // A structure scorer's file also serves the sentence scorer.
    EXPECT_TRUE(load_weight_record<ShallowMlpRecord>(dir_ / "structure.mpk"));
}

TEST_F(WeightRecordLoadTest, TrailingBytesAndForeignMetadataLoadSilently) {
    MetadataTexts f16;
    f16.float_type = "f16";
    // The metadata's float type is f16 rather than the expected f32, yet the load succeeds.
    // Metadata differences surface only in failure messages.
    auto bytes = test_support::sentence_scorer_weight_file(layer(1, 1, true), layer(1, 1, true), f16);
    // Bytes after the complete document are never read, so they do not affect the result.
    bytes.insert(bytes.end(), {0xc1, 0xc1, 0x00});
    EXPECT_TRUE(load_weight_record<ShallowMlpRecord>(write("s.mpk", bytes)));
}

TEST_F(WeightRecordLoadTest, OpenFailures) {
    // Only sentence.bin exists, and the loader looks for sentence.mpk, so the load fails with
    // FileNotFound.
    write("sentence.bin", std::vector<uint8_t>{0x80});
    auto missing = load_weight_record<ShallowMlpRecord>(dir_ / "sentence.bin");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, Kind::FileNotFound);
    EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
    // display() renders the kind followed by the message in quotes.
    EXPECT_EQ(missing.error().display(), R"x(FileNotFound("No such file or directory (os error 2)"))x");

    // Opening through a regular file as if it were a directory.
    auto not_dir = load_weight_record<ShallowMlpRecord>(dir_ / "sentence.bin" / "x");
    ASSERT_FALSE(not_dir);
    // Only a missing file maps to FileNotFound; ENOTDIR becomes Unknown with the OS text.
    EXPECT_EQ(not_dir.error().kind, Kind::Unknown);
    EXPECT_EQ(not_dir.error().message, "Not a directory (os error 20)");

    // A NUL would end the path early at the system call, naming sentence.bin.
    auto nul = load_weight_record<ShallowMlpRecord>(dir_ / std::string("sentence.bin\0/x", 15));
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().kind, Kind::Unknown);
    EXPECT_EQ(nul.error().message, "Invalid argument (os error 22)");

    // A directory opens, but cannot be read.
    fs::create_directory(dir_ / "d.mpk");
    // "d" resolves to the directory d.mpk. Opening succeeds, and the first read fails with EISDIR,
    // prefixed "IO error while reading marker".
    auto directory = load_weight_record<ShallowMlpRecord>(dir_ / "d");
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error().message, "IO error while reading marker: Is a directory (os error 21)");

    if (geteuid() != 0) {  // root reads whatever the mode says
        const fs::path locked = write("locked.mpk", std::vector<uint8_t>{0x80});
        // Removing every permission makes the open fail with EACCES, which is reported as Unknown.
        fs::permissions(locked, fs::perms::none);
        auto denied = load_weight_record<ShallowMlpRecord>(locked);
        ASSERT_FALSE(denied);
        EXPECT_EQ(denied.error().kind, Kind::Unknown);
        EXPECT_EQ(denied.error().message, "Permission denied (os error 13)");
    }
}

TEST_F(WeightRecordLoadTest, FailureDiagnostic) {
    MetadataTexts other;
    other.float_type = "f64";
    // The embedded quote shows up escaped as \" inside the Actual text of the diagnostic.
    other.int_type = "i\"64";
    // Settings is absent from every expected diagnostic; only float type, int type, format and
    // format version produce mismatch lines.
    other.settings = "never compared";
    // Each of the four compared fields differs here, so all four mismatch lines appear, in that
    // order, between the header and the Error line.
    MetadataTexts all_differ{"bf16", "i16", "fmt", "v0", "s"};
    std::vector<uint8_t> empty;
    // An array of metadata then nil fails on the nil with "unit value ... ShallowMlpRecordItem"
    // and carries no "Unable to load record." header.
    std::vector<uint8_t> array_envelope = [] {
        MsgpackWriter w;
        w.array(2);
        test_support::write_metadata(w);
        w.nil();
        return w.take();
    }();
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {"metadata equal", item_without_output({}),
         "Unable to load record.\nError: Unknown(\"missing field `output`\")"},
        {"float and int differ", item_without_output(other),
         "Unable to load record.\n"
         "Metadata has a different float type: Actual \"f64\", Expected \"f32\"\n"
         "Metadata has a different int type: Actual \"i\\\"64\", Expected \"i32\"\n"
         "Error: Unknown(\"missing field `output`\")"},
        {"every field differs", item_without_output(all_differ),
         "Unable to load record.\n"
         "Metadata has a different float type: Actual \"bf16\", Expected \"f32\"\n"
         "Metadata has a different int type: Actual \"i16\", Expected \"i32\"\n"
         "Metadata has a different format: Actual \"fmt\", Expected \"quillbramble-named-mpk\"\n"
         "Metadata has a different format version: Actual \"v0\", Expected \"1\"\n"
         "Error: Unknown(\"missing field `output`\")"},
        {"empty file", empty, "IO error while reading marker: failed to fill whole buffer"},
        {"envelope as array", array_envelope,
         "invalid type: unit value, expected struct ShallowMlpRecordItem"},
        {"metadata broken too", {0x81, 0xa8, 'm', 'e', 't', 'a', 'd', 'a', 't', 'a', 0xc0},
         "invalid type: unit value, expected struct WeightFileMetadata"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_unknown(c.bytes, c.text);
    }
}

// from() prefixes "burn model recorder error: " to the display form. The message is quoted, with
// its newline and inner quotes escaped.
TEST_F(WeightRecordLoadTest, BurnModelIoErrorQuotesTheDisplayForm) {
    auto loaded = load_weight_record<ShallowMlpRecord>(write("w.mpk", item_without_output({})));
    ASSERT_FALSE(loaded);
    EXPECT_EQ(BurnModelIoError::from(loaded.error()).message,
              R"x(burn model recorder error: Unknown("Unable to load record.\nError: Unknown(\"missing field `output`\")"))x");
    auto missing = load_weight_record<ShallowMlpRecord>(dir_ / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(BurnModelIoError::from(missing.error()).message,
              R"x(burn model recorder error: FileNotFound("No such file or directory (os error 2)"))x");
}

// Contents that decode but leave no usable layer fail the load with Unknown.
TEST_F(WeightRecordLoadTest, UnusableTensorsFailTheLoad) {
    // The input layer has only a weight; its id, shape and dtype come from the caller. The 8 zero
    // bytes fill two F32 elements, matching each shape used, so only the rank, id or dtype can
    // fail.
    auto file_with_input_weight = [](std::string_view id, std::vector<uint64_t> shape,
                                     std::string_view dtype_name) {
        MsgpackWriter w;
        w.map(3).str("metadata");
        test_support::write_metadata(w);
        w.str("item").map(2).str("input").map(1).str("weight").map(2).str("id").str(id);
        w.str("param").map(3).str("bytes").bin(std::vector<uint8_t>(4 * 2, 0)).str("shape").array(shape.size());
        for (uint64_t d : shape) w.uint(d);
        w.str("dtype");
        // A quantized dtype is written as a one-entry map naming QFloat with its five settings.
        if (dtype_name == "QFloat") {
            w.map(1).str("QFloat").map(5).str("value").str("Q8S").str("param").str("F32");
            w.str("store").str("Native").str("level").str("Tensor").str("mode").str("Symmetric");
        } else {
            w.str(dtype_name);
        }
        w.str("output");
        uint64_t serial = 9;
        test_support::write_dense_layer(w, layer(2, 1, false), serial);
        w.str("_b").nil();
        return w.take();
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {"weight of one dimension", file_with_input_weight("", {2}, "F32"),
         "cannot load the weight of layer `input`: expected 2 dimensions, found shape [2]"},
        {"weight of three dimensions", file_with_input_weight("", {1, 2, 1}, "F32"),
         "cannot load the weight of layer `input`: expected 2 dimensions, found shape [1, 2, 1]"},
        {"id neither form", file_with_input_weight("1", {2, 1}, "F32"),
         "cannot load the weight of layer `input`: invalid parameter id \"1\" (neither unpadded "
         "base32hex of at most 8 bytes nor a UUID)"},
        {"quantized", file_with_input_weight("", {2, 1}, "QFloat"),
         "cannot load the weight of layer `input`: quantized tensors (element type QFloat) are not "
         "supported: their storage layout is not known to this reader"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_unknown(c.bytes, c.text);
    }

    // A bias of two dimensions.
    MsgpackWriter w = up_to_output();
    // The output layer gets a [1, 1] bias; a bias must have exactly one dimension.
    w.map(2).str("weight");
    const uint64_t weight_shape[] = {1, 1}, bias_shape[] = {1, 1};
    const float one[] = {1.0f};
    test_support::write_param(w, 5, weight_shape, one, "F32");
    w.str("bias");
    test_support::write_param(w, 6, bias_shape, one, "F32");
    w.str("_b").nil();
    expect_unknown(w.bytes(),
                   "cannot load the bias of layer `output`: expected 1 dimension, found shape [1, 1]");
}

TEST_F(WeightRecordLoadTest, TensorFailureReachesTheDiagnostic) {
    // Bytes that do not fill the shape are a decoding failure inside the tensor.
    MsgpackWriter w = up_to_output();
    w.map(1).str("weight");
    // A [2, 2] F32 shape needs 16 bytes, but three floats supply 12, so decoding fails inside the
    // tensor.
    const uint64_t shape[] = {2, 2};
    const float three[] = {1.0f, 2.0f, 3.0f};
    test_support::write_param(w, 7, shape, three, "F32");
    w.str("_b").nil();
    auto loaded = load_weight_record<ShallowMlpRecord>(write("w.mpk", w.bytes()));
    ASSERT_FALSE(loaded);
    const std::string& text = loaded.error().message;
    const std::string head =
        "Unable to load record.\nError: Unknown(\"DecodeError(\\\"tensor data does not fill its "
        "shape: 12 bytes of F32 elements for shape [2, 2]\\\")\\n";
    // Only the head and the closing \n") are compared; the text between them is not checked.
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - 4), "\\n\")");
}

}  // namespace
}  // namespace quillbramble
