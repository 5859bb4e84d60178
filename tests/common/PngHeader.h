#pragma once

// A PNG file's stated size changed in place, its header's checksum made right again: the
// tests' way to make a reference that claims a size the program must not decode.

#include <QByteArray>

#include <cstdint>

namespace TestPng {

// PNG's checksum of a chunk's type and data.
inline std::uint32_t Crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

inline void PutBigEndian(QByteArray& bytes, int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
    }
}

// `png` (whole, from its signature on) said to be `width` × `height`: after the signature
// come IHDR's length and type, then its width and height, then its checksum.
inline QByteArray WithStatedSize(QByteArray png, std::uint32_t width, std::uint32_t height) {
    PutBigEndian(png, 16, width);
    PutBigEndian(png, 20, height);
    PutBigEndian(png, 29, Crc32(png.mid(12, 17)));
    return png;
}

} // namespace TestPng
