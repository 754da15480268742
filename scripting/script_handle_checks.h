#pragma once
// The checks that script bindings run on a versioned node handle before they touch the node.
// A handle type H has `record` (a pointer; null for none), `version` (int32_t; 0 is never
// issued) and `bool IsValid() const` (the record's current version equals the handle's).
// Each check returns true or raises (scripting/script_exception.h) and does not return.

#include <cstdint>

#include "scripting/script_exception.h"

template <typename H>
bool ScriptCheckHandle(const H& handle)
{
    // The version test comes first: a zero handle is an unset one, not a null one.
    if (handle.version == 0)
        ScriptException::ThrowD("The handle is not set");
    if (handle.record == nullptr)
        ScriptException::ThrowNullReference("The handle has no node");
    if (!handle.IsValid())
        ScriptException::ThrowD("The handle's node was destroyed");
    return true;
}

template <typename H>
bool ScriptCheckHandleOrNull(const H& handle, bool allowNull)
{
    if (handle.version == 0)
        ScriptException::ThrowC("The handle is not set");
    if (handle.record == nullptr) {
        if (allowNull)
            return true;
        ScriptException::ThrowArgumentNull("handle");
    }
    if (!handle.IsValid())
        ScriptException::ThrowD("The handle's node was destroyed");
    return true;
}
