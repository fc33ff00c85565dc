// Reading the manifest records from JSON.
//
// Each record is described once by a table of its fields (key, required or
// not, and how its value is read); one routine reads any record from its
// object or array form by that table. A field's value is read by the
// read_value overload for the member's type, so the kind of a field follows
// from the type it is held in.
#include "segmentation/manifest.hpp"

#include <array>
#include <limits>

#include "segmentation/json_reader.hpp"

namespace quillbramble {
namespace {

using ReadStatus = Status<JsonFailure>;

// The expectation texts of the two number types.
constexpr std::string_view kUnsignedType = "usize";
// Like kUnsignedType, this appears only inside failure texts, after "expected".
constexpr std::string_view kFloatType = "f32";

// One entry of a record's table; read parses the member's value at the reader's position into the
// record.
template <class Record>
struct Field {
    std::string_view key;
    bool required;
    ReadStatus (*read)(JsonReader&, Record&);
};

// Specialized below for each record type, with its name for messages and its field table.
template <class Record>
struct RecordRules;

// Restricts the record overload of read_value to types that have a RecordRules specialization.
template <class T>
concept ManifestRecord = requires { RecordRules<T>::kName; };

// Declared ahead because field's lambda and the container templates call read_value for types
// whose overloads are defined later; for uint64_t and bool no argument-dependent lookup would find
// a later definition.
ReadStatus read_value(JsonReader& reader, std::string& out);
ReadStatus read_value(JsonReader& reader, uint64_t& out);
ReadStatus read_value(JsonReader& reader, bool& out);
ReadStatus read_value(JsonReader& reader, ThresholdMap& out);
ReadStatus read_value(JsonReader& reader, Label& out);
template <class T>
ReadStatus read_value(JsonReader& reader, std::vector<T>& out);
template <ManifestRecord Record>
ReadStatus read_value(JsonReader& reader, Record& out);
template <class T>
ReadStatus read_value(JsonReader& reader, std::optional<T>& out);

// Recovers the record type from a pointer-to-member constant, so field needs only the member
// pointer as its template argument.
template <auto Member>
struct MemberOf;
template <class Record, class T, T Record::*Member>
struct MemberOf<Member> {
    using type = Record;
};

template <auto Member>
constexpr Field<typename MemberOf<Member>::type> field(std::string_view key, bool required) {
    using Record = typename MemberOf<Member>::type;
    // The member pointer is a template argument, so the lambda captures nothing and converts to
    // the plain function pointer that Field holds, keeping the tables constexpr.
    return {key, required, [](JsonReader& reader, Record& record) {
                return read_value(reader, record.*Member);
            }};
}

constexpr bool kRequired = true;
constexpr bool kOptional = false;

template <>
struct RecordRules<ModelBundleFile> {
    static constexpr std::string_view kName = "ModelBundleFile";
    // The entry order of each table is also the element order of the record's array form, so
    // reordering entries changes how array-form manifests are read.
    static constexpr std::array kFields = {
        field<&ModelBundleFile::path>("path", kRequired),
        field<&ModelBundleFile::role>("role", kOptional),
    };
};

template <>
struct RecordRules<BurnSentenceFeatureConfig> {
    using R = BurnSentenceFeatureConfig;
    static constexpr std::string_view kName = "BurnSentenceFeatureConfig";
    static constexpr std::array kFields = {
        field<&R::encoded_left>("encoded_left", kRequired),
        field<&R::encoded_right>("encoded_right", kRequired),
        field<&R::count_radius>("count_radius", kRequired),
        field<&R::feature_dim>("feature_dim", kRequired),
        field<&R::hidden_dim>("hidden_dim", kRequired),
    };
};

template <>
struct RecordRules<BurnStructureFeatureConfig> {
    using R = BurnStructureFeatureConfig;
    static constexpr std::string_view kName = "BurnStructureFeatureConfig";
    static constexpr std::array kFields = {
        field<&R::encoded_left>("encoded_left", kRequired),
        field<&R::encoded_right>("encoded_right", kRequired),
        field<&R::count_radius>("count_radius", kRequired),
        field<&R::line_ngram_buckets>("line_ngram_buckets", kOptional),
        field<&R::line_ngram_min_n>("line_ngram_min_n", kOptional),
        field<&R::line_ngram_max_n>("line_ngram_max_n", kOptional),
        field<&R::line_context_metrics>("line_context_metrics", kOptional),
        field<&R::feature_dim>("feature_dim", kRequired),
        field<&R::hidden_dim1>("hidden_dim1", kRequired),
        field<&R::hidden_dim2>("hidden_dim2", kRequired),
        field<&R::output_dim>("output_dim", kRequired),
    };
};

template <>
struct RecordRules<StructureBundleManifest> {
    using R = StructureBundleManifest;
    static constexpr std::string_view kName = "StructureBundleManifest";
    static constexpr std::array kFields = {
        field<&R::engine>("engine", kRequired),
        field<&R::features>("features", kOptional),
        field<&R::labels>("labels", kRequired),
        field<&R::thresholds>("thresholds", kOptional),
    };
};

template <>
struct RecordRules<ModelBundleManifest> {
    using R = ModelBundleManifest;
    static constexpr std::string_view kName = "ModelBundleManifest";
    static constexpr std::array kFields = {
        field<&R::format>("format", kRequired),
        field<&R::name>("name", kRequired),
        field<&R::engine>("engine", kRequired),
        field<&R::features>("features", kOptional),
        field<&R::thresholds>("thresholds", kOptional),
        field<&R::structure>("structure", kOptional),
        field<&R::files>("files", kRequired),
    };
};

// Propagates the failure of a step.
#define QB_TRY(expr)                                        \
    do {                                                    \
        if (auto qb_status = (expr); !qb_status) {          \
            return std::unexpected(std::move(qb_status).error()); \
        }                                                   \
    } while (false)

// Members until the closing brace; required keys are looked for there.
template <class Record, size_t N>
ReadStatus read_object(JsonReader& reader, Record& record,
                       const std::array<Field<Record>, N>& fields) {
    // One flag per table entry, for the duplicate and missing checks.
    std::array<bool, N> seen{};
    bool first = true;
    while (true) {
        const auto more = reader.next_member(first);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        const auto key = reader.read_string();
        if (!key) return std::unexpected(key.error());
        // Linear search by key; the tables are short. An unmatched key leaves index at N.
        size_t index = 0;
        while (index < N && fields[index].key != *key) ++index;
        // Unknown keys are skipped whole, value included, and are not checked for repeats.
        if (index == N) {
            QB_TRY(reader.member_colon());
            QB_TRY(reader.skip_value());
            continue;
        }
        // A repeated known key fails right after its key is read, before its colon.
        if (seen[index]) {
            return std::unexpected(reader.fail_here("duplicate field `" + *key + "`"));
        }
        seen[index] = true;
        QB_TRY(reader.member_colon());
        QB_TRY(fields[index].read(reader, record));
    }
    // next_member leaves the closing brace unconsumed; it is consumed here so the reported offset
    // of a missing field lies just past it.
    reader.bump();
    // Missing fields are checked only after the whole object is read, so a failure inside a later
    // member is reported first.
    for (size_t i = 0; i < N; ++i) {
        if (fields[i].required && !seen[i]) {
            return std::unexpected(
                reader.fail_here("missing field `" + std::string(fields[i].key) + "`"));
        }
    }
    return {};
}

// The field values in declared order; optional ones may be left off the end.
template <class Record, size_t N>
ReadStatus read_array(JsonReader& reader, Record& record,
                      const std::array<Field<Record>, N>& fields, std::string_view name) {
    // ended turns true once the closing bracket is consumed; later entries are then only checked
    // for being optional.
    bool first = true;
    bool ended = false;
    for (size_t i = 0; i < N; ++i) {
        if (!ended) {
            const auto more = reader.next_element(first);
            if (!more) return std::unexpected(more.error());
            if (!*more) {
                reader.bump();
                ended = true;
            }
        }
        if (!ended) {
            QB_TRY(fields[i].read(reader, record));
        } else if (fields[i].required) {
            return std::unexpected(reader.fail_here(
                "invalid length " + std::to_string(i) + ", expected struct " + std::string(name) +
                " with " + std::to_string(N) + " elements"));
        }
    }
    // When every entry was given, the array must close right away; an extra element fails in
    // end_fixed_array.
    if (!ended) QB_TRY(reader.end_fixed_array());
    return {};
}

template <ManifestRecord Record>
ReadStatus read_value(JsonReader& reader, Record& out) {
    using Rules = RecordRules<Record>;
    const auto c = reader.peek_value();
    if (!c) return std::unexpected(c.error());
    // Keys a present record leaves out keep these values.
    Record record{};
    if (*c == '{') {
        reader.bump();
        QB_TRY(read_object(reader, record, Rules::kFields));
    } else if (*c == '[') {
        reader.bump();
        QB_TRY(read_array(reader, record, Rules::kFields, Rules::kName));
    } else {
        return std::unexpected(invalid_type_here(reader, "struct " + std::string(Rules::kName)));
    }
    out = std::move(record);
    return {};
}

// Null, or the value of T.
template <class T>
ReadStatus read_value(JsonReader& reader, std::optional<T>& out) {
    const auto c = reader.peek_value();
    if (!c) return std::unexpected(c.error());
    // Only 'n' is taken as null; read_literal still checks the rest of the word.
    if (*c == 'n') {
        QB_TRY(reader.read_literal("null"));
        out.reset();
        return {};
    }
    // emplace happens before reading, so on failure out holds a default-built T.
    return read_value(reader, out.emplace());
}

ReadStatus read_value(JsonReader& reader, std::string& out) {
    const auto c = reader.peek_value();
    if (!c) return std::unexpected(c.error());
    if (*c != '"') return std::unexpected(invalid_type_here(reader, "a string"));
    auto text = reader.read_string();
    if (!text) return std::unexpected(text.error());
    out = std::move(*text);
    return {};
}

// Only '-' or a digit counts; a value starting with '+' or '.' is reported through
// invalid_type_here.
bool starts_number(uint8_t c) { return c == '-' || (c >= '0' && c <= '9'); }

ReadStatus read_value(JsonReader& reader, uint64_t& out) {
    const auto c = reader.peek_value();
    if (!c) return std::unexpected(c.error());
    if (!starts_number(*c)) return std::unexpected(invalid_type_here(reader, kUnsignedType));
    const auto number = reader.read_number();
    if (!number) return std::unexpected(number.error());
    switch (number->kind) {
        case JsonNumber::Kind::Unsigned:
            out = number->unsigned_value;
            return {};
        // A negative integer is an invalid value, while a fraction, exponent, -0 or out-of-range
        // integer is an invalid type: -1 gives "invalid value", 1.5 gives "invalid type".
        case JsonNumber::Kind::Negative:
            return std::unexpected(reader.fail_here("invalid value: " + describe_number(*number) +
                                                    ", expected " + std::string(kUnsignedType)));
        case JsonNumber::Kind::Float:
            break;
    }
    return std::unexpected(reader.fail_here("invalid type: " + describe_number(*number) +
                                            ", expected " + std::string(kUnsignedType)));
}

ReadStatus read_value(JsonReader& reader, bool& out) {
    const auto c = reader.peek_value();
    if (!c) return std::unexpected(c.error());
    if (*c != 't' && *c != 'f') return std::unexpected(invalid_type_here(reader, "a boolean"));
    // The first byte picks the word to check, so "tru" or "fals" fails inside read_literal, after
    // out is set.
    out = *c == 't';
    return reader.read_literal(out ? "true" : "false");
}

// Nearest single-precision value, with the sign kept and magnitudes beyond
// the single range (from halfway past its largest value) becoming infinite.
float narrow_to_f32(double value) {
    // The bounds are checked first, so the cast below only meets values within the single range or
    // at most halfway past it.
    constexpr double kOverflow = 0x1.ffffffp127;
    if (value >= kOverflow) return std::numeric_limits<float>::infinity();
    if (value <= -kOverflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

JsonResult<float> read_threshold(JsonReader& reader) {
    const auto c = reader.peek_value();
    if (!c) return std::unexpected(c.error());
    if (!starts_number(*c)) return std::unexpected(invalid_type_here(reader, kFloatType));
    const auto number = reader.read_number();
    if (!number) return std::unexpected(number.error());
    switch (number->kind) {
        // Integers are cast directly; above 2^24 not every integer has an exact float, so large
        // thresholds round.
        case JsonNumber::Kind::Unsigned: return static_cast<float>(number->unsigned_value);
        case JsonNumber::Kind::Negative: return static_cast<float>(number->negative_value);
        case JsonNumber::Kind::Float: break;
    }
    return narrow_to_f32(number->float_value);
}

// Keys are read without a duplicate check, and insert_or_assign lets a later repeat of a key
// replace its earlier value.
ReadStatus read_value(JsonReader& reader, ThresholdMap& out) {
    const auto c = reader.peek_value();
    if (!c) return std::unexpected(c.error());
    if (*c != '{') return std::unexpected(invalid_type_here(reader, "a map"));
    reader.bump();
    ThresholdMap map;
    bool first = true;
    while (true) {
        const auto more = reader.next_member(first);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        auto key = reader.read_string();
        if (!key) return std::unexpected(key.error());
        QB_TRY(reader.member_colon());
        const auto value = read_threshold(reader);
        if (!value) return std::unexpected(value.error());
        map.insert_or_assign(std::move(*key), *value);
    }
    // Consumes the closing brace that next_member left.
    reader.bump();
    out = std::move(map);
    return {};
}

template <class T>
ReadStatus read_value(JsonReader& reader, std::vector<T>& out) {
    const auto c = reader.peek_value();
    if (!c) return std::unexpected(c.error());
    if (*c != '[') return std::unexpected(invalid_type_here(reader, "a sequence"));
    reader.bump();
    std::vector<T> items;
    bool first = true;
    while (true) {
        const auto more = reader.next_element(first);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        // The element is built in place and read by the overload for T, which may be a record, so
        // nested records recurse here.
        QB_TRY(read_value(reader, items.emplace_back()));
    }
    reader.bump();
    out = std::move(items);
    return {};
}

// Called with the reader at a string; a name that Label::from_name rejects fails just past the
// string.
ReadStatus label_named(JsonReader& reader, Label& out) {
    const auto name = reader.read_string();
    if (!name) return std::unexpected(name.error());
    const auto label = Label::from_name(*name);
    if (!label) {
        return std::unexpected(reader.fail_here(
            "unknown variant `" + *name +
            "`, expected one of `paragraph`, `metadata`, `section`, `list_item`, `dialogue`, "
            "`sentence`"));
    }
    out = *label;
    return {};
}

// A label is its name, or an object of one member: the name, mapped to null.
ReadStatus read_value(JsonReader& reader, Label& out) {
    const auto c = reader.peek_value();
    if (!c) return std::unexpected(c.error());
    if (*c == '"') return label_named(reader, out);
    // Any start other than a string or an object is reported as "expected value" at that byte, not
    // as an invalid type.
    if (*c != '{') return std::unexpected(reader.fail_at_peek("expected value"));
    reader.bump();
    const auto key = reader.peek_value();
    if (!key) return std::unexpected(key.error());
    // The object form needs exactly one member, so a key must follow the brace; an empty object
    // fails here.
    if (*key != '"') return std::unexpected(invalid_type_here(reader, "variant identifier"));
    QB_TRY(label_named(reader, out));
    QB_TRY(reader.member_colon());
    const auto value = reader.peek_value();
    if (!value) return std::unexpected(value.error());
    // The member's value must be null; any other value is an invalid type against "unit".
    if (*value != 'n') return std::unexpected(invalid_type_here(reader, "unit"));
    QB_TRY(reader.read_literal("null"));
    // peek rather than peek_value, so the end of the text gets its own object-specific text.
    const auto close = reader.peek();
    if (!close) return std::unexpected(reader.fail_at_peek("EOF while parsing an object"));
    // A comma here means a second member, which the one-member form rejects.
    if (*close != '}') return std::unexpected(reader.fail_at_peek("expected value"));
    reader.bump();
    return {};
}

}  // namespace

// The whole text must be one manifest: a failure of the record or of expect_end becomes a
// ManifestParseError whose message gives line and column.
std::expected<ModelBundleManifest, ManifestParseError> ModelBundleManifest::from_json(
    std::span<const uint8_t> bytes) {
    JsonReader reader(bytes);
    ModelBundleManifest manifest;
    auto status = read_value(reader, manifest);
    // Checked only after a successful read, so trailing text is reported only when the manifest
    // itself parsed.
    if (status) status = reader.expect_end();
    if (!status) return std::unexpected(ManifestParseError(reader.message(status.error())));
    return manifest;
}

}  // namespace quillbramble
