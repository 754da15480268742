#include "scripting/script_array_field_run.h"

#include <cstring>

#include "scripting/script_api.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/transfer_by_name.h"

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

uint32_t ScriptArrayField::ReadStoredCount(StreamReadTransfer& reader, bool swapped, uint32_t minimumBytes)
{
    uint32_t count = 0;
    if (swapped)
        reader.ReadSwapped32(count);
    else
        reader.Read32(count);
    return reader.StoredCountFits(count, minimumBytes) ? count : 0;
}

void ScriptArrayField::StoreReference(void* owner, void* address, ScriptObjectPtr value)
{
    GetScriptRuntimeApi().SetFieldRef(static_cast<ScriptObjectPtr>(owner), address, value);
}

// ---- Adapters -------------------------------------------------------------------------------

void ScriptArrayField::RunElements(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame, bool emptyWhenNone,
                                   StorePredicate storeWhen)
{
    ScriptElementRun run{frame};
    const bool opened = OpenForRun(frame.host, command.info, run.field);
    if (opened)
        run.slot = Get(run.field);
    if (emptyWhenNone && run.slot.array == nullptr)
        run.slot = EmptySlot(command.info.valueClass);
    run.before = run.slot;
    if (command.innerConverter != nullptr)
        command.innerConverter(run.slot, command, frame);
    if (opened && run.slot.length != -1 && storeWhen(run))
        StoreBack(run.field, run.slot);
}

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
    RunElements(command, frame, true, [](const ScriptElementRun&) { return false; });
}

void ScriptArrayField::Read(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    RunElements(command, frame, false, [](const ScriptElementRun&) { return true; });
}

void ScriptArrayField::ReadByName(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // A field the stored tree lacks is left as it was, a null list field too.
    RunElements(command, frame, false,
                [](const ScriptElementRun& run) { return static_cast<TransferByName*>(run.frame.context)->IsDone(); });
}

void ScriptArrayField::Remap(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    RunElements(command, frame, true,
                [](const ScriptElementRun& run) { return static_cast<RemapTransfer*>(run.frame.context)->WritesBack(); });
}

ScriptFieldConverterSet ScriptArrayField::Adapters()
{
    ScriptFieldConverterSet set;
    set.readNative = &Read;
    set.readSwapped = &Read;
    set.readByName = &ReadByName;
    set.write = &Write;
    set.fieldTree = &FieldTree;
    set.remap = &Remap;
    return set;
}
