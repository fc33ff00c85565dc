/*
 * Builds the sentence and structure feature kernels from their manifest configs by stacking
 * feature appenders in a fixed order. Both kernels begin with the six blocks made by
 * shared_blocks, which differ only in the name given to the line byte count block. The structure
 * kernel then adds a line shape block and, as its config asks, an n-gram hash block and a line
 * context block. The order of the push_back calls, and of the class, group and byte lists, fixes
 * the rows the kernels produce, so changing any of them changes what trained weights see.
 */
#include "segmentation/kernel_builders.hpp"

#include <memory>
#include <vector>

#include "kernels/features/ascii_class.hpp"
#include "kernels/features/boundary_shape.hpp"
#include "kernels/features/directional_byte_class_count.hpp"
#include "kernels/features/directional_unicode_category_group_count.hpp"
#include "kernels/features/encoded_byte_window.hpp"
#include "kernels/features/line_byte_count.hpp"
#include "kernels/features/line_byte_ngram_hash.hpp"
#include "kernels/features/line_context_metrics.hpp"
#include "kernels/features/line_shape_metrics.hpp"

namespace quillbramble {
namespace {

// AsciiAlpha and AsciiAlphanumeric are left out: they repeat other classes.
std::vector<ByteClass> counted_byte_classes() {
    // Eight classes, listed in the order their count columns take.
    return {ByteClass::AsciiUpper,       ByteClass::AsciiLower,       ByteClass::AsciiDigit,
            ByteClass::AsciiWhitespace,  ByteClass::AsciiPunctuation, ByteClass::Newline,
            ByteClass::OpenBracket,      ByteClass::CloseBracket};
}

// Mark is left out.
std::vector<UnicodeCategoryGroup> counted_category_groups() {
    // Six groups; as with the byte classes, the order of this list is part of the trained column
    // layout.
    return {UnicodeCategoryGroup::Letter,    UnicodeCategoryGroup::Number,
            UnicodeCategoryGroup::Punctuation, UnicodeCategoryGroup::Symbol,
            UnicodeCategoryGroup::Separator, UnicodeCategoryGroup::Other};
}

// LF stays first although the counted stretch ends before any LF, so its
// column is always 0: the trained layouts have ten columns here.
std::vector<uint8_t> tracked_line_bytes() {
    return {'\n', '#', '-', '*', ':', '"', '\'', '<', '>', ','};
}

// The six blocks both kernels start with; only the sixth block's name differs.
std::vector<AppenderPtr> shared_blocks(uint64_t left, uint64_t right, uint64_t count_radius,
                                       std::string_view line_counts_name) {
    std::vector<AppenderPtr> appenders;
    // The push order below is the block order of every row, so inserting or moving a block shifts
    // all later columns.
    appenders.push_back(std::make_unique<EncodedByteWindowAppender>(left, right));
    appenders.push_back(std::make_unique<AsciiClassAppender>());
    appenders.push_back(std::make_unique<BoundaryShapeAppender>());
    appenders.push_back(std::make_unique<DirectionalByteClassCountAppender>(
        "directional_byte_class_counts", count_radius, count_radius, counted_byte_classes()));
    // Unlike the byte class counter, this constructor takes the group list first and its name
    // before the two radii.
    appenders.push_back(std::make_unique<DirectionalUnicodeCategoryGroupCountAppender>(
        counted_category_groups(), "directional_unicode_group_counts", count_radius,
        count_radius));
    appenders.push_back(
        std::make_unique<LineByteCountAppender>(tracked_line_bytes(), line_counts_name));
    return appenders;
}

}  // namespace

// Only the three window settings are read here; the config's dimension fields play no part in
// building the kernel.
CompositeFeatureKernel burn_sentence_kernel(const BurnSentenceFeatureConfig& config) {
    return CompositeFeatureKernel(shared_blocks(config.encoded_left, config.encoded_right,
                                                config.count_radius, "line_structure_counts"));
}

CompositeFeatureKernel burn_structure_kernel(const BurnStructureFeatureConfig& config) {
    std::vector<AppenderPtr> appenders = shared_blocks(
        config.encoded_left, config.encoded_right, config.count_radius, "line_byte_counts");
    appenders.push_back(std::make_unique<LineShapeMetricsAppender>());
    // A bucket count of 0 leaves the n-gram block out, and its min and max n are then ignored
    // whatever they hold.
    if (config.line_ngram_buckets > 0) {
        appenders.push_back(std::make_unique<LineByteNgramHashAppender>(
            config.line_ngram_buckets, config.line_ngram_min_n, config.line_ngram_max_n));
    }
    if (config.line_context_metrics) {
        appenders.push_back(std::make_unique<LineContextMetricsAppender>());
    }
    return CompositeFeatureKernel(std::move(appenders));
}

}  // namespace quillbramble
