#pragma once

// What the reports read besides the run's records: the cap on a picture file read back, and
// a PNG's size from its header.

#include "platform/testing/OutcomeRecord.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace report {

// The largest picture file the program reads back, a reference or a child's picture: a form's
// picture is a few kilobytes, 1.5 MB at 2400 ppi; anything far larger is not one of ours.
inline constexpr std::size_t MaxPictureFileSize = 64 << 20;

// A PNG picture's width and height as its header (the IHDR chunk) gives them; nothing when
// the bytes are no PNG.
std::optional<std::pair<int, int>> PngSize(std::string_view png);

} // namespace report
