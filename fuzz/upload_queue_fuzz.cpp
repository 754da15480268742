// Fuzz target of the texture upload queue's handling of a streamed texture: the streaming
// record's sizes and the resource file both come from the input. The request is checked,
// read through an injector over the input's file bytes (short when the record points past
// them), prepared when it is crunched or does not fit the device, and uploaded to the null
// device; the queue must end idle every time.
//
// Input: a 20-byte record, then the resource file.
//   u16 width, u16 height (each taken modulo 256), u8 format, u8 stored mip count,
//   u8 image count (modulo 8), u8 options (bit 0 needs conversion, bit 1 companion, bit 2 mipmapped,
//   bit 3 usage mode 6, bit 4 short read), u32 data size, u32 stream size, u32 file offset.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/graphics_classes_startup.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/texture_upload_queue.h"

namespace {

constexpr size_t RecordSize = 20;
constexpr size_t MaximumInputSize = 1 << 20;

// Reads finish when first asked about, from the input's file bytes.
class InputReader final : public TextureUploadReader {
public:
    void Submit(FileReadRequest& read) override { read.state = FileReadStateQueued; }
    uint32_t StateOf(FileReadRequest& read) override
    {
        if (read.state == FileReadStateQueued)
            Finish(read);
        return read.state;
    }
    void Wait(FileReadRequest& read) override { StateOf(read); }

    const uint8_t* file = nullptr;
    size_t fileSize = 0;
    bool cutShort = false;

private:
    void Finish(FileReadRequest& read) const
    {
        const uint64_t end = uint64_t(read.offset) + read.size;
        if (cutShort || end > fileSize) {
            read.state = FileReadStateFailed;
            return;
        }
        std::memcpy(read.buffer, file + read.offset, read.size);
        read.state = FileReadStateDone;
    }
};

uint32_t Read32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

uint16_t Read16(const uint8_t* at)
{
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < RecordSize || size > MaximumInputSize)
        return 0;
    GraphicsClassesStartup::StartOnce();
    InputReader reader;
    reader.file = data + RecordSize;
    reader.fileSize = size - RecordSize;
    TextureUploadQueue queue(&reader, nullptr);
    TextureUploadRequest* request = queue.AcquireRequest();
    const uint8_t options = data[7];
    request->textureId = 1;
    request->secondTextureId = 2;
    request->width = Read16(data) % 256;
    request->height = Read16(data + 2) % 256;
    request->format = data[4];
    request->dataMipCount = data[5];
    request->mipCount = data[5];
    request->imageCount = data[6] % 8;
    request->needsConversion = (options & 1) != 0;
    request->hasCompanion = (options & 2) != 0;
    request->hasMips = (options & 4) != 0;
    request->usageMode = (options & 8) != 0 ? 6 : 0;
    reader.cutShort = (options & 16) != 0;
    request->dataSize = Read32(data + 8);
    request->streamSize = Read32(data + 12);
    request->fileOffset = Read32(data + 16);
    request->path = "fuzz.resource";
    request->name = "fuzz";
    const TextureUploadHandle handle = queue.Submit(request);
    GraphicsDevice& device = *GetRealGraphicsDevice();
    for (int32_t step = 0; step < 8 && !TextureUploadQueue::IsDone(handle); ++step)
        queue.Step(device, 1000, 1, 0);
    // One more step finds the queue idle and frees its ring.
    queue.Step(device, 1000, 1, 0);
    if (!TextureUploadQueue::IsDone(handle) || queue.HasRing())
        __builtin_trap();
    return 0;
}
