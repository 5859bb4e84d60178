#include "platform/report/ReportModel.h"

#include <cstdint>

namespace report {

std::optional<std::pair<int, int>> PngSize(std::string_view png) {
    // The signature, then the first chunk: length 13, "IHDR", width, height (big-endian).
    constexpr std::string_view Start("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // The size check comes first: the height's last byte is png[23], so 24 bytes are the least
    // that can be read.
    if (png.size() < 24 || png.substr(0, Start.size()) != Start) {
        return std::nullopt;
    }
    // Each byte goes through unsigned char first; with a signed char, 0x80 and above would widen
    // with all upper bits set. Bytes 00 00 03 20 give 800.
    const auto at = [&](std::size_t i) {
        return (static_cast<std::uint32_t>(static_cast<unsigned char>(png[i])) << 24) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(png[i + 1])) << 16) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(png[i + 2])) << 8) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(png[i + 3]));
    };
    const std::uint32_t width = at(16);
    const std::uint32_t height = at(20);
    // The format allows up to 2^31 - 1; zero is no picture.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        return std::nullopt;
    }
    return std::pair{static_cast<int>(width), static_cast<int>(height)};
}

} // namespace report
