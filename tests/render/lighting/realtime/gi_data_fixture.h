/*
 * Lets tests feed bytes held in memory to the lighting library and read back what it reports. The
 * stream serves reads from the bytes it was built with, and the collector registers itself as the
 * library's hooks on construction and clears the registration on destruction, so two overlapping
 * collectors would disturb each other.
 */
#pragma once
// Test helpers: the data files' bytes and writers (tools/gi_data_files.h), a memory stream the
// library's readers can read, hashes, and a collector of the library's reports.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/hash/hash128.h"
#include "platform/realtime_gi/realtime_gi_library.h"
#include "tools/gi_data_files.h"

namespace gi_fixture {

using namespace GIDataFiles;

class MemoryStream final : public GIStream {
public:
    explicit MemoryStream(Bytes data) : bytes(std::move(data)) {}
    bool IsOk() const override { return ok; }
    uint64_t Read(void* destination, uint64_t elementSize, uint64_t count) override
    {
        if (elementSize == 0 || count == 0)
            return 0;
        const uint64_t n = elementSize * count;
        const uint64_t available = position < bytes.size() ? bytes.size() - position : 0;
        const uint64_t taken = n < available ? n : available;
        if (taken > 0)
            std::memcpy(destination, bytes.data() + position, taken);
        position += taken;
        // A short read still delivers what is left, and nothing sets ok back afterwards. With 10
        // bytes, a read of 3 elements of 4 copies all 10 and returns 2.
        if (taken != n)
            ok = false;
        return taken / elementSize;
    }
    uint64_t Write(const void*, uint64_t, uint64_t) override { return 0; }
    // Positions past the end are accepted: Remaining then gives 0 and the next non-empty read
    // fails.
    bool Seek(uint64_t newPosition) override
    {
        position = newPosition;
        return true;
    }
    uint64_t Position() const override { return position; }
    uint64_t Remaining() const override { return position < bytes.size() ? bytes.size() - position : 0; }

private:
    Bytes bytes;
    uint64_t position = 0;
    bool ok = true;
};

inline Hash128 HashOf(uint8_t first, uint8_t last = 0)
{
    Hash128 hash;
    hash.bytes[0] = first;
    hash.bytes[15] = last;
    // The fixed byte keeps even HashOf(0) from being all zero.
    hash.bytes[7] = 0x5A;
    return hash;
}

// Keeps the library's level-16 reports for a test.
class GIReportCollector final : public GIHooks {
public:
    GIReportCollector() { GIRegisterHooks(this); }
    ~GIReportCollector() override { GIRegisterHooks(nullptr); }
    void Report(int32_t level, const char* text) override { reports.push_back({level, text}); }
    struct Entry {
        int32_t level;
        std::string text;
    };
    std::vector<Entry> reports;
};

}  // namespace gi_fixture
