/*
 * Checks burn_sentence_kernel and burn_structure_kernel, which build a CompositeFeatureKernel from
 * a feature config. The tests cover the names, offsets and widths of its blocks, the total width,
 * and widths that saturate at the largest uint64_t. For the values, the same appenders are built
 * by hand with the settings each config should hand on and run alone through the harness. Each
 * block of the kernel's output must then equal its appender's rows.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cpp/kernels/features/appender_harness.hpp"
#include "kernels/features/ascii_class.hpp"
#include "kernels/features/boundary_shape.hpp"
#include "kernels/features/directional_byte_class_count.hpp"
#include "kernels/features/directional_unicode_category_group_count.hpp"
#include "kernels/features/encoded_byte_window.hpp"
#include "kernels/features/line_byte_count.hpp"
#include "kernels/features/line_byte_ngram_hash.hpp"
#include "kernels/features/line_context_metrics.hpp"
#include "kernels/features/line_shape_metrics.hpp"
#include "segmentation/kernel_builders.hpp"

namespace quillbramble {
namespace {

// Returns a copy, so the blocks outlive a kernel that is only a temporary in the caller's
// expression.
std::vector<FeatureBlock> blocks_of(const CompositeFeatureKernel& kernel) {
    return kernel.schema().blocks;
}

TEST(KernelBuildersTest, SentenceKernelLayout) {
    // The sentence fields are encoded_left, encoded_right, count_radius, feature_dim and hidden
    // size, as the value test below pairs them with the appenders.
    const CompositeFeatureKernel defaults = burn_sentence_kernel(BurnSentenceFeatureConfig{});
    EXPECT_EQ(defaults.schema().width, 97u);
    // Blocks are packed end to end, each offset being the previous offset plus its width, from 0 +
    // 31 = 31 up to 87 + 10 = 97. The window block has encoded_left + encoded_right + 1 columns,
    // and the other five add up to 66.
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
    // This gives 3 + 4 + 1 = 8 window columns and 8 + 66 = 74 in all.
    EXPECT_EQ(burn_sentence_kernel({3, 4, 1, 0, 0}).schema().width, 74u);
}

TEST(KernelBuildersTest, StructureKernelLayout) {
    const CompositeFeatureKernel defaults = burn_structure_kernel(BurnStructureFeatureConfig{});
    // The structure layout has line_byte_counts where the sentence layout has
    // line_structure_counts, plus 14 shape-metric columns, so its blocks after the window add up
    // to 80.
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
    // Windows of 0 leave a 1-column window, 1 + 80 = 81, whatever feature_dim and output_dim say.
    EXPECT_EQ(burn_structure_kernel(zero_windows).schema().width, 81u);

    // Buckets without n-gram limits that make sense still count: the
    // appender reports them only when it runs.
    BurnStructureFeatureConfig one_bucket{};
    one_bucket.line_ngram_buckets = 1;
    one_bucket.line_ngram_min_n = 0;
    // The n-gram block follows line_shape_metrics at offset 95 and has one column per bucket.
    EXPECT_EQ(blocks_of(burn_structure_kernel(one_bucket)).back(),
              (FeatureBlock{"line_byte_ngram_hash", 95, 1}));
    EXPECT_EQ(burn_structure_kernel(one_bucket).schema().width, 96u);

    BurnStructureFeatureConfig context{};
    context.line_context_metrics = true;
    // The 22 context columns also start at 95 when there are no buckets.
    EXPECT_EQ(blocks_of(burn_structure_kernel(context)).back(),
              (FeatureBlock{"line_context_metrics", 95, 22}));

    BurnStructureFeatureConfig both = context;
    both.line_ngram_buckets = 8;
    const auto all = blocks_of(burn_structure_kernel(both));
    // With both, the n-gram block comes first, so the context block starts at 95 + 8 = 103 and the
    // total is 103 + 22 = 125.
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
    // kMax + 0 + 1 window columns stop at kMax, and adding the other 66 leaves the total there.
    EXPECT_EQ(burn_sentence_kernel({kMax, 0, 64, 0, 256}).schema().width, kMax);
    // (kMax - 30) + 30 is exactly kMax, and the + 1 for the window is where it would wrap.
    EXPECT_EQ(burn_sentence_kernel({kMax - 30, 30, 64, 0, 256}).schema().width, kMax);
    // The window's saturated width becomes the next block's offset: 0 + kMax = kMax.
    EXPECT_EQ(blocks_of(burn_sentence_kernel({0, kMax, 64, 0, 256})).at(1),
              (FeatureBlock{"ascii_classes", kMax, 6}));

    BurnStructureFeatureConfig buckets{};
    buckets.line_ngram_buckets = kMax - 50;
    buckets.line_context_metrics = true;
    const auto blocks = blocks_of(burn_structure_kernel(buckets));
    EXPECT_EQ(blocks.at(7), (FeatureBlock{"line_byte_ngram_hash", 95, kMax - 50}));
    // 95 + (kMax - 50) would be kMax + 45, so the context offset stops at kMax, while the n-gram
    // width itself fits and is kept.
    EXPECT_EQ(blocks.at(8), (FeatureBlock{"line_context_metrics", kMax, 22}));
    EXPECT_EQ(burn_structure_kernel(buckets).schema().width, kMax);
}

// The appenders of the sentence and structure layouts, made here with the
// settings the layouts give: the byte classes, category groups and tracked
// bytes each in their order, and every window and n-gram setting in its place.
std::vector<AppenderPtr> shared_appenders(uint64_t left, uint64_t right, uint64_t radius,
                                          std::string_view counts_name) {
    using enum ByteClass;
    using enum UnicodeCategoryGroup;
    std::vector<AppenderPtr> appenders;
    appenders.push_back(std::make_unique<EncodedByteWindowAppender>(left, right));
    appenders.push_back(std::make_unique<AsciiClassAppender>());
    appenders.push_back(std::make_unique<BoundaryShapeAppender>());
    // Eight byte classes counted on each side give the 16-column block; this appender takes its
    // name before the radii, and the next takes it after the groups.
    appenders.push_back(std::make_unique<DirectionalByteClassCountAppender>(
        "directional_byte_class_counts", radius, radius,
        std::vector{AsciiUpper, AsciiLower, AsciiDigit, AsciiWhitespace, AsciiPunctuation, Newline,
                    OpenBracket, CloseBracket}));
    // Six category groups counted on each side give 12 columns.
    appenders.push_back(std::make_unique<DirectionalUnicodeCategoryGroupCountAppender>(
        std::vector{Letter, Number, Punctuation, Symbol, Separator, Other},
        "directional_unicode_group_counts", radius, radius));
    // Ten tracked bytes give one column each; only the block name differs between the two layouts.
    appenders.push_back(std::make_unique<LineByteCountAppender>(
        std::vector<uint8_t>{'\n', '#', '-', '*', ':', '"', '\'', '<', '>', ','}, counts_name));
    return appenders;
}

// Every block of the kernel holds exactly the rows of its appender, over
// varied texts and positions: a list in another order, a swapped window or
// n-gram setting shows as other values in some column.
TEST(KernelBuildersTest, EachBlockHoldsTheRowsOfItsAppender) {
    // The sentence settings 6, 2 and 5 match the kernel config {6, 2, 5, 0, 256} below; the
    // structure list then adds the three blocks that follow the shared six, in layout order.
    std::vector<AppenderPtr> sentence = shared_appenders(6, 2, 5, "line_structure_counts");
    std::vector<AppenderPtr> structure = shared_appenders(3, 5, 4, "line_byte_counts");
    structure.push_back(std::make_unique<LineShapeMetricsAppender>());
    // 16 buckets with n from 2 to 4 match fields four to six of structure_config.
    structure.push_back(std::make_unique<LineByteNgramHashAppender>(16, 2, 4));
    structure.push_back(std::make_unique<LineContextMetricsAppender>());
    const BurnStructureFeatureConfig structure_config{3, 5, 4, 16, 2, 4, true, 0, 96, 48, 0};
    const std::pair<CompositeFeatureKernel, const std::vector<AppenderPtr>*> cases[] = {
        {burn_sentence_kernel({6, 2, 5, 0, 256}), &sentence},
        {burn_structure_kernel(structure_config), &structure},
    };
    // Not the empty first text: where the kernel has zeros, the appender
    // alone leaves its destination untouched.
    std::vector<std::string> texts = harness::varied_texts(30, 41);
    texts.erase(texts.begin());
    for (const auto& [kernel, appenders] : cases) {
        const std::vector<FeatureBlock>& blocks = kernel.schema().blocks;
        // Equal counts let block b be paired with appender b by index.
        ASSERT_EQ(blocks.size(), appenders->size());
        const uint64_t width = kernel.schema().width;
        for (uint32_t t = 0; t < texts.size(); ++t) {
            const std::vector<uint32_t> positions = harness::varied_positions(texts[t].size(), t);
            // One zero-filled row of the kernel's full width is made for each position.
            std::vector<float> storage(positions.size() * width, 0.0f);
            MatrixViewMut out = MatrixViewMut::dense(storage, positions.size(), width);
            std::vector<uint8_t> scratch;
            const std::vector<BytePos> pos = harness::to_positions(positions);
            // The kernel fills every block of each row in one call, and extraction must succeed
            // for every text.
            ASSERT_TRUE(kernel.extract_into(TextBytes::from_utf8(texts[t]), pos, out, scratch));
            for (size_t b = 0; b < blocks.size(); ++b) {
                SCOPED_TRACE(std::string(blocks[b].name) + " of " +
                             ::testing::PrintToString(texts[t]));
                // The appender alone, run through the harness on the same text and positions,
                // gives the expected rows for block b.
                const auto expected = harness::append_rows(*(*appenders)[b], texts[t], positions);
                ASSERT_TRUE(expected) << expected.error();
                for (size_t r = 0; r < positions.size(); ++r) {
                    // Row r's slice for block b, taken from its offset for its width, must equal
                    // the appender's row r exactly, with no tolerance.
                    const auto row = out.row_mut(r).subspan(blocks[b].offset, blocks[b].width);
                    ASSERT_EQ(std::vector<float>(row.begin(), row.end()), (*expected)[r])
                        << "at " << positions[r];
                }
            }
        }
    }
}

}  // namespace
}  // namespace quillbramble
