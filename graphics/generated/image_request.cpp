/*
 * Works in one pass: find the input and its slot, let the slot prepare itself, fill the pixels,
 * then post the link command. Each failure returns early, so a refused request posts no link. The
 * slot stays in state between calls, which is how a later request can find its memory ready.
 */
#include "graphics/generated/image_request.h"

#include <string>

#include "core/log/report.h"
#include "graphics/generated/generator_state.h"
#include "graphics/generated/material_job_manager.h"

void ProvideGeneratorImage(GeneratorState& state, int32_t index, const uint8_t* request, MaterialJobManager& manager)
{
    const GeneratorInput* input = nullptr;
    size_t slotIndex = 0;
    // Slots are numbered by image inputs alone, so slotIndex counts the image inputs before the
    // match: with inputs image, number, image, the third uses slot 1. The match is tested before
    // the count, or the input would count itself.
    for (const GeneratorInput& candidate : state.inputs) {
        if (candidate.index == index && candidate.valueType == InputValueType::Image) {
            input = &candidate;
            break;
        }
        if (candidate.valueType == InputValueType::Image)
            ++slotIndex;
    }
    if (input == nullptr || slotIndex >= state.imageSlots.size()) {
        manager.PostError("No image input for the generator's request", state.ownerId, 0);
        return;
    }
    ImageSlot& slot = state.imageSlots[slotIndex];
    ImageLayoutInfo info;
    switch (slot.Prepare(request, info)) {
    case ImageSlotResult::UnknownLayout:
    case ImageSlotResult::BadSize: {
        const uint8_t* width = request + GeneratorLayout::RequestWidth;
        const uint8_t* height = request + GeneratorLayout::RequestHeight;
        const int32_t w = int32_t(uint32_t(width[0]) | uint32_t(width[1]) << 8 | uint32_t(width[2]) << 16 | uint32_t(width[3]) << 24);
        const int32_t h = int32_t(uint32_t(height[0]) | uint32_t(height[1]) << 8 | uint32_t(height[2]) << 16 | uint32_t(height[3]) << 24);
        const std::string message = "The generator asked for the image input '" + std::string(input->name.c_str()) +
                                    "' in layout " + std::to_string(request[GeneratorLayout::RequestLayout]) + " at " +
                                    std::to_string(w) + " x " + std::to_string(h) + ", which cannot be given";
        ReportAt(message.c_str(), ReportMode::Error, state.ownerId);
        return;
    }
    case ImageSlotResult::OutOfMemory:
        manager.PostError("Out of memory for an image input", state.ownerId, 0);
        return;
    case ImageSlotResult::Ready:
    case ImageSlotResult::Reused:
        break;
    }
    // The readback has to fill slot.image before ConvertPixels reads it. A reused slot takes this
    // path too: its memory is kept, but its pixels are read again.
    if (slot.textureId != 0) {
        manager.RequestReadback(state, uint32_t(slot.textureId), *slot.image);
        slot.ConvertPixels(info);
    } else {
        slot.FillBlack(info);
    }
    if (state.package != nullptr)
        manager.PostLinkCommand(reinterpret_cast<uintptr_t>(state.package->instance), uint32_t(state.ownerId));
}
