#include "stereonet/core/errors.h"

namespace stereonet {

Error::Error(std::string file, long line, std::string reason)
    : std::runtime_error("reading " + file + ", line " + std::to_string(line) + ": " + reason),
      file_(std::move(file)), line_(line),
      context_("reading " + file_ + ", line " + std::to_string(line)), reason_(std::move(reason)) {}

Error::Error(std::string context, std::string reason)
    : std::runtime_error(context + ": " + reason), context_(std::move(context)),
      reason_(std::move(reason)) {}

InconsistentDataFile::InconsistentDataFile(std::string file)
    : Error(std::move(file), 1, "the first word is not Upper, Lower or Both") {}

GridSpacingTooLarge::GridSpacingTooLarge() : Error("counting", "Grid spacing is too large") {}

} // namespace stereonet
