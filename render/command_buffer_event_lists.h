#pragma once
// CommandBufferEventLists: the command buffers that scripts attach to numbered events of a
// camera (23 events) or a light's shared data (4 events), one ordered list per event. Each entry
// holds one reference on its buffer; a buffer may appear several times in one list and in
// several lists. The lists live in one block: a 32-bit count followed by the lists, each a
// DynamicArray of buffer pointers under label 68.
//
// Threads: the lists change on the thread that owns the camera or light; the passes run on the
// rendering thread; only the buffers' reference counts are atomic. An event index outside
// 0 .. count - 1 is reported and changes nothing.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class CommandBuffer;
class GlobalShaderProperties;
class RenderNodeQueue;

class CommandBufferEventLists {
public:
    using List = DynamicArray<CommandBuffer*>;

    CommandBufferEventLists() = default;
    ~CommandBufferEventLists() { Destroy(); }
    CommandBufferEventLists(const CommandBufferEventLists&) = delete;
    CommandBufferEventLists& operator=(const CommandBufferEventLists&) = delete;

    // eventCount empty lists (any lists held before are destroyed first). False when memory
    // runs out or the count is negative (no lists then).
    bool Construct(int32_t eventCount);
    int32_t GetEventCount() const { return eventCount; }
    // Null for an event outside the lists.
    List* GetList(int32_t event);
    const List* GetList(int32_t event) const;
    // The sum of the list sizes.
    uint32_t TotalCount() const;

    // Appends the buffer and takes a reference on it.
    bool Add(int32_t event, CommandBuffer* buffer);
    // Removes every occurrence of the buffer from the event's list, in order, releasing one
    // reference per entry removed.
    void Remove(int32_t event, CommandBuffer* buffer);
    // Releases every buffer of every event and frees the lists' storage (borrowed storage is
    // left untouched); the lists stay, empty.
    void ClearAll();
    // ClearAll, then frees the block.
    void Destroy();
    // Releases every buffer of the event and frees its list's storage.
    void RemoveEvent(int32_t event);

    // The pass of every buffer of the event, in list order.
    void PrepareEvent(int32_t event, GlobalShaderProperties& globals, RenderNodeQueue& queue);
    void ExecuteEvent(int32_t event, GlobalShaderProperties& globals, RenderNodeQueue& queue);
    void ApplyGlobalsEvent(int32_t event, GlobalShaderProperties& globals);
    // FinishExecution on every buffer of every event.
    void FinishAll();

    // Makes lists of the source's sizes holding the source's buffers, and gives the source, in
    // the same places, deep copies of them: no reference count changes, so each buffer stays
    // referenced once (the copy-on-write of light data keeps the buffers scripts hold in the
    // copy that is written). False when memory runs out (this then holds no lists, the source
    // is unchanged).
    bool CopyConstruct(CommandBufferEventLists& source);

private:
    List* Lists() const;
    bool CheckEvent(int32_t event, const char* operation) const;

    void* block = nullptr;
    int32_t eventCount = 0;
};
