#pragma once
// Handle: a {record, version} reference to a playback node that stays safe to test after the
// node is gone. Handle records are pooled; releasing a record bumps its version, so every
// handle issued before the release stops being valid. Version 0 is never issued.
//
// Records come from a free list beside the playback system (pre-filled at start-up with
// records of version 11) and, once it is empty, from the heap (label 83, version 10). A
// record is never handed to a second node while the system lives: when its node is freed the
// record is retired (version bumped, owner cleared) and only freed at the system's teardown,
// so a stale handle reads a live record whose version no longer matches.

#include <cstdint>

#include "scripting/script_handle_checks.h"

class PlaybackNode;

struct HandleRecord {
    HandleRecord* next = nullptr;  // stack link of the free list
    int32_t version = 0;
    PlaybackNode* owner = nullptr;

    static constexpr int32_t AllocatedVersion = 10;

    // A record from the free list, or a new one of version 10 with no owner. Any thread.
    static HandleRecord* Take();
    // Ends every handle to the record's node: version bumped, owner cleared. The record stays
    // allocated (retired) until the playback system's teardown.
    static void Retire(HandleRecord* record);
};

struct Handle {
    HandleRecord* record = nullptr;
    int32_t version = 0;

    // The handle of no node: {null, 0}, which IsValid rejects.
    static constexpr Handle Null() { return Handle{}; }
    // The node's handle; the node takes a record on its first handle.
    static Handle Create(PlaybackNode* node);

    bool IsValid() const { return record != nullptr && record->version == version; }
    // The node of a valid handle, else null.
    PlaybackNode* Node() const { return IsValid() ? record->owner : nullptr; }
    // For script bindings: true for a valid handle; else a script exception is raised.
    bool CheckForScript() const { return ScriptCheckHandle(*this); }
    // As CheckForScript, except that a handle without record passes when allowNull is set.
    bool CheckForScriptOrNull(bool allowNull) const { return ScriptCheckHandleOrNull(*this, allowNull); }
};
static_assert(sizeof(Handle) == 16, "a handle is a record pointer and a 32-bit version, padded");
