// Writes 0xRRGGBB pixels as an uncompressed PNG (stored deflate blocks), so
// that tests without JUCE can leave screenshots an image viewer opens.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace png_writer
{
// Bitwise CRC-32, low bit first. The inversion on entry and exit cancels between calls, so passing
// an earlier result as `crc` continues that checksum over more data.
inline uint32_t crc32 (const uint8_t* data, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
    {
        crc ^= data[i];
        // The mask is all ones when the low bit is set and zero otherwise, which applies the
        // polynomial without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG stores integers: 0x01020304 appends 01 02 03 04.
inline void put32 (std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((uint8_t) (v >> shift));
}

// The length counts `data` alone, while the CRC also covers the type, so both go into `body`.
// `type` must hold at least four characters.
inline void chunk (std::ofstream& file, const char* type, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> body (type, type + 4);
    body.insert (body.end(), data.begin(), data.end());
    std::vector<uint8_t> length;
    put32 (length, (uint32_t) data.size());
    std::vector<uint8_t> crc;
    put32 (crc, crc32 (body.data(), body.size()));
    file.write ((const char*) length.data(), 4);
    file.write ((const char*) body.data(), (std::streamsize) body.size());
    file.write ((const char*) crc.data(), 4);
}

// False when the file cannot be written.
inline bool write (const std::string& path, int width, int height, const std::vector<uint32_t>& pixels)
{
    std::ofstream file (path, std::ios::binary);
    if (! file || width <= 0 || height <= 0 || pixels.size() < (size_t) width * (size_t) height)
        return false;
    file.write ("\x89PNG\r\n\x1a\n", 8);

    std::vector<uint8_t> header;
    put32 (header, (uint32_t) width);
    put32 (header, (uint32_t) height);
    header.insert (header.end(), { 8, 2, 0, 0, 0 });   // 8-bit RGB
    chunk (file, "IHDR", header);

    std::vector<uint8_t> raw;
    raw.reserve ((size_t) height * ((size_t) width * 3 + 1));
    for (int y = 0; y < height; ++y)
    {
        // Each row starts with filter type 0 (unfiltered), the extra byte per row in the reserve
        // above.
        raw.push_back (0);
        for (int x = 0; x < width; ++x)
        {
            const auto c = pixels[(size_t) y * (size_t) width + (size_t) x];
            raw.insert (raw.end(), { (uint8_t) (c >> 16), (uint8_t) (c >> 8), (uint8_t) c });
        }
    }
    std::vector<uint8_t> z { 0x78, 0x01 };
    // Adler-32 of the uncompressed bytes; reducing at each step keeps both sums within 32 bits.
    uint32_t a = 1, b = 0;
    for (auto v : raw)
    {
        a = (a + v) % 65521u;
        b = (b + a) % 65521u;
    }
    // A stored block's length field has 16 bits. A 100 x 300 image gives 90300 raw bytes, hence
    // blocks of 65535 and 24765, the second flagged as last.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535)
    {
        const size_t n = std::min<size_t> (65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        // Length and its complement go low byte first, unlike the checksum below.
        z.insert (z.end(), { (uint8_t) (last ? 1 : 0), (uint8_t) n, (uint8_t) (n >> 8), (uint8_t) ~n, (uint8_t) (~n >> 8) });
        z.insert (z.end(), raw.begin() + (std::ptrdiff_t) at, raw.begin() + (std::ptrdiff_t) (at + n));
        if (last)
            break;
    }
    put32 (z, (b << 16) | a);
    chunk (file, "IDAT", z);
    chunk (file, "IEND", {});
    // Stream errors stick, so a failure noted in an earlier chunk still returns false here.
    return (bool) file;
}
} // namespace png_writer
