// Fuzz target of the stored reads of script behaviours, which come from content files: the
// native and byte-swapped stream reads and the read by name against the class's current tree.
//
// Input: one selector byte, then the stored bytes. Bits 0-1 of the selector pick the read (0
// native, 1 swapped, 2 by name, 3 by name of data in the other byte order). Every input is read
// into a fresh behaviour; whatever the read leaves must write and read back to the same bytes.
// Without a script runtime no class resolves, so the read must leave the behaviour without an
// instance and with no class info, or one of a missing class, whatever its script reference.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/object_read_fuzz.h"
#include "fuzz/scripting_classes_startup.h"
#include "scripting/behaviour.h"
#include "scripting/script_class_info.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;

Behaviour* NewBehaviour()
{
    return static_cast<Behaviour*>(ProduceObject(&Behaviour::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size == 0 || size > MaximumInputSize)
        return 0;
    StartScriptingClassesOnce();
    const uint8_t selector = data[0];
    ++data;
    --size;
    const uint32_t read = selector & 3;
    Behaviour* behaviour = NewBehaviour();
    if (behaviour == nullptr)
        __builtin_trap();
    ReadObjectBySelector(*behaviour, read, data, size);
    if (behaviour->Instance() != nullptr ||
        (behaviour->ClassInfo() != nullptr && behaviour->ClassStatus() != ScriptClassStatus::NoClass))
        __builtin_trap();
    behaviour->FullScriptClassName();
    behaviour->GetName();

    CheckWrittenBytesRoundTrip(Behaviour::typeRecord, *behaviour);
    NativeObject::Destroy(behaviour);
    return 0;
}
