#pragma once
// The start-up shared by the fuzz targets of the scripting classes' stored reads: the object
// system with the core and scripting classes and their transfers, once per process, without a
// script runtime; and the round-trip check of what a read left in an object.

#include <cstdint>
#include <vector>

#include "core/containers/common_string_set.h"
#include "fuzz/object_read_fuzz.h"
#include "fuzz/fuzz_log_capture.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "scripting/scripting_classes.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/object_copy.h"

inline void StartScriptingClassesOnce()
{
    static const bool started = [] {
        FuzzLog::Capture();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterScriptingClasses();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterScriptingClassTransfers();
        return true;
    }();
    (void)started;
}

// A write that fails is a fault of the read that left the object: the target stops there.
inline std::vector<uint8_t> WrittenObjectBytes(NativeObject& object)
{
    DynamicArray<uint8_t> buffer(LabelTempThread);
    if (!WriteObjectToBuffer(buffer, object, 0))
        __builtin_trap();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// Whatever a read left must write, read back into a fresh object of the class and write the
// same bytes again.
inline void CheckWrittenBytesRoundTrip(const TypeRecord& record, NativeObject& object)
{
    const std::vector<uint8_t> written = WrittenObjectBytes(object);
    NativeObject* copy = ProduceObject(&record, 0, LabelCoreRecords, CreateMode::Normal);
    ReadObjectFromFuzzInput(*copy, FuzzReadContext::Native, nullptr, false, written.data(), written.size());
    if (WrittenObjectBytes(*copy) != written)
        __builtin_trap();
    NativeObject::Destroy(copy);
}
