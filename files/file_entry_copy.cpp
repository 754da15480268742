// Copying and moving entries between any two handlers (files/file_entry.h).

#include <algorithm>
#include <cstring>

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "files/file_entry.h"
#include "files/file_handle.h"
#include "files/file_system_handler.h"

namespace {

// Two entries without a handler do not count as the same, so a true answer also means that the
// handler can be called.
bool SameHandler(const FileEntry& a, const FileEntry& b)
{
    return a.handler != nullptr && a.handler == b.handler && a.accessor == b.accessor;
}

CoreString Suffixed(const char* path, const char* suffix)
{
    CoreString text(path);
    text += suffix;
    return text;
}

// The text after the last '/' or '\'.
const char* LastComponent(const char* path)
{
    // A path with no separator is its own last component; one that ends in '/' gives an empty
    // name.
    const char* name = path;
    for (const char* at = path; *at != 0; ++at) {
        if (*at == '/' || *at == '\\')
            name = at + 1;
    }
    return name;
}

void ReportCleanupFailed(const FileEntry& source, const FileEntry& target)
{
    ReportAt(FormatString("Cleaning up after copying '%s' to '%s' failed: '%s' could not be deleted", source.path,
                          target.path, target.path)
                 .c_str(),
             ReportMode::Error);
}

// The third path tells where the data can be found: the backup path when called from MoveTo, the
// target path when called from CopyThenDelete.
void ReportRestoreFailed(const FileEntry& source, const FileEntry& target, const char* third)
{
    ReportAt(FormatString("Moving '%s' to '%s' failed and the previous state could not be restored: data now lies "
                          "under '%s'",
                          source.path, target.path, third)
                 .c_str(),
             ReportMode::ErrorAlt);
}

// Succeeds only if the whole announced size was written and the writer closed without failure. On
// false a partial target may remain: CopyTo leaves it in place, and CopyThenDelete tries to delete
// it.
bool CopyFileBytes(FileEntry& source, FileEntry& target)
{
    FileHandle reader;
    FileHandle writer;
    if (!reader.Open(source, FileOpenMode::Read, 0) || !writer.Open(target, FileOpenMode::Write, 0))
        return false;
    const uint64_t size = reader.GetSize();
    // A 100-byte file gets a 100-byte buffer; with full reads, a 100000-byte file is copied as
    // 65536 and then 34464 bytes.
    const uint64_t pieceSize = std::min(size, FileCopyPieceSize);
    if (pieceSize == 0)
        return writer.Close();
    DynamicArray<uint8_t> buffer(LabelTempThread);
    if (!buffer.Resize(static_cast<uint32_t>(pieceSize)))
        return false;
    uint64_t total = 0;
    while (total < size) {
        uint64_t read = 0;
        if (!reader.Read(pieceSize, buffer.Data(), read))
            break;
        // A source that answers with nothing before the announced size would be read forever.
        if (read == 0)
            break;
        uint64_t written = 0;
        if (!writer.Write(read, buffer.Data(), written) || written != read)
            return false;
        total += written;
    }
    // Close stands first so that it also runs after a short read, where the size comparison then
    // gives false.
    return writer.Close() && total == size;
}

}  // namespace

// Calls itself for each child of a directory; a file goes to the handler's own Copy or, across
// handlers, to CopyFileBytes. The first child that fails ends the copy, and what was copied before
// it stays at the target.
bool FileEntry::CopyTo(FileEntry& target, uint32_t flags)
{
    if (handler == nullptr || target.handler == nullptr)
        return false;
    if ((flags & FileCopyOverwrite) != 0)
        target.Delete(true);
    if (IsDirectory()) {
        DynamicArray<EnumeratedEntry> listed(Label68);
        // The listing is complete before the target directory is created, so a target newly made
        // inside the source is not among the children to copy.
        if (!handler->Enumerate(*this, listed, false, 0, 0))
            return false;
        target.CreateDirectory();
        // Children overwrite, unless the caller asked to skip existing files (the restore of
        // a failed directory move must not delete what is left of the source).
        const uint32_t childFlags =
            (flags & FileCopySkipExisting) != 0 ? FileCopySkipExisting : FileCopyOverwrite;
        for (const EnumeratedEntry& record : listed) {
            FileEntry child(record.path);
            CoreString childTarget(target.path);
            childTarget += '/';
            childTarget += LastComponent(record.path);
            FileEntry targetChild(childTarget.c_str());
            if (!child.CopyTo(targetChild, childFlags))
                return false;
        }
        return true;
    }
    if ((flags & FileCopySkipExisting) != 0 && target.Exists())
        return true;
    if (SameHandler(*this, target))
        return handler->Copy(*this, target);
    return CopyFileBytes(*this, target);
}

// Tries a plain rename first and turns to copying and deleting only when the rename cannot serve
// this pair of entries.
bool FileEntry::MoveTo(FileEntry& target, uint32_t flags)
{
    if (handler == nullptr || target.handler == nullptr)
        return false;
    if (SameHandler(*this, target)) {
        if (handler->Rename(*this, target))
            return true;
    } else {
        error = FileEntryErrorCrossHandler;
    }
    // Any other error ends the move here, before an existing target has been parked under its
    // backup name.
    if (error != FileEntryErrorNotSupported && error != FileEntryErrorCrossHandler)
        return false;

    const bool backup = (flags & FileCopyBackup) != 0 && (flags & FileCopyOverwrite) == 0 && target.Exists();
    FileEntry backupEntry;
    if (backup) {
        // If the suffix makes the path longer than 1039 characters, the backup entry gets no
        // handler, the rename below fails, and the move stops before anything is copied.
        backupEntry.SetPath(Suffixed(target.path, FileCopyBackupSuffix).c_str());
        if (!target.Rename(backupEntry))
            return false;
        backupEntry.SetAttributes(FileAttributeReadOnly | FileAttributeHidden | FileAttributeTemporary,
                                  FileAttributeReadOnly | FileAttributeHidden);
    }
    if (CopyThenDelete(target, flags)) {
        if (backup && !backupEntry.Delete(true))
            ReportCleanupFailed(*this, backupEntry);
        return true;
    }
    if (backup) {
        FileEntry restored(target.path);
        if (!backupEntry.Rename(restored))
            ReportRestoreFailed(*this, target, backupEntry.path);
    }
    return false;
}

// The source is deleted only after the whole copy has succeeded, so a failed copy costs nothing
// but the target, which is removed again.
bool FileEntry::CopyThenDelete(FileEntry& target, uint32_t flags)
{
    if (!CopyTo(target, flags)) {
        if (!target.Delete(true) && target.Exists())
            ReportCleanupFailed(*this, target);
        return false;
    }
    if (IsDirectory()) {
        // Renaming moves the whole directory away from the source path before its deletion begins.
        // A path of 1037 characters plus the 3 of the suffix makes 1040, which is too long: the
        // temporary entry then has no handler and the directory is deleted under its own name.
        FileEntry temporary(Suffixed(path, FileMoveTemporarySuffix).c_str());
        bool renamed = false;
        if (SameHandler(*this, temporary))
            renamed = handler->Rename(*this, temporary);
        else
            error = FileEntryErrorCrossHandler;
        if (!renamed) {
            // An error of another kind leaves the source under its own path, so the copy is
            // withdrawn and the move fails.
            if (error != FileEntryErrorNotSupported && error != FileEntryErrorCrossHandler) {
                if (!target.Delete(true))
                    ReportCleanupFailed(*this, target);
                return false;
            }
            temporary = *this;
        }
        if (temporary.Delete(true))
            return true;
        error = temporary.error;
        FileEntry restoredSource(path);
        // Copies back from the target whatever the failed deletion took. If the directory was
        // deleted in place and held a and b, with only a gone, b is skipped and a is copied back.
        // After a successful rename the source path starts out empty, so everything is copied.
        if (!target.CopyTo(restoredSource, FileCopySkipExisting))
            ReportRestoreFailed(*this, target, target.path);
        return false;
    }
    if (Delete(false))
        return true;
    // The source could not be deleted, so the copy is removed to keep the file from existing at
    // both paths.
    if (!target.Delete(false))
        ReportCleanupFailed(*this, target);
    return false;
}
