#pragma once
// Pictures the web tests serve: PNG and JPEG files of a size, a PNG whose header claims other
// sides (with its header checksum made to match), and the route that trickles a body.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/dynamic_array.h"
#include "core/hash/crc32.h"
#include "graphics/image/image_encoding.h"
#include "tests/modules/web/http_test_server.h"

namespace ServedPictures {

// A picture of width x height pixels in one of the two file kinds.
inline std::string Picture(bool png, int32_t width, int32_t height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 37);
    DynamicArray<uint8_t> out(LabelNewDelete);
    const bool encoded = png ? EncodePngRows(pixels.data(), width, height, width * 3, 3, &out, &AppendToByteArray)
                             : EncodeJpegRows(pixels.data(), width, height, width * 3, 90, &out, &AppendToByteArray);
    EXPECT_TRUE(encoded);
    return std::string(reinterpret_cast<const char*>(out.Data()), out.Size());
}

// The PNG with its header's sides replaced (and the header's CRC made to match).
inline std::string WithClaimedSize(std::string png, uint32_t width, uint32_t height)
{
    auto put = [&](size_t at, uint32_t value) {
        for (int index = 0; index < 4; ++index)
            png[at + size_t(index)] = char(value >> (8 * (3 - index)));
    };
    // Signature (8), then the header chunk: length (4), "IHDR", width, height, 5 more bytes.
    put(16, width);
    put(20, height);
    const std::string header = png.substr(12, 17);
    put(29, Crc32::Finish(Crc32::Update(Crc32::Start, header.data(), header.size())));
    return png;
}

inline HttpTest::Route Served(std::string body)
{
    HttpTest::Route route;
    route.body = std::make_shared<const std::string>(std::move(body));
    route.pieceSize = 700;
    return route;
}

}  // namespace ServedPictures
