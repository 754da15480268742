// Fuzz target of the stored reads of text assets, script assets and the script core, which come
// from content files and the global managers file: the native and byte-swapped stream reads and
// the read by name against the class's current tree.
//
// Input: one selector byte, then the stored bytes. Bit 3 of the selector picks the script core,
// else bit 0 the class (0 text asset, 1 script asset); bits 1-2 the read (0 native, 1 swapped,
// 2 by name, 3 by name of data in the other byte order). Every input is read into a fresh object; whatever the read leaves
// must write and read back to the same bytes, and a script asset then resolves its class
// (without a script runtime: status -7, whatever the names say).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/object_read_fuzz.h"
#include "fuzz/scripting_classes_startup.h"
#include "scripting/script_asset.h"
#include "scripting/script_class_info.h"
#include "scripting/script_core.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;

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
    const bool scriptAsset = (selector & 8) == 0 && (selector & 1) != 0;
    const TypeRecord& record = (selector & 8) != 0 ? ScriptCore::typeRecord
                               : scriptAsset       ? ScriptAsset::typeRecord
                                                   : TextAsset::typeRecord;
    const uint32_t read = (selector >> 1) & 3;
    NativeObject* object = ProduceObject(&record, 0, LabelCoreRecords, CreateMode::Normal);
    ReadObjectBySelector(*object, read, data, size);
    CheckWrittenBytesRoundTrip(record, *object);
    if (scriptAsset) {
        ScriptAsset& asset = static_cast<ScriptAsset&>(*object);
        asset.FullClassName();
        asset.ResolveClass();
        if (asset.ClassStatus() != ScriptClassStatus::NoClass)
            __builtin_trap();
    }
    NativeObject::Destroy(object);
    return 0;
}
