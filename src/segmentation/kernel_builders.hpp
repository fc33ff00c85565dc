// The two kernel builders: which appenders the sentence and structure kernels
// hold, in which order and with which settings. The order and settings fix
// the column layout of the rows, and trained weight files are bound to it.
//
// Neither builder checks a setting: windows of 0 are fine, and the n-gram
// settings are checked by their appender when it runs.
#pragma once

#include "kernels/composite_kernel.hpp"
#include "segmentation/manifest.hpp"

namespace quillbramble {

// Six blocks, one row per character; L + R + 67 columns (97 by default).
CompositeFeatureKernel burn_sentence_kernel(const BurnSentenceFeatureConfig& config);

// Seven blocks, then the n-gram block when it has buckets and the line
// context block when asked for; L + R + 81 columns, plus the buckets, plus 22
// for the context block (95 by default).
CompositeFeatureKernel burn_structure_kernel(const BurnStructureFeatureConfig& config);

}  // namespace quillbramble
