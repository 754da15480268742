#pragma once
// Opaque handles of the embedded managed runtime. Each is one pointer-sized word that only the
// runtime adapter that handed it out may look inside; null means none everywhere.
//
// Strings, arrays and exceptions are managed objects: their handle types convert implicitly to
// ScriptObjectPtr, and back only with a static_cast by code that knows the object's kind. The
// records behind the types are never defined or instantiated.

#include <cstdint>

#include "core/services/service_slots.h"

struct ScriptDomainRecord;
struct ScriptAssemblyRecord;
struct ScriptImageRecord;
struct ScriptClassRecord;
struct ScriptTypeRecord;
struct ScriptMethodRecord;
struct ScriptSignatureRecord;
struct ScriptFieldRecord;
struct ScriptAttributesRecord;
struct ScriptThreadRecord;
struct ScriptWalkRecord;
struct ScriptLoadErrorRecord;
struct ScriptObjectRecord {
    ScriptObjectRecord() = delete;
};
struct ScriptStringRecord : ScriptObjectRecord {};
struct ScriptArrayRecord : ScriptObjectRecord {};
struct ScriptExceptionRecord : ScriptObjectRecord {};

using ScriptDomainPtr = ScriptDomainRecord*;
using ScriptAssemblyPtr = ScriptAssemblyRecord*;
using ScriptImagePtr = ScriptImageRecord*;
using ScriptClassPtr = ScriptClassRecord*;
using ScriptTypePtr = ScriptTypeRecord*;
using ScriptMethodPtr = ScriptMethodRecord*;
using ScriptSignaturePtr = ScriptSignatureRecord*;
using ScriptFieldPtr = ScriptFieldRecord*;
using ScriptAttributesPtr = ScriptAttributesRecord*;
using ScriptThreadPtr = ScriptThreadRecord*;
using ScriptWalkPtr = ScriptWalkRecord*;
using ScriptLoadErrorPtr = ScriptLoadErrorRecord*;
using ScriptObjectPtr = ScriptObjectRecord*;
using ScriptStringPtr = ScriptStringRecord*;
using ScriptArrayPtr = ScriptArrayRecord*;
using ScriptExceptionPtr = ScriptExceptionRecord*;

// GC handles are the core's 32-bit ScriptGCHandle; InvalidScriptGCHandle (all bits set) means
// none. An adapter maps its runtime's own "no handle" value onto it.
static_assert(sizeof(ScriptGCHandle) == 4 && InvalidScriptGCHandle == 0xFFFFFFFFu);

// A method and whether its signature has an implicit this (an instance method). Pointer-sized
// method word plus the flag: 16 bytes on x86-64. The empty handle has a null method; callers
// test the method word.
struct ScriptMethodHandle {
    ScriptMethodPtr method = nullptr;
    uint8_t isInstance = 0;

    bool IsEmpty() const { return method == nullptr; }
    bool IsInstance() const { return isInstance != 0; }
    bool operator==(const ScriptMethodHandle&) const = default;
};
static_assert(sizeof(ScriptMethodHandle) == 16);

// The compiled method that contains a code address, as CodeInfo answers it: the method, a word
// the runtime keeps for itself, and the start address of the method's code.
struct ScriptCodeInfo {
    ScriptMethodPtr method = nullptr;
    void* reserved = nullptr;
    const void* codeStart = nullptr;
};

// A source position of compiled script code, as SourceLocation answers it; released with
// FreeSourceLocation.
struct ScriptSourceLocation {
    const char* file = nullptr;
    int32_t line = 0;
};

// A parsed assembly name, owned by the runtime once ParseAssemblyName succeeds and released
// with FreeAssemblyName.
struct ScriptAssemblyName {
    void* runtimeRecord = nullptr;
};
