// Fuzz target of the generated-content cache file reader: the input is one cache file, opened
// as a memory file; its header is checked and it is read as an image of the three active
// formats the generated textures use. A read that succeeds must hand over exactly the bytes
// the header's size names.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/file.h"
#include "files/streams/memory_stream.h"
#include "fuzz/fuzz_log_capture.h"
#include "graphics/generated/cache_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    std::vector<uint8_t> bytes(data, data + size);
    FileEntry entry;
    MakeMemoryFile(entry, Label54, MemoryStreamMode::ReadOnly, bytes.data(), bytes.size(), false);
    File file;
    if (!file.OpenEntry(entry, FileOpenMode::Read, 0))
        return 0;
    const bool valid = CacheFile::CheckHeader(file);
    for (const TextureFormatCode format : {4, 10, 12}) {
        CachedImage image;
        if (!CacheFile::Read(file, image, format))
            continue;
        if (!valid || image.pixels == nullptr)
            __builtin_trap();
        const uint64_t bytesOfImage = CacheFile::ImageBytes(image.width, image.height, format, image.mipCount);
        // Touch the last byte: the sanitizer sees a block shorter than the header promised.
        volatile uint8_t last = image.pixels[bytesOfImage - 1];
        (void)last;
        image.FreePixels();
    }
    return 0;
}
