#include "files/handlers/handler_stack.h"

void HandlerStack::Add(FileSystemHandler* handler)
{
    if (handler != nullptr)
        handlers.PushBack(handler);
}

template <class Ask>
FileSystemHandler* HandlerStack::FirstThat(Ask ask)
{
    for (uint32_t index = handlers.Size(); index-- > 0;) {
        if (ask(*handlers[index]))
            return handlers[index];
    }
    return nullptr;
}

FileSystemHandler* HandlerStack::FirstHolding(FileEntry& entry)
{
    return FirstThat([&](FileSystemHandler& handler) { return handler.Exists(entry); });
}

bool HandlerStack::Open(FileEntry& entry, FileOpenMode mode, uint32_t flags)
{
    FileSystemHandler* opener =
        FirstThat([&](FileSystemHandler& handler) { return handler.Open(entry, mode, flags); });
    if (opener == nullptr)
        return false;
    entry.handler = opener;
    entry.accessor = opener;
    return true;
}

uint64_t HandlerStack::GetSize(FileEntry& entry)
{
    FileSystemHandler* holder = FirstHolding(entry);
    return holder != nullptr ? holder->GetSize(entry) : 0;
}

bool HandlerStack::OwnsPath(const char* path)
{
    return FirstThat([&](FileSystemHandler& handler) { return handler.OwnsPath(path); }) != nullptr;
}

void HandlerStack::ToFullPath(CoreString& out, const char* path)
{
    const char* text = path != nullptr ? path : "";
    const bool differs = FirstThat([&](FileSystemHandler& handler) {
        handler.ToFullPath(out, text);
        return out != text;
    }) != nullptr;
    if (!differs)
        out = text;
}

bool HandlerStack::IsFullPath(const char* path)
{
    return FirstThat([&](FileSystemHandler& handler) { return handler.IsFullPath(path); }) != nullptr;
}

bool HandlerStack::IsDirectory(FileEntry& entry)
{
    FileSystemHandler* holder = FirstHolding(entry);
    return holder != nullptr && holder->IsDirectory(entry);
}

bool HandlerStack::IsReadOnly(FileEntry& entry)
{
    FileSystemHandler* holder = FirstHolding(entry);
    return holder != nullptr && holder->IsReadOnly(entry);
}

bool HandlerStack::IsSystemEntry(FileEntry& entry)
{
    FileSystemHandler* holder = FirstHolding(entry);
    return holder != nullptr && holder->IsSystemEntry(entry);
}

FileTime HandlerStack::GetTime(FileEntry& entry)
{
    FileSystemHandler* holder = FirstHolding(entry);
    return holder != nullptr ? holder->GetTime(entry) : FileTime{};
}

bool HandlerStack::DeleteGuard(FileEntry& entry)
{
    return FirstThat([&](FileSystemHandler& handler) { return handler.DeleteGuard(entry); }) != nullptr;
}

bool HandlerStack::SetAttributes(FileEntry& entry, uint32_t mask, uint32_t value)
{
    return FirstThat([&](FileSystemHandler& handler) { return handler.SetAttributes(entry, mask, value); }) !=
           nullptr;
}

bool HandlerStack::CreateFile(FileEntry& entry)
{
    return FirstThat([&](FileSystemHandler& handler) { return handler.CreateFile(entry); }) != nullptr;
}

bool HandlerStack::CreateDirectory(FileEntry& entry)
{
    return FirstThat([&](FileSystemHandler& handler) { return handler.CreateDirectory(entry); }) != nullptr;
}

bool HandlerStack::Delete(FileEntry& entry, bool recursive)
{
    return FirstThat([&](FileSystemHandler& handler) { return handler.Delete(entry, recursive); }) != nullptr;
}

bool HandlerStack::Lock(FileEntry& entry, FileLockMode mode)
{
    return FirstThat([&](FileSystemHandler& handler) { return handler.Lock(entry, mode); }) != nullptr;
}

bool HandlerStack::Copy(FileEntry& source, FileEntry& target)
{
    return FirstThat([&](FileSystemHandler& handler) { return handler.Copy(source, target); }) != nullptr;
}

bool HandlerStack::Rename(FileEntry& source, FileEntry& target)
{
    return FirstThat([&](FileSystemHandler& handler) { return handler.Rename(source, target); }) != nullptr;
}

bool HandlerStack::Enumerate(FileEntry& entry, DynamicArray<EnumeratedEntry>& list, bool recursive,
                             uint32_t reserved, uint32_t filter)
{
    bool any = false;
    for (uint32_t index = handlers.Size(); index-- > 0;)
        any = handlers[index]->Enumerate(entry, list, recursive, reserved, filter) || any;
    return any;
}

bool HandlerStack::Exists(FileEntry& entry) { return FirstHolding(entry) != nullptr; }

bool HandlerStack::CheckAccess(FileEntry& entry, int32_t kind)
{
    return FirstThat([&](FileSystemHandler& handler) { return handler.CheckAccess(entry, kind); }) != nullptr;
}

bool HandlerStack::GetDirectoryOf(FileEntry& entry, CoreString& out)
{
    return FirstThat([&](FileSystemHandler& handler) { return handler.GetDirectoryOf(entry, out); }) != nullptr;
}
