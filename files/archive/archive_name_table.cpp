/*
 * Guards the redirection map with its lock: Set and Erase take it exclusively, Lookup and
 * LiveCount shared. Lookup copies the value out under the lock, so no caller keeps a reference
 * into a table that may resize.
 */
#include "files/archive/archive_name_table.h"

ArchiveNameTable::ArchiveNameTable()
{
    map.set_empty_key(CoreString());
    map.set_deleted_key(CoreString(ArchiveNameTableDeletedKey));
}

void ArchiveNameTable::Set(const char* key, const char* value)
{
    RWLockWriteScope scope(lock);
    map[CoreString(key)] = value;
}

void ArchiveNameTable::Erase(const char* key)
{
    RWLockWriteScope scope(lock);
    map.erase(CoreString(key));
}

bool ArchiveNameTable::Lookup(std::string_view key, CoreString& out)
{
    // The reserved keys mark buckets rather than redirections, so they are refused before the map
    // is searched.
    if (key.empty() || key == ArchiveNameTableDeletedKey)
        return false;
    RWLockReadScope scope(lock);
    const auto found = map.find(CoreString(key));
    if (found == map.end())
        return false;
    out = found->second;
    return true;
}

uint32_t ArchiveNameTable::LiveCount()
{
    RWLockReadScope scope(lock);
    return uint32_t(map.size());
}
