#pragma once
// UIInstructionList: the instructions of one canvas, one per attached renderer slot and one
// marker per directly nested canvas, in draw order, with the totals the batching sizes its
// buffers by and the canvas's dirty bits. Renderers reach their instruction through a
// UIInstructionSlot; the list points back at each slot so that clearing the list detaches
// them all.
//
// Main thread; the batching jobs read the instructions while the canvas's batch fence is
// pending, and the list is not changed before that fence completes.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "modules/ui/canvas/ui_batch_data.h"
#include "modules/ui/canvas/ui_render_instruction.h"

namespace UIInstructionDirty {
constexpr int16_t DrawData = 2;  // the batched draw data must be rebuilt
constexpr int16_t List = 4;      // the list itself must be gathered again
constexpr int16_t Both = DrawData | List;
}  // namespace UIInstructionDirty

class UIInstructionList;

struct UIInstructionSlot {
    UIInstructionList* list = nullptr;  // null while detached
    int32_t instructionIndex = -1;
    int32_t slotReferenceIndex = -1;
    int32_t drawNumber = -1;

    bool IsAttached() const { return list != nullptr; }
};

class UIInstructionList {
public:
    UIInstructionList() = default;
    UIInstructionList(const UIInstructionList&) = delete;
    UIInstructionList& operator=(const UIInstructionList&) = delete;
    ~UIInstructionList() { Release(); }

    // A fresh instruction for the slot, appended with the slot's reference; dirty bits 6.
    // False (slot left detached) when memory runs out.
    bool AddInstruction(UIInstructionSlot& slot);
    // A marker instruction (no slot) for a nested canvas; answers its index, -1 when memory runs
    // out.
    int32_t AddMarker();
    // Releases the slot's mesh data, forgets the slot and resets it; dirty bits 6.
    void Detach(UIInstructionSlot& slot);
    // Detaches every slot still pointing here, releases every mesh reference, empties both
    // arrays (keeping their buffers) and zeroes the totals.
    void Clear();
    // Clear, then frees both arrays.
    void Release();

    UIRenderInstruction* InstructionOf(const UIInstructionSlot& slot)
    {
        return slot.list == this ? &instructions[uint32_t(slot.instructionIndex)] : nullptr;
    }
    uint32_t Size() const { return instructions.Size(); }
    bool IsEmpty() const { return instructions.Size() == 0; }

    void MarkDirty(int16_t bits) { dirtyBits = int16_t(dirtyBits | bits); }
    void ClearDirty(int16_t bits) { dirtyBits = int16_t(dirtyBits & ~bits); }
    bool IsDirty(int16_t bits) const { return (dirtyBits & bits) != 0; }

    Matrix4x4f canvasMatrix;  // world-to-local of the root canvas's transform
    DynamicArray<UIInstructionSlot*> slotReferences{CanvasArrayLabel};
    DynamicArray<UIRenderInstruction> instructions{CanvasArrayLabel};
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    int16_t dirtyBits = 0;
};
