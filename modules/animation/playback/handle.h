#pragma once
// Handle: a {record, version} reference to a playback node that stays safe to test after the
// node is gone. Handle records are pooled; releasing a record bumps its version, so every
// handle issued before the release stops being valid. Version 0 is never issued.

#include <cstdint>

#include "scripting/script_handle_checks.h"

class PlaybackNode;

struct HandleRecord {
    HandleRecord* next = nullptr;  // stack link of the free list
    int32_t version = 0;
    PlaybackNode* owner = nullptr;
};

struct Handle {
    HandleRecord* record = nullptr;
    int32_t version = 0;

    bool IsValid() const { return record != nullptr && record->version == version; }
    // For script bindings: true for a valid handle; else a script exception is raised.
    bool CheckForScript() const { return ScriptCheckHandle(*this); }
    // As CheckForScript, except that a handle without record passes when allowNull is set.
    bool CheckForScriptOrNull(bool allowNull) const { return ScriptCheckHandleOrNull(*this, allowNull); }
};
