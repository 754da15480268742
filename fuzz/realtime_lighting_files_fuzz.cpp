// Fuzz target of the realtime lighting data files' readers. Input: one byte of options, then
// the file. Options & 7 picks the reader: 0 to 3 the typed record reader of the layout, system
// record, descriptor and probe-set record types, read with options >> 3 as its read options
// (the five sub-array bits 0x01 to 0x10); 4 the length-prefixed block; 5 the float grid; 6 the store's probe record file; 7 the
// library's image. Whatever a read answers is freed, and the library's allocator must then hold
// no more blocks than before the input: a failing read frees what it took.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/realtime_gi/realtime_gi_library.h"
#include "render/lighting/realtime/gi_data_file_readers.h"
#include "render/lighting/realtime/lighting_data_map.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;

class InputStream final : public GIStream {
public:
    InputStream(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool IsOk() const override { return ok; }
    uint64_t Read(void* destination, uint64_t elementSize, uint64_t count) override
    {
        if (elementSize == 0 || count == 0 || count > UINT64_MAX / elementSize)
            return 0;
        const uint64_t n = elementSize * count;
        const uint64_t left = Remaining();
        const uint64_t taken = n < left ? n : left;
        if (taken > 0)
            std::memcpy(destination, data + position, taken);
        position += taken;
        ok = ok && taken == n;
        return taken / elementSize;
    }
    uint64_t Write(const void*, uint64_t, uint64_t) override { return 0; }
    bool Seek(uint64_t newPosition) override
    {
        position = newPosition;
        return true;
    }
    uint64_t Position() const override { return position; }
    uint64_t Remaining() const override { return position < size ? size - position : 0; }

private:
    const uint8_t* data;
    size_t size;
    uint64_t position = 0;
    bool ok = true;
};

constexpr GIRecordType RecordTypes[4] = {GIRecordType::SystemLayout, GIRecordType::SystemRecord,
                                         GIRecordType::SystemDescriptor, GIRecordType::ProbeSetRecord};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    const uint8_t options = data[0];
    InputStream stream(data + 1, size - 1);
    const int64_t live = GILiveBlockCount();
    const uint32_t reader = options & 7u;
    if (reader < 4) {
        void* record = ReadGITypedRecord(stream, RecordTypes[reader], uint32_t(options) >> 3);
        GIDestroyRecord(RecordTypes[reader], record);
    } else if (reader == 4) {
        FreeGIBlob(ReadGIBlob(stream));
    } else if (reader == 5) {
        GIFloatGrid* grid = GIFloatGrid::Create(0, 0);
        GIFloatGrid::Read(*grid, stream);
        GIFloatGrid::Destroy(grid);
    } else if (reader == 6) {
        DestroyProbeRecordArray(ReadProbeRecordFile(stream));
    } else {
        GIDestroyImage(GIReadImage(stream));
    }
    if (GILiveBlockCount() != live)
        std::abort();
    return 0;
}
