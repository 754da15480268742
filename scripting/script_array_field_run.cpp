#include "scripting/script_array_field_run.h"

#include <cstring>

#include "scripting/script_api.h"
#include "serialize/remap_transfer.h"

namespace {

// Where the array reference lies: in the list object for a list, else in the run's host.
char* ArrayAddress(const ScriptArrayFieldRun& run)
{
    if (run.access.isList)
        return reinterpret_cast<char*>(run.list) + ScriptField::Offset(run.access.itemsField);
    return run.owner.ValueAddress(*run.info);
}

ScriptObjectPtr LoadReference(const char* address)
{
    ScriptObjectPtr value = nullptr;
    std::memcpy(&value, address, sizeof(value));
    return value;
}

}  // namespace

bool ScriptArrayField::OpenForRun(const ScriptFieldHost& host, const FieldInfo& info, ScriptArrayFieldRun& run)
{
    run = ScriptArrayFieldRun{};
    run.owner = host;
    run.info = &info;
    if (host.object == nullptr)
        return false;
    run.access = Open(host, info);
    if (!run.access.isList)
        return true;
    if (run.access.itemsField == nullptr)
        return false;
    run.countField = ScriptClass::FieldByName(info.typeClass, ListCountFieldName);
    if (run.countField == nullptr)
        return false;
    run.list = LoadReference(host.ValueAddress(info));
    if (run.list == nullptr) {
        run.list = ScriptObject::New(info.typeClass);
        if (run.list == nullptr)
            return false;
        ScriptObject::Construct(run.list);
        run.listIsNew = true;
    }
    return true;
}

ScriptArraySlot ScriptArrayField::Get(const ScriptArrayFieldRun& run)
{
    ScriptArraySlot slot;
    slot.array = static_cast<ScriptArrayPtr>(LoadReference(ArrayAddress(run)));
    if (slot.array == nullptr)
        return slot;
    if (run.access.isList) {
        int32_t count = 0;
        std::memcpy(&count, reinterpret_cast<char*>(run.list) + ScriptField::Offset(run.countField), sizeof(count));
        // A count beyond the element array would let a converter run off its end.
        const uint32_t length = ScriptArray::Length(slot.array);
        slot.length = count < 0 ? 0 : (static_cast<uint32_t>(count) > length ? static_cast<int32_t>(length) : count);
    } else {
        slot.length = static_cast<int32_t>(ScriptArray::Length(slot.array));
    }
    return slot;
}

void ScriptArrayField::StoreBack(const ScriptArrayFieldRun& run, const ScriptArraySlot& slot)
{
    if (!run.access.isList) {
        StoreReference(run.owner.object, ArrayAddress(run), slot.array);
        return;
    }
    StoreReference(run.list, ArrayAddress(run), slot.array);
    const int32_t count = slot.length < 0 ? 0 : slot.length;
    std::memcpy(reinterpret_cast<char*>(run.list) + ScriptField::Offset(run.countField), &count, sizeof(count));
    StoreReference(run.owner.object, run.owner.ValueAddress(*run.info), run.list);
}

bool ScriptArrayField::Resize(ScriptArraySlot& slot, ScriptClassPtr elementClass, uint32_t count)
{
    if (slot.array != nullptr && slot.length >= 0 && static_cast<uint32_t>(slot.length) == count)
        return true;
    ScriptArrayPtr array = ScriptArray::New(elementClass, 0, count);
    if (array == nullptr)
        return false;
    slot.array = array;
    slot.length = static_cast<int32_t>(count);
    return true;
}

ScriptArraySlot ScriptArrayField::EmptySlot(ScriptClassPtr elementClass)
{
    ScriptArraySlot slot;
    slot.array = ScriptArray::New(elementClass, 0, 0);
    slot.length = slot.array != nullptr ? 0 : -1;
    return slot;
}

void ScriptArrayField::StoreReference(void* owner, void* address, ScriptObjectPtr value)
{
    GetScriptRuntimeApi().SetFieldRef(static_cast<ScriptObjectPtr>(owner), address, value);
}

// ---- Adapters -------------------------------------------------------------------------------

void ScriptArrayField::FieldTree(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    ScriptArraySlot slot;
    ScriptArrayFieldRun run;
    if (frame.host.isObject && OpenForRun(frame.host, command.info, run))
        slot = Get(run);
    if (command.innerConverter != nullptr)
        command.innerConverter(slot, command, frame);
}

void ScriptArrayField::Write(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    ScriptArraySlot slot;
    ScriptArrayFieldRun run;
    if (OpenForRun(frame.host, command.info, run))
        slot = Get(run);
    if (slot.array == nullptr)
        slot = EmptySlot(command.info.valueClass);
    if (command.innerConverter != nullptr)
        command.innerConverter(slot, command, frame);
}

void ScriptArrayField::Read(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    ScriptArraySlot slot;
    ScriptArrayFieldRun run;
    const bool opened = OpenForRun(frame.host, command.info, run);
    if (opened)
        slot = Get(run);
    if (command.innerConverter != nullptr)
        command.innerConverter(slot, command, frame);
    if (opened && slot.length != -1)
        StoreBack(run, slot);
}

void ScriptArrayField::Remap(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    ScriptArraySlot slot;
    ScriptArrayFieldRun run;
    const bool opened = OpenForRun(frame.host, command.info, run);
    if (opened)
        slot = Get(run);
    if (slot.array == nullptr)
        slot = EmptySlot(command.info.valueClass);
    if (command.innerConverter != nullptr)
        command.innerConverter(slot, command, frame);
    if (opened && slot.length != -1 && static_cast<RemapTransfer*>(frame.context)->WritesBack())
        StoreBack(run, slot);
}

ScriptFieldConverterSet ScriptArrayField::Adapters()
{
    ScriptFieldConverterSet set;
    set.readNative = &Read;
    set.readSwapped = &Read;
    set.readByName = &Read;
    set.write = &Write;
    set.fieldTree = &FieldTree;
    set.remap = &Remap;
    return set;
}
