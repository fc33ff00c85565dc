/*
 * Wraps the two lower-level failures into ModelArtifactError, each by prefixing the original
 * message, so one string still shows where the failure came from.
 */
#include "segmentation/segmenter.hpp"

namespace quillbramble {

ModelArtifactError ModelArtifactError::from_json_error(const ManifestParseError& error) {
    return ModelArtifactError("model artifact JSON error: " + error.message);
}

ModelArtifactError ModelArtifactError::from_model_io_error(const BurnModelIoError& error) {
    return ModelArtifactError("burn model artifact error: " + error.message);
}

}  // namespace quillbramble
