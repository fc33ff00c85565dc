/*
 * Describes each position's line by its place in the text, the line breaks around it, and
 * summaries of the previous non-empty line and the next line. append_into checks the destination
 * and UTF-8, then builds one LineContextIndex over the whole text. For each position, that index
 * supplies a LineContextFacts, which write_line_context_row turns into the 22 columns.
 */
#include "kernels/features/line_context_metrics.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "kernels/features/line_appender_support.hpp"
#include "kernels/line_index.hpp"

namespace quillbramble {
namespace {

// Every line's summary and previous non-empty line, computed once per call.
class LineContextIndex {
public:
    explicit LineContextIndex(std::string_view text) : index_(text) {
        const LineTable& lines = index_.lines();
        summaries_.reserve(lines.count());
        previous_nonempty_.reserve(lines.count());
        std::optional<size_t> last_nonempty;
        for (size_t k = 0; k < lines.count(); ++k) {
            summaries_.push_back(summarize_line(lines.line(k)));
            // Line k's entry is pushed before line k itself is considered, so it names the nearest
            // earlier line that is not empty. A line holding only white space counts as not empty
            // here.
            previous_nonempty_.push_back(last_nonempty);
            if (!lines.line(k).empty()) last_nonempty = k;
        }
    }

    LineContextFacts facts_at(size_t pos) const {
        const LineTable& lines = index_.lines();
        const size_t len = index_.text().size();
        // Positions past the end are clamped to the text length, so they are looked up and
        // reported at the end of the text.
        const size_t p = std::min(pos, len);
        const size_t k = lines.index_at(p);
        LineContextFacts facts;
        facts.position = p;
        facts.text_len = len;
        facts.first_line = k == 0;
        facts.last_line = lines.is_last(k);
        facts.breaks_before = index_.whitespace_run_newline_count_before(lines.start(k));
        facts.breaks_after = index_.whitespace_run_newline_count(lines.end(k));
        // Without an earlier non-empty line, or on the last line for next, the summary stays
        // default: zero shape, default kinds and blank true.
        if (previous_nonempty_[k]) facts.previous = summaries_[*previous_nonempty_[k]];
        if (!lines.is_last(k)) facts.next = summaries_[k + 1];
        return facts;
    }

private:
    LineIndex index_;
    std::vector<LineSummary> summaries_;
    std::vector<std::optional<size_t>> previous_nonempty_;
};

}  // namespace

LineSummary summarize_line(std::string_view line) {
    return {compact_line_shape(line), line_kinds(line), trim(line).empty()};
}

void write_line_context_row(const LineContextFacts& f, std::span<float> row) {
    // A length floor of 1 keeps the position share at 0 for empty text instead of dividing by
    // zero.
    const float len = static_cast<float>(std::max<size_t>(f.text_len, 1));
    const CompactLineShape& a = f.previous.shape;
    const CompactLineShape& b = f.next.shape;
    // The five shape values alternate previous and next, as do the three kind flags. The last
    // column is also 1 when a neighbour is missing, since a default summary is blank.
    const float values[LineContextMetricsAppender::kWidth] = {
        flag(f.first_line),
        flag(f.last_line),
        static_cast<float>(f.position) / len,
        flag(f.breaks_before >= 2),
        flag(f.breaks_after >= 2),
        a[0], b[0], a[1], b[1], a[2], b[2], a[3], b[3], a[4], b[4],
        flag(f.previous.kinds.heading),
        flag(f.next.kinds.heading),
        flag(f.previous.kinds.list),
        flag(f.next.kinds.list),
        flag(f.previous.kinds.metadata),
        flag(f.next.kinds.metadata),
        flag(f.previous.blank || f.next.blank),
    };
    std::copy(std::begin(values), std::end(values), row.begin());
}

Status<FeatureError> LineContextMetricsAppender::append_into(TextBytes text,
                                                             std::span<const BytePos> positions,
                                                             MatrixViewMut& out,
                                                             std::vector<uint8_t>&) const {
    const auto utf8 =
        checked_line_text(text, positions.size(), out, kWidth, "line-context-metrics",
                          "line-context metrics require valid UTF-8 text");
    if (!utf8) return std::unexpected(utf8.error());
    if (positions.empty()) return {};
    const LineContextIndex index(*utf8);
    for (size_t i = 0; i < positions.size(); ++i) {
        write_line_context_row(index.facts_at(positions[i].value), out.row_mut(i));
    }
    return {};
}

}  // namespace quillbramble
