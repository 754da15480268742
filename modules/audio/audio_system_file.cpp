/*
 * Opens, reads, seeks and closes files for the audio engine and answers in the engine's result
 * codes. Open checks the name, builds a FileHandle in memory of the audio module's label and hands
 * it out as an untyped pointer. Read and Seek cast that pointer back, and Close destroys the
 * handle and frees it. A pointer is therefore usable only between a successful Open and its one
 * Close.
 */
#include "modules/audio/audio_system_file.h"

#include <cstring>
#include <new>

#include "core/containers/core_string.h"
#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "files/file_entry.h"
#include "files/file_handle.h"
#include "files/file_system.h"
#include "modules/audio/audio_labels.h"
#include "platform/audio/audio_types.h"

namespace AudioSystemFile {

namespace {

using AudioEngine::Result::FileEndOfFile;
using AudioEngine::Result::FileError;
using AudioEngine::Result::FileNotFound;
using AudioEngine::Result::InvalidFileHandle;
using AudioEngine::Result::Ok;
using AudioEngine::Result::OutOfMemory;

// A relative name without "." or ".." steps that would climb out of the data: the only form a
// stored clip path may take.
bool IsConfinedName(const char* name)
{
    if (name == nullptr || name[0] == 0 || name[0] == '/' || name[0] == '\\')
        return false;
    const char* segment = name;
    while (true) {
        const char* end = segment;
        while (*end != 0 && *end != '/' && *end != '\\')
            ++end;
        const size_t length = static_cast<size_t>(end - segment);
        // Only a segment that is exactly ".." is refused: "a/../b" fails at its second segment,
        // while "a..b" is one segment of four characters and passes.
        if (length == 2 && segment[0] == '.' && segment[1] == '.')
            return false;
        if (*end == 0)
            return true;
        segment = end + 1;
    }
}

}  // namespace

int32_t Open(const char* name, uint32_t* fileSize, void** handle)
{
    if (!IsConfinedName(name)) {
        const CoreString message = FormatString("The audio engine asked for the file \"%s\", which lies outside the "
                                                "data; it is not opened.",
                                                name != nullptr ? name : "");
        ReportAt(message.c_str(), ReportMode::Error);
        return FileNotFound;
    }
    void* storage = MemAlloc(sizeof(FileHandle), alignof(FileHandle), AudioLabels::Module, AllocOptionAllowFailure);
    if (storage == nullptr)
        return OutOfMemory;
    auto* file = new (storage) FileHandle();
    const CoreString path = PathToAbsolute(name);
    FileEntry entry(path.c_str());
    if (!file->Open(entry, FileOpenMode::Read, 0)) {
        // The handle was built by placement new, so its destructor is called by hand before the
        // memory goes back under the same label.
        file->~FileHandle();
        MemFree(file, AudioLabels::Module);
        return FileNotFound;
    }
    if (fileSize != nullptr) {
        // Sizes are reported in 32 bits, so a 5 GiB file is reported as 4294967295 instead of
        // wrapping round to 1 GiB.
        const uint64_t size = entry.GetSize();
        *fileSize = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    }
    if (handle != nullptr)
        *handle = file;
    else
        Close(file);
    return Ok;
}

int32_t Close(void* handle)
{
    if (handle == nullptr)
        return FileError;
    auto* file = static_cast<FileHandle*>(handle);
    // The result is kept until the end because the handle is destroyed and freed even when closing
    // fails.
    const bool closed = file->Close();
    file->~FileHandle();
    MemFree(file, AudioLabels::Module);
    return closed ? Ok : FileError;
}

int32_t Read(void* handle, void* buffer, uint32_t size, uint32_t* bytesRead)
{
    if (handle == nullptr)
        return InvalidFileHandle;
    uint64_t read = 0;
    if (!static_cast<FileHandle*>(handle)->Read(size, buffer, read))
        return FileError;
    if (bytesRead != nullptr)
        *bytesRead = static_cast<uint32_t>(read);
    // A short read still delivers its bytes: asking for 4096 with 1000 left sets bytesRead to 1000
    // and answers FileEndOfFile.
    return read >= size ? Ok : FileEndOfFile;
}

int32_t Seek(void* handle, uint32_t position)
{
    if (handle == nullptr)
        return InvalidFileHandle;
    return static_cast<FileHandle*>(handle)->Seek(position, FileSeekBegin) ? Ok : FileError;
}

}  // namespace AudioSystemFile
