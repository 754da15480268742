// Fuzz target of the block archive index reader: the signature sniffer, the header, the
// block-info section and the directory of every layout (ArchiveIsSignature and
// ArchiveFileSystem::MountEntry over a memory file of the input).
//
// A mount must end in 0, 1 or -1. After a successful mount the target reads the start of
// the data space, the start of every node and, for legacy compressed archives, enough of
// the stream to discover the directory; every read stays within the block caps.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/memory/labelled_new.h"
#include "files/archive/archive_file_system.h"
#include "files/archive/archive_format.h"
#include "files/file_handle.h"
#include "files/streams/memory_stream.h"
#include "fuzz/fuzz_log_capture.h"

namespace {

constexpr uint64_t ReadLength = 65536;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    std::vector<uint8_t> bytes(data, data + size);
    {
        FileEntry entry;
        MakeMemoryFile(entry, Label54, MemoryStreamMode::ReadOnly, bytes.data(), bytes.size(), false);
        FileHandle handle;
        if (handle.Open(entry, FileOpenMode::Read, 0)) {
            ArchiveInput input(handle, 0);
            ArchiveIsSignature(input);
        }
    }
    FileEntry entry;
    MakeMemoryFile(entry, Label54, MemoryStreamMode::ReadOnly, bytes.data(), bytes.size(), false);
    ArchiveFileSystem* archive = NewLabelled<ArchiveFileSystem>(Label54);
    const int32_t result = archive->MountEntry(entry, 0);
    if (result != 0 && result != 1 && result != -1)
        std::abort();
    if (result == 0) {
        std::vector<uint8_t> out(ReadLength);
        uint64_t read = 0;
        archive->Read(0, ReadLength, out.data(), read);
        for (const ArchiveNode& node : archive->Nodes())
            archive->Read(node.offset, node.size < ReadLength ? node.size : ReadLength, out.data(), read);
        archive->Read(ReadLength, ReadLength, out.data(), read);
    }
    archive->Release();
    return 0;
}
