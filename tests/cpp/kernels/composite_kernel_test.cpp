/*
 * Tests how a composite kernel joins several feature appenders into one row layout. A fixture
 * builds three fill appenders of widths 2, 3 and 1. Each one counts its calls and can be told to
 * fail. The kernel lays their blocks side by side and hands each appender its own columns of the
 * shared destination. The tests cover the derived schema, block-by-block filling, stopping at the
 * first failure, refusing a wrongly shaped destination before any appender runs, and calling every
 * appender even with no positions.
 */
#include "kernels/composite_kernel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbramble {
namespace {

// Writes `value` into every column of its rows, or fails with `failure`.
class FillAppender final : public FloatFeatureAppender {
public:
    // calls points at a counter owned by the fixture, which must outlive the appender; a non-empty
    // failure makes every call fail with that message.
    FillAppender(std::string_view name, uint64_t width, float value, int* calls,
                 std::string failure = {})
        : name_(name), width_(width), value_(value), calls_(calls), failure_(std::move(failure)) {}

    // Offset 99 is not where the block lands; the kernel's schema places blocks by their order, so
    // this value shows the reported offset is ignored.
    FeatureBlock block() const override { return {name_, 99, width_}; }

    Status<FeatureError> append_into(TextBytes, std::span<const BytePos> positions,
                                     MatrixViewMut& out, std::vector<uint8_t>&) const override {
        // The call is counted before the failure check, so a failing appender still records that
        // it ran.
        ++*calls_;
        // The kernel must pass exactly one row per position and only this appender's columns.
        EXPECT_EQ(out.rows, positions.size());
        EXPECT_EQ(out.cols, width_);
        if (!failure_.empty()) return std::unexpected(FeatureError(failure_));
        for (uint64_t r = 0; r < out.rows; ++r) {
            for (float& v : out.row_mut(r)) v = value_;
        }
        return {};
    }

private:
    // Views the name passed in; the string literals used by the fixture outlive the appender.
    std::string_view name_;
    uint64_t width_;
    float value_;
    int* calls_;
    std::string failure_;
};

struct KernelFixture {
    // One call counter per appender, in the order the appenders are added.
    int calls[3] = {0, 0, 0};

    CompositeFeatureKernel make(bool second_fails) {
        std::vector<AppenderPtr> appenders;
        appenders.push_back(std::make_unique<FillAppender>("first", 2, 1.0f, &calls[0]));
        appenders.push_back(std::make_unique<FillAppender>("second", 3, 2.0f, &calls[1],
                                                           second_fails ? "second broke" : ""));
        appenders.push_back(std::make_unique<FillAppender>("third", 1, 3.0f, &calls[2]));
        return CompositeFeatureKernel(std::move(appenders));
    }
};

TEST(CompositeKernelTest, PlacesBlocksSideBySideIgnoringReportedOffsets) {
    KernelFixture f;
    const CompositeFeatureKernel kernel = f.make(false);
    // Offsets are the running sum of widths: 0, then 2, then 2 + 3 = 5, for a total width of 6.
    const std::vector<FeatureBlock> expected = {{"first", 0, 2}, {"second", 2, 3}, {"third", 5, 1}};
    EXPECT_EQ(kernel.schema().blocks, expected);
    EXPECT_EQ(kernel.schema().width, 6u);

    // No appenders: width 0, and rows of no columns are filled at once.
    const CompositeFeatureKernel empty({});
    EXPECT_EQ(empty.schema().width, 0u);
    EXPECT_TRUE(empty.schema().blocks.empty());
    // A 2 x 0 view over no storage; with no appenders there is nothing to write, and the call
    // still succeeds.
    MatrixViewMut no_columns = MatrixViewMut::dense({}, 2, 0);
    const std::vector<BytePos> positions = {BytePos{0}, BytePos{1}};
    std::vector<uint8_t> scratch;
    EXPECT_TRUE(empty.extract_into(TextBytes::from_utf8("ab"), positions, no_columns, scratch));
}

TEST(CompositeKernelTest, FillsEachRowBlockByBlock) {
    KernelFixture f;
    const CompositeFeatureKernel kernel = f.make(false);
    std::vector<float> storage(12, -1.0f);
    MatrixViewMut out = MatrixViewMut::dense(storage, 2, 6);
    const std::vector<BytePos> positions = {BytePos{0}, BytePos{1}};
    std::vector<uint8_t> scratch;
    ASSERT_TRUE(kernel.extract_into(TextBytes::from_utf8("ab"), positions, out, scratch));
    // Columns 0 and 1 come from first, 2 to 4 from second and 5 from third, and every -1 sentinel
    // is overwritten.
    const std::vector<float> row = {1, 1, 2, 2, 2, 3};
    EXPECT_EQ(std::vector<float>(storage.begin(), storage.begin() + 6), row);
    EXPECT_EQ(std::vector<float>(storage.begin() + 6, storage.end()), row);
}

TEST(CompositeKernelTest, FirstFailureStopsLaterAppenders) {
    KernelFixture f;
    const CompositeFeatureKernel kernel = f.make(true);
    std::vector<float> storage(6, -1.0f);
    MatrixViewMut out = MatrixViewMut::dense(storage, 1, 6);
    const std::vector<BytePos> positions = {BytePos{0}};
    std::vector<uint8_t> scratch;
    const auto status = kernel.extract_into(TextBytes::from_utf8("a"), positions, out, scratch);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "second broke");
    // Once second fails, third is never called.
    EXPECT_EQ(f.calls[2], 0);
    // The first block was written before the failure, and columns 2 to 5 are expected to read 0
    // rather than the -1 they started as.
    EXPECT_EQ(storage, (std::vector<float>{1, 1, 0, 0, 0, 0}));
}

TEST(CompositeKernelTest, RefusesMismatchedDestinationBeforeAnyAppender) {
    KernelFixture f;
    const CompositeFeatureKernel kernel = f.make(false);
    const std::vector<BytePos> positions = {BytePos{0}};
    std::vector<uint8_t> scratch;
    std::vector<float> storage(14, -1.0f);
    // Two rows for only one position.
    MatrixViewMut extra_row = MatrixViewMut::dense(storage, 2, 6);
    // One row, but 5 columns against a schema width of 6.
    MatrixViewMut narrow = MatrixViewMut::dense(std::span(storage).first(5), 1, 5);
    for (MatrixViewMut* out : {&extra_row, &narrow}) {
        const auto status = kernel.extract_into(TextBytes::from_utf8("a"), positions, *out, scratch);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().message, "composite kernel got a mismatched destination view");
    }
    // Neither mismatch reached an appender or wrote to storage.
    EXPECT_EQ(f.calls[0], 0);
    EXPECT_EQ(storage[0], -1.0f);
}

TEST(CompositeKernelTest, EmptyPositionsStillCallEveryAppender) {
    KernelFixture f;
    const CompositeFeatureKernel kernel = f.make(false);
    // Zero rows at the full width of 6 count as a matching destination.
    MatrixViewMut out = MatrixViewMut::dense({}, 0, 6);
    std::vector<uint8_t> scratch;
    ASSERT_TRUE(kernel.extract_into(TextBytes::from_utf8(""), {}, out, scratch));
    // Each appender runs once with empty input rather than being skipped.
    EXPECT_EQ(f.calls[0] + f.calls[1] + f.calls[2], 3);
}

}  // namespace
}  // namespace quillbramble
