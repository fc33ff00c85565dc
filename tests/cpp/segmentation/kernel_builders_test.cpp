#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "segmentation/kernel_builders.hpp"

namespace quillbramble {
namespace {

std::vector<FeatureBlock> blocks_of(const CompositeFeatureKernel& kernel) {
    return kernel.schema().blocks;
}

TEST(KernelBuildersTest, SentenceKernelLayout) {
    const CompositeFeatureKernel defaults = burn_sentence_kernel(BurnSentenceFeatureConfig{});
    EXPECT_EQ(defaults.schema().width, 97u);
    EXPECT_EQ(blocks_of(defaults), (std::vector<FeatureBlock>{
                                       {"encoded_byte_window", 0, 31},
                                       {"ascii_classes", 31, 6},
                                       {"boundary_shape", 37, 22},
                                       {"directional_byte_class_counts", 59, 16},
                                       {"directional_unicode_group_counts", 75, 12},
                                       {"line_structure_counts", 87, 10},
                                   }));
    // Windows of 0 are accepted; the sizes of the scorer change nothing.
    EXPECT_EQ(burn_sentence_kernel({0, 0, 0, 5, 7}).schema().width, 67u);
    EXPECT_EQ(burn_sentence_kernel({3, 4, 1, 0, 0}).schema().width, 74u);
}

TEST(KernelBuildersTest, StructureKernelLayout) {
    const CompositeFeatureKernel defaults = burn_structure_kernel(BurnStructureFeatureConfig{});
    EXPECT_EQ(defaults.schema().width, 95u);
    EXPECT_EQ(blocks_of(defaults), (std::vector<FeatureBlock>{
                                       {"encoded_byte_window", 0, 15},
                                       {"ascii_classes", 15, 6},
                                       {"boundary_shape", 21, 22},
                                       {"directional_byte_class_counts", 43, 16},
                                       {"directional_unicode_group_counts", 59, 12},
                                       {"line_byte_counts", 71, 10},
                                       {"line_shape_metrics", 81, 14},
                                   }));

    BurnStructureFeatureConfig zero_windows{};
    zero_windows.encoded_left = zero_windows.encoded_right = zero_windows.count_radius = 0;
    zero_windows.feature_dim = 3;
    zero_windows.output_dim = 9;
    EXPECT_EQ(burn_structure_kernel(zero_windows).schema().width, 81u);

    // Buckets without n-gram limits that make sense still count: the
    // appender reports them only when it runs.
    BurnStructureFeatureConfig one_bucket{};
    one_bucket.line_ngram_buckets = 1;
    one_bucket.line_ngram_min_n = 0;
    EXPECT_EQ(blocks_of(burn_structure_kernel(one_bucket)).back(),
              (FeatureBlock{"line_byte_ngram_hash", 95, 1}));
    EXPECT_EQ(burn_structure_kernel(one_bucket).schema().width, 96u);

    BurnStructureFeatureConfig context{};
    context.line_context_metrics = true;
    EXPECT_EQ(blocks_of(burn_structure_kernel(context)).back(),
              (FeatureBlock{"line_context_metrics", 95, 22}));

    BurnStructureFeatureConfig both = context;
    both.line_ngram_buckets = 8;
    const auto all = blocks_of(burn_structure_kernel(both));
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[7], (FeatureBlock{"line_byte_ngram_hash", 95, 8}));
    EXPECT_EQ(all[8], (FeatureBlock{"line_context_metrics", 103, 22}));
    EXPECT_EQ(burn_structure_kernel(both).schema().width, 125u);
}

// Windows and bucket counts from a manifest can be as large as 64 bits allow.
// Widths and offsets stop at the largest value instead of wrapping round to a
// small width that a manifest and a weight file could match.
TEST(KernelBuildersTest, WidthsSaturateInsteadOfWrapping) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(burn_sentence_kernel({kMax, 0, 64, 0, 256}).schema().width, kMax);
    EXPECT_EQ(burn_sentence_kernel({kMax - 30, 30, 64, 0, 256}).schema().width, kMax);
    EXPECT_EQ(blocks_of(burn_sentence_kernel({0, kMax, 64, 0, 256})).at(1),
              (FeatureBlock{"ascii_classes", kMax, 6}));

    BurnStructureFeatureConfig buckets{};
    buckets.line_ngram_buckets = kMax - 50;
    buckets.line_context_metrics = true;
    const auto blocks = blocks_of(burn_structure_kernel(buckets));
    EXPECT_EQ(blocks.at(7), (FeatureBlock{"line_byte_ngram_hash", 95, kMax - 50}));
    EXPECT_EQ(blocks.at(8), (FeatureBlock{"line_context_metrics", kMax, 22}));
    EXPECT_EQ(burn_structure_kernel(buckets).schema().width, kMax);
}

TEST(KernelBuildersTest, KernelsExtractRows) {
    const std::string text = "# Title\n\n- item, \"quoted\": <b>\nÉtude 42.";
    const TextBytes bytes = TextBytes::from_utf8(text);
    const std::vector<BytePos> positions = {{0}, {9}, {31}, {static_cast<uint32_t>(text.size() - 1)}};
    BurnStructureFeatureConfig structure{};
    structure.line_ngram_buckets = 4;
    structure.line_context_metrics = true;
    for (const CompositeFeatureKernel& kernel :
         {burn_sentence_kernel({}), burn_structure_kernel(structure)}) {
        const uint64_t width = kernel.schema().width;
        std::vector<float> storage(positions.size() * width, 0.0f);
        MatrixViewMut out = MatrixViewMut::dense(storage, positions.size(), width);
        std::vector<uint8_t> scratch;
        const auto done = kernel.extract_into(bytes, positions, out, scratch);
        EXPECT_TRUE(done) << done.error().message;
    }
}

}  // namespace
}  // namespace quillbramble
