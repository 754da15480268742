#include "files/streams/whole_file_buffer.h"

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "files/file_system.h"

namespace {

constexpr uint32_t BufferAlignment = 16;

}  // namespace

bool WholeFileBuffer::Load(const char* path)
{
    Free();
    const uint64_t fileSize = FileSystem::GetFileSize(path);
    // The size is kept whole (never cut to 32 bits), and a failed read leaves no buffer, so
    // undefined bytes never become a side file.
    if (fileSize > UINT32_MAX) {
        ReportAt(FormatString("The file '%s' is too large to be loaded (4 GiB or more)", path).c_str(),
                 ReportMode::Error);
        return false;
    }
    size = static_cast<uint32_t>(fileSize);
    data = static_cast<uint8_t*>(MemAlloc(size != 0 ? size : 1, BufferAlignment, LabelFileEntries, 0));
    if (data != nullptr && FileSystem::ReadRange(path, data, 0, size))
        return true;
    ReportAt(FormatString("Could not read the file '%s'", path).c_str(), ReportMode::Error);
    Free();
    return false;
}

void WholeFileBuffer::Free()
{
    if (data != nullptr)
        MemFree(data, LabelFileEntries);
    data = nullptr;
    size = 0;
}
