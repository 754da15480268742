#include "render/command_buffer_event_lists.h"

#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "render/command_buffer.h"

namespace {

// The lists start after the count, at the lists' own alignment.
constexpr size_t ListsOffset = alignof(CommandBufferEventLists::List) > sizeof(int32_t)
                                   ? alignof(CommandBufferEventLists::List)
                                   : sizeof(int32_t);

}  // namespace

CommandBufferEventLists::List* CommandBufferEventLists::Lists() const
{
    return block != nullptr ? reinterpret_cast<List*>(static_cast<uint8_t*>(block) + ListsOffset) : nullptr;
}

bool CommandBufferEventLists::CheckEvent(int32_t event, const char* operation) const
{
    if (event >= 0 && event < eventCount && block != nullptr)
        return true;
    ReportAt(FormatString("CommandBufferEventLists::%s: event %d is outside the %d events", operation, event,
                          eventCount)
                 .c_str(),
             ReportMode::Error);
    return false;
}

bool CommandBufferEventLists::Construct(int32_t count)
{
    Destroy();
    if (count < 0)
        return false;
    const size_t bytes = ListsOffset + size_t(count) * sizeof(List);
    block = MemAlloc(bytes, alignof(List) > 16 ? alignof(List) : 16, LabelNewDelete, 0);
    if (block == nullptr)
        return false;
    const int32_t stored = count;
    std::memcpy(block, &stored, sizeof(stored));
    eventCount = count;
    List* lists = Lists();
    for (int32_t index = 0; index < count; ++index)
        new (&lists[index]) List(Label68);
    return true;
}

CommandBufferEventLists::List* CommandBufferEventLists::GetList(int32_t event)
{
    return event >= 0 && event < eventCount && block != nullptr ? &Lists()[event] : nullptr;
}

const CommandBufferEventLists::List* CommandBufferEventLists::GetList(int32_t event) const
{
    return event >= 0 && event < eventCount && block != nullptr ? &Lists()[event] : nullptr;
}

uint32_t CommandBufferEventLists::TotalCount() const
{
    uint32_t total = 0;
    for (int32_t event = 0; event < eventCount; ++event)
        total += Lists()[event].Size();
    return total;
}

bool CommandBufferEventLists::Add(int32_t event, CommandBuffer* buffer)
{
    if (!CheckEvent(event, "Add") || buffer == nullptr)
        return false;
    if (!Lists()[event].PushBack(buffer))
        return false;
    buffer->AddRef();
    return true;
}

void CommandBufferEventLists::Remove(int32_t event, CommandBuffer* buffer)
{
    if (!CheckEvent(event, "Remove"))
        return;
    List& list = Lists()[event];
    uint32_t kept = 0;
    uint32_t removed = 0;
    for (uint32_t index = 0; index < list.Size(); ++index) {
        if (list[index] == buffer)
            ++removed;
        else
            list[kept++] = list[index];
    }
    if (removed == 0)
        return;
    // Borrowed storage is written only when something is removed, and then in place as the
    // walk over it would.
    list.Resize(kept);
    for (uint32_t count = 0; count < removed; ++count)
        buffer->Release();
}

void CommandBufferEventLists::ClearAll()
{
    List* lists = Lists();
    for (int32_t event = 0; event < eventCount; ++event) {
        for (CommandBuffer* buffer : lists[event])
            buffer->Release();
        lists[event].ClearAndFree();
    }
}

void CommandBufferEventLists::Destroy()
{
    ClearAll();
    if (block == nullptr)
        return;
    List* lists = Lists();
    for (int32_t event = eventCount - 1; event >= 0; --event)
        lists[event].~List();
    MemFree(block, LabelNewDelete);
    block = nullptr;
    eventCount = 0;
}

void CommandBufferEventLists::RemoveEvent(int32_t event)
{
    if (!CheckEvent(event, "RemoveEvent"))
        return;
    List& list = Lists()[event];
    for (CommandBuffer* buffer : list)
        buffer->Release();
    list.ClearAndFree();
}

void CommandBufferEventLists::PrepareEvent(int32_t event, GlobalShaderProperties& globals, RenderNodeQueue& queue)
{
    if (List* list = GetList(event))
        for (CommandBuffer* buffer : *list)
            buffer->Prepare(globals, queue);
}

void CommandBufferEventLists::ExecuteEvent(int32_t event, GlobalShaderProperties& globals, RenderNodeQueue& queue)
{
    if (List* list = GetList(event))
        for (CommandBuffer* buffer : *list)
            buffer->Execute(globals, queue);
}

void CommandBufferEventLists::ApplyGlobalsEvent(int32_t event, GlobalShaderProperties& globals)
{
    if (List* list = GetList(event))
        for (CommandBuffer* buffer : *list)
            buffer->ApplyGlobals(globals);
}

void CommandBufferEventLists::FinishAll()
{
    List* lists = Lists();
    for (int32_t event = 0; event < eventCount; ++event)
        for (CommandBuffer* buffer : lists[event])
            buffer->FinishExecution();
}

bool CommandBufferEventLists::CopyConstruct(CommandBufferEventLists& source)
{
    if (&source == this)
        return true;
    if (!Construct(source.eventCount))
        return false;
    List* mine = Lists();
    List* theirs = source.Lists();
    // Copies first, so that running out of memory leaves the source as it was.
    for (int32_t event = 0; event < eventCount; ++event) {
        if (!mine[event].Resize(theirs[event].Size())) {
            Destroy();
            return false;
        }
        for (uint32_t index = 0; index < theirs[event].Size(); ++index)
            mine[event][index] = nullptr;
    }
    bool complete = true;
    for (int32_t event = 0; event < eventCount && complete; ++event) {
        for (uint32_t index = 0; index < theirs[event].Size(); ++index) {
            CommandBuffer* copy = CommandBuffer::CopyConstruct(*theirs[event][index]);
            if (copy == nullptr) {
                complete = false;
                break;
            }
            mine[event][index] = copy;
        }
    }
    if (!complete) {
        for (int32_t event = 0; event < eventCount; ++event) {
            for (CommandBuffer* copy : mine[event])
                if (copy != nullptr)
                    copy->Release();
            mine[event].Resize(0);
        }
        Destroy();
        return false;
    }
    // Swap places: this takes the originals, the source the copies.
    for (int32_t event = 0; event < eventCount; ++event)
        for (uint32_t index = 0; index < theirs[event].Size(); ++index) {
            CommandBuffer* original = theirs[event][index];
            theirs[event][index] = mine[event][index];
            mine[event][index] = original;
        }
    return true;
}
