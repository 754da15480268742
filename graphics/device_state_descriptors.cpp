/*
 * Fills in the plain blend state and sets it on a device through the device's own state creation.
 */
#include "graphics/device_state_descriptors.h"

#include "graphics/graphics_device.h"
#include "graphics/shaders/pass_render_state.h"

namespace {
constexpr uint8_t AllChannels = RenderStateCode::MaxWriteMask;
constexpr uint8_t FactorOne = BlendFactorCode::One;
constexpr uint8_t FactorZero = BlendFactorCode::Zero;
constexpr uint8_t OperationAdd = BlendOperationCode::Add;
}  // namespace

void BlendStateDescriptor::InitDefault()
{
    // Factors one and zero with add give source * 1 + destination * 0, so the source simply
    // replaces what the target holds.
    for (Target& target : targets)
        target = Target{AllChannels, FactorOne, FactorZero, FactorOne, FactorZero, OperationAdd, OperationAdd, 0};
    flags = 0;
}

void RestoreDefaultBlendState(GraphicsDevice& device)
{
    BlendStateDescriptor descriptor;
    descriptor.InitDefault();
    device.SetBlendState(device.CreateBlendState(&descriptor));
}
