/*
 * Keeps two parallel arrays, instructions and slot references, and the indices by which each slot
 * finds its place in both. Entries are only appended, or all dropped by Clear, so stored indices
 * stay valid in between.
 */
#include "modules/ui/canvas/ui_instruction_list.h"

bool UIInstructionList::AddInstruction(UIInstructionSlot& slot)
{
    UIRenderInstruction fresh;
    fresh.instructionIndex = int32_t(instructions.Size());
    if (!instructions.PushBack(fresh))
        return false;
    // Both arrays must grow together, so the instruction just added is taken back when its
    // reference cannot be stored.
    if (!slotReferences.PushBack(&slot)) {
        instructions.Resize(instructions.Size() - 1);
        return false;
    }
    slot.list = this;
    slot.instructionIndex = int32_t(instructions.Size()) - 1;
    // Markers add an instruction but no reference, so the two indices can differ: after slot,
    // marker, slot, the second slot has instruction 2 and reference 1.
    slot.slotReferenceIndex = int32_t(slotReferences.Size()) - 1;
    MarkDirty(UIInstructionDirty::Both);
    return true;
}

int32_t UIInstructionList::AddMarker()
{
    UIRenderInstruction marker;
    marker.instructionIndex = int32_t(instructions.Size());
    marker.nested = 1;
    if (!instructions.PushBack(marker))
        return -1;
    MarkDirty(UIInstructionDirty::Both);
    return marker.instructionIndex;
}

void UIInstructionList::Detach(UIInstructionSlot& slot)
{
    if (slot.list != this)
        return;
    UIRenderInstruction& instruction = instructions[uint32_t(slot.instructionIndex)];
    if (instruction.meshData != nullptr) {
        instruction.meshData->Release();
        instruction.meshData = nullptr;
    }
    // The entry is nulled rather than removed, since removal would shift the indices held by later
    // slots.
    slotReferences[uint32_t(slot.slotReferenceIndex)] = nullptr;
    slot = UIInstructionSlot{};
    MarkDirty(UIInstructionDirty::Both);
}

void UIInstructionList::Clear()
{
    for (UIInstructionSlot* slot : slotReferences)
        if (slot != nullptr && slot->list == this) {
            slot->list = nullptr;
            slot->instructionIndex = -1;
            slot->slotReferenceIndex = -1;
        }
    for (UIRenderInstruction& instruction : instructions)
        if (instruction.meshData != nullptr) {
            instruction.meshData->Release();
            instruction.meshData = nullptr;
        }
    slotReferences.Resize(0);
    instructions.Resize(0);
    vertexTotal = 0;
    indexTotal = 0;
}

void UIInstructionList::Release()
{
    Clear();
    slotReferences.ClearAndFree();
    instructions.ClearAndFree();
}
