// Fuzz target of the archive stream converter (ArchiveStreamConverter, unthreaded), fed a
// block archive in pieces of random sizes as a download delivers it.
//
// Input: byte 0 picks the receiver's codec (modulo 4: codecs 0 to 3); byte 1 the output block
// size (256 bytes times 1 to 256); byte 2 seeds the piece sizes; the rest is the archive. Every
// Feed must answer 0, 1 or -1 and a refused conversion must stay refused. When Finish
// succeeds, a copy holds exactly the archive's bytes (its declared size from the input's
// start), and a re-encode mounts as an archive whose data space and directory equal those of
// the input read directly (a mount over the input's bytes).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/labelled_new.h"
#include "files/archive/archive_file_system.h"
#include "files/archive/archive_stream_converter.h"
#include "files/file_system.h"
#include "files/streams/memory_stream.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/fuzz_run_folder.h"

namespace {

constexpr size_t HeaderSize = 3;
// Data spaces larger than this are converted but not compared.
constexpr uint64_t ComparedDataSize = 8u << 20;

// A broken promise names itself before the trap, so that a saved input explains itself.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "archive_converter_fuzz: %s\n", what);
    __builtin_trap();
}

const std::string& OutputPath()
{
    static const std::string path = [] {
        FuzzLog::Capture();
        FileSystem::Create();
        return FuzzRunFolder::Get("archive_converter_fuzz") + "/converted.archive";
    }();
    return path;
}

struct Receiver final : ArchiveConverterReceiver {
    bool OnArchiveMounted(ArchiveStreamConverter& converter, ArchiveFileSystem&) override
    {
        ++mountedCalls;
        return converter.OpenOutput(path, codec, blockSize);
    }
    bool OnDirectoryKnown(ArchiveStreamConverter&, ArchiveFileSystem&) override
    {
        ++directoryCalls;
        return true;
    }
    const char* path = nullptr;
    uint32_t codec = 0;
    uint32_t blockSize = 0;
    int mountedCalls = 0;
    int directoryCalls = 0;
};

struct Piece {
    uint32_t state;
    size_t Next(size_t limit)
    {
        state = state * 1103515245u + 12345u;
        // Mostly small pieces, now and then a large one.
        const uint32_t value = state >> 8;
        const size_t size = (value & 7) == 0 ? 1 + value % 65536 : 1 + value % 97;
        return size < limit ? size : limit;
    }
};

// The whole data space of a mounted archive; false when it cannot be read whole.
bool ReadDataSpace(ArchiveFileSystem& archive, std::vector<uint8_t>& out)
{
    const uint64_t size = archive.DataSize();
    out.assign(size_t(size), 0);
    uint64_t done = 0;
    while (done < size) {
        uint64_t read = 0;
        if (!archive.Read(done, size - done, out.data() + done, read) || read == 0)
            return false;
        done += read;
    }
    return true;
}

bool SameNodes(const ArchiveNodeList& a, const ArchiveNodeList& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t index = 0; index < a.size(); ++index) {
        if (a[index].offset != b[index].offset || a[index].size != b[index].size || a[index].flags != b[index].flags ||
            a[index].path != b[index].path)
            return false;
    }
    return true;
}

void CompareCopyWithInput(const std::vector<uint8_t>& input, uint64_t archiveSize, const std::string& outputPath)
{
    const std::string output = FuzzRunFolder::ReadFile(outputPath);
    if (archiveSize > input.size() || output.size() != archiveSize ||
        (archiveSize > 0 && std::memcmp(output.data(), input.data(), output.size()) != 0))
        Fail("the copy differs from the archive's bytes");
}

void CompareReencodeWithInput(std::vector<uint8_t>& input, const std::string& outputPath)
{
    FileEntry entry;
    MakeMemoryFile(entry, Label54, MemoryStreamMode::ReadOnly, input.data(), input.size(), false);
    ArchiveFileSystem* original = NewLabelled<ArchiveFileSystem>(Label54);
    ArchiveFileSystem* converted = NewLabelled<ArchiveFileSystem>(Label54);
    if (original->MountEntry(entry, 0) != 0)
        Fail("the converted input does not mount");
    if (converted->Mount(outputPath.c_str(), 0) != 0)
        Fail("the output does not mount");
    if (original->DataSize() != converted->DataSize())
        Fail("the output's data size differs");
    if (original->DataSize() <= ComparedDataSize) {
        std::vector<uint8_t> originalData;
        std::vector<uint8_t> convertedData;
        if (!ReadDataSpace(*original, originalData))
            Fail("the converted input's data cannot be read");
        if (!ReadDataSpace(*converted, convertedData))
            Fail("the output's data cannot be read");
        if (originalData != convertedData)
            Fail("the output's data differs");
        if (!converted->IsDirectoryKnown())
            Fail("the output's directory is unknown");
        if (original->IsDirectoryKnown() && !SameNodes(original->Nodes(), converted->Nodes()))
            Fail("the output's directory differs");
    }
    original->Release();
    converted->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& outputPath = OutputPath();
    if (size < HeaderSize)
        return 0;
    std::remove(outputPath.c_str());
    Receiver receiver;
    receiver.path = outputPath.c_str();
    receiver.codec = data[0] % 4;
    receiver.blockSize = 256u * (1u + data[1]);
    Piece pieces{data[2]};
    std::vector<uint8_t> input(data + HeaderSize, data + size);

    bool finished = false;
    bool copied = false;
    uint64_t archiveSize = 0;
    {
        ArchiveStreamConverter converter(&receiver, false);
        bool refused = false;
        for (size_t offset = 0; offset < input.size();) {
            const size_t piece = pieces.Next(input.size() - offset);
            const int32_t result = converter.Feed(input.data() + offset, piece);
            if (result < -1 || result > 1 || (refused && result != -1))
                Fail("Feed answered out of its range, or again after refusing");
            refused = result == -1;
            offset += piece;
        }
        uint32_t crc = 0;
        finished = converter.Finish(crc);
        if (finished && (receiver.mountedCalls != 1 || receiver.directoryCalls != 1))
            Fail("a finished conversion did not tell its receiver once of each step");
        copied = converter.IsCopyMode();
        if (converter.IsMounted())
            archiveSize = converter.Archive()->Header().archiveSize;
    }
    if (finished && copied)
        CompareCopyWithInput(input, archiveSize, outputPath);
    else if (finished)
        CompareReencodeWithInput(input, outputPath);
    return 0;
}
