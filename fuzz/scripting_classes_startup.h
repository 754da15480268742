#pragma once
// The start-up shared by the fuzz targets of the scripting classes' stored reads: the object
// system with the core and scripting classes and their transfers, once per process, without a
// script runtime; the stored read that a selector picks; and the round-trip check of what a read
// left in an object.

#include <cstddef>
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

// The stored read that two selector bits pick (0 native, 1 swapped, 2 by name, 3 by name of data
// in the other byte order), a read by name against the class's current tree.
inline void ReadObjectBySelector(NativeObject& object, uint32_t read, const uint8_t* data, size_t size)
{
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(object, tree, 0);
    const FuzzReadContext context = read == 0   ? FuzzReadContext::Native
                                    : read == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::ByName;
    ReadObjectFromFuzzInput(object, context, &tree, read == 3, data, size);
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
