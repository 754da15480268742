// Fuzz target of the crunch glue and the crunch layer under it.
//
// Input: a 4-byte header, then the crunched stream. Header byte 0 is the texture's width and
// byte 1 its height (each + 1, so 1 to 256), byte 2 the level count asked for (modulo 20,
// plus 1), byte 3 the image count (1 when even, 6 when odd). The stream is copied into a
// buffer of exactly its size. A decompressed result must be exactly the images' full chains,
// and every byte of it is read.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory/memory_manager.h"
#include "fuzz/fuzz_log_capture.h"
#include "graphics/texture/texture_block_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size < 4)
        return 0;
    const int32_t width = data[0] + 1, height = data[1] + 1;
    const int32_t levels = data[2] % 20 + 1;
    const int32_t images = (data[3] & 1) != 0 ? 6 : 1;
    std::vector<uint8_t> stream(data + 4, data + size);
    uint32_t bytes = uint32_t(stream.size());
    TextureFormatCode format = 28;
    uint8_t* unpacked =
        UnpackCrunchedToDXT(stream.empty() ? nullptr : stream.data(), bytes, format, levels, width, height, images,
                            LabelTempThread);
    if (unpacked == nullptr)
        return 0;
    if (bytes != uint32_t(images) * TextureFormat::FullChainSizeInBytes(width, height, format))
        __builtin_trap();
    uint32_t sum = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        sum += unpacked[i];
    MemFree(unpacked, LabelTempThread);
    return int(sum & 0);
}
