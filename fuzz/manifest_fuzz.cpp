// The manifest reader on arbitrary bytes, and the loader's validation on
// every manifest it reads. Every parse failure ends in its position.
#include "fuzz_check.hpp"
#include "segmentation/bundle_loader.hpp"
#include "segmentation/manifest.hpp"
#include "support/position_suffix.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillbramble;
    const auto manifest = ModelBundleManifest::from_json(std::span(data, size));
    if (!manifest) {
        fuzz::require(test_support::position_suffix_at(manifest.error().message).has_value(),
                      "parse failure without its position");
        return 0;
    }
    (void)validate_sentence_manifest(*manifest);
    if (manifest->structure) (void)validate_structure_manifest(*manifest->structure);
    return 0;
}
