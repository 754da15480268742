/*
 * Turns a pass's state values, constants or property references, into device descriptors, makes
 * state objects from them and sets those objects when drawing. ResolveRenderState does the reading
 * and range limiting; CreateRenderStates passes its result to the device, and PrepareRenderState
 * stores the handles under a key for FindPreparedRenderState to look up. ComputeRenderStateHash
 * condenses the current values of a list of properties into one number. ApplyPassRenderState works
 * only from a finished record, so changing a property afterwards has no effect until a new record
 * is made.
 */
#include "graphics/shaders/pass_render_state.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "core/hash/hash_functions.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_value_lookup.h"

namespace {

constexpr uint32_t StateHashSeed = 0x9747B28Cu;

int32_t Clamped(float value, int32_t high)
{
    // NaN is the one value that differs from itself.
    if (!(value == value))
        return 0;
    const float truncated = std::trunc(value);
    if (truncated <= 0.0f)
        return 0;
    if (truncated >= float(high))
        return high;
    return int32_t(truncated);
}

// The integer part of a value, kept within int32 (NaN gives 0).
int32_t IntegerPart(float value)
{
    if (!(value == value))
        return 0;
    // Double holds both int32 limits exactly. As a float, INT32_MAX would round up to 2147483648
    // and the cast could overflow.
    const double truncated = std::trunc(double(value));
    return int32_t(std::clamp(truncated, double(INT32_MIN), double(INT32_MAX)));
}

float Resolve(const ValueLookupSources& sources, const ShaderStateValue& value)
{
    return ResolveStateFloat(sources, value.value, value.property);
}

// Tests the description, not the resolved values: a group with any property reference counts as
// set, even if that property later resolves to "always" or to operation 0. Defaults are compare 8
// and three zero operations, so an untouched group is not set.
bool GroupIsSet(const StencilGroupState& group)
{
    if (group.compare.property != NoShaderPropertyId || group.compare.value != RenderStateCode::CompareAlways)
        return true;
    for (const ShaderStateValue& operation : group.operations)
        if (operation.property != NoShaderPropertyId || operation.value != 0.0f)
            return true;
    return false;
}

// The group's operations come in the order fail, depth fail, pass.
void WriteGroup(StencilFaceDescriptor& face, const StencilGroupState& group, const ValueLookupSources& sources)
{
    face.compare = uint8_t(Clamped(Resolve(sources, group.compare), RenderStateCode::MaxCompare));
    const auto operation = [&](int32_t index) {
        return uint8_t(Clamped(Resolve(sources, group.operations[index]), RenderStateCode::MaxStencilOperation));
    };
    face.failOperation = operation(0);
    face.depthFailOperation = operation(1);
    face.passOperation = operation(2);
}

}  // namespace

ResolvedRenderState ResolveRenderState(const PassRenderState& state, const ValueLookupSources& sources)
{
    ResolvedRenderState resolved;
    BlendStateDescriptor& blend = resolved.blend;
    // All targets get these values first, so without per-target blending the targets after the
    // first have fixed contents instead of leftovers.
    for (BlendStateDescriptor::Target& target : blend.targets) {
        target = BlendStateDescriptor::Target{};
        target.writeMask = RenderStateCode::MaxWriteMask;
        target.sourceFactor = 1;
        target.sourceAlphaFactor = 1;
    }
    blend.flags = state.perTargetBlending != 0 ? BlendFlagPerTarget : 0;
    // Without per-target blending only target 0 is read from the state.
    for (int32_t index = 0; index < state.TargetsInUse(); ++index) {
        const BlendTargetState& values = state.targets[index];
        BlendStateDescriptor::Target& target = blend.targets[index];
        target.writeMask = uint8_t(Clamped(Resolve(sources, values.writeMask), RenderStateCode::MaxWriteMask));
        const auto factor = [&](const ShaderStateValue& value) {
            return uint8_t(Clamped(Resolve(sources, value), RenderStateCode::MaxFactor));
        };
        const auto operation = [&](const ShaderStateValue& value) {
            return uint8_t(Clamped(Resolve(sources, value), RenderStateCode::MaxOperation));
        };
        target.sourceFactor = factor(values.sourceColor);
        target.destinationFactor = factor(values.destinationColor);
        target.sourceAlphaFactor = factor(values.sourceAlpha);
        target.destinationAlphaFactor = factor(values.destinationAlpha);
        target.colorOperation = operation(values.colorOperation);
        target.alphaOperation = operation(values.alphaOperation);
    }
    // Anything other than zero switches this on, including negative values and NaN, because no
    // clamping happens first. Depth write below follows the same rule.
    if (Resolve(sources, state.alphaToCoverage) != RenderStateCode::Off)
        blend.flags |= BlendFlagAlphaToCoverage;

    resolved.depth.depthWrite = Resolve(sources, state.depthWrite) != RenderStateCode::Off ? 1 : 0;
    resolved.depth.compareFunction = uint8_t(Clamped(Resolve(sources, state.depthCompare), RenderStateCode::MaxCompare));

    // Kept as a local because the clamped mode also decides below which faces the shared stencil
    // group applies to.
    const int32_t cull = Clamped(Resolve(sources, state.cullMode), RenderStateCode::CullBack);
    const float slope = Resolve(sources, state.slopeDepthBias);
    resolved.raster.cullMode = uint32_t(cull);
    resolved.raster.depthBias = IntegerPart(Resolve(sources, state.depthBias));
    resolved.raster.slopeDepthBias = slope;

    StencilStateDescriptor& stencil = resolved.stencil;
    stencil.enabled = 0;
    // The masks keep the low eight bits instead of being clamped: 255 stays 255, 256 becomes 0 and
    // -1 becomes 255.
    stencil.readMask = uint8_t(IntegerPart(Resolve(sources, state.stencilReadMask)));
    stencil.writeMask = uint8_t(IntegerPart(Resolve(sources, state.stencilWriteMask)));
    // A face whose group is not set keeps this compare, so enabling stencil for the other face
    // does not make this one reject pixels.
    stencil.front.compare = uint8_t(RenderStateCode::CompareAlways);
    stencil.back.compare = uint8_t(RenderStateCode::CompareAlways);
    const StencilGroupState* front = &state.stencil[PassRenderState::FrontFaces];
    const StencilGroupState* back = &state.stencil[PassRenderState::BackFaces];
    // A set shared group replaces the face's own group, but only for faces that culling leaves
    // visible. With CullBack the front uses the shared group and the back keeps its own; with
    // CullOff both use the shared one.
    if (GroupIsSet(state.stencil[PassRenderState::BothFaces])) {
        const StencilGroupState* both = &state.stencil[PassRenderState::BothFaces];
        if (cull == RenderStateCode::CullFront || cull == RenderStateCode::CullOff)
            back = both;
        if (cull == RenderStateCode::CullBack || cull == RenderStateCode::CullOff)
            front = both;
    }
    if (GroupIsSet(*front)) {
        WriteGroup(stencil.front, *front, sources);
        // One set group is enough to enable stencil for the whole state.
        stencil.enabled = 1;
    }
    if (GroupIsSet(*back)) {
        WriteGroup(stencil.back, *back, sources);
        stencil.enabled = 1;
    }
    return resolved;
}

PreparedRenderState CreateRenderStates(const PassRenderState& state, GraphicsDevice& device,
                                       const ValueLookupSources& sources)
{
    // Resolved once, so the kept blend descriptor is exactly the one the blend object was made
    // from.
    const ResolvedRenderState resolved = ResolveRenderState(state, sources);
    PreparedRenderState record;
    record.blend = device.CreateBlendState(&resolved.blend);
    record.depth = device.CreateDepthState(&resolved.depth);
    record.raster = device.CreateRasterState(&resolved.raster);
    record.stencil = device.CreateStencilState(&resolved.stencil);
    record.blendDescriptor = resolved.blend;
    return record;
}

bool PrepareRenderState(DynamicArray<PreparedRenderState>& records, const PassRenderState& state, int32_t key,
                        GraphicsDevice& device, const ValueLookupSources& sources)
{
    // Checked before anything is created, so a repeated key costs no device calls and the first
    // record for it stays, even if the property values have changed since.
    for (const PreparedRenderState& record : records)
        if (record.key == key)
            return false;
    PreparedRenderState record = CreateRenderStates(state, device, sources);
    record.key = key;
    return records.PushBack(record);
}

// The result points into the array, so it should not be held while records are being added. An
// unknown key falls back to the first record, which makes the order of preparation matter.
const PreparedRenderState* FindPreparedRenderState(const DynamicArray<PreparedRenderState>& records, int32_t key)
{
    for (const PreparedRenderState& record : records)
        if (record.key == key)
            return &record;
    return records.Size() != 0 ? &records[0] : nullptr;
}

uint32_t ComputeRenderStateHash(const ShaderPropertyId* ids, uint32_t count, const ValueLookupSources& sources)
{
    if (count == 0)
        return 0;
    std::vector<float> values(count);
    // Only the first component counts. The hash runs over the raw float bytes in id order, so
    // reordering the ids changes it, and 0.0 and -0.0 hash differently.
    for (uint32_t index = 0; index < count; ++index)
        values[index] = LookupFloatValue(sources, ids[index], nullptr).values[0];
    return MurmurHash2A(values.data(), values.size() * sizeof(float), StateHashSeed);
}

bool IsBlendDescriptorSupported(const BlendStateDescriptor& blend)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const auto has = [&](int32_t byte) { return caps.blendSupport[byte] != 0; };
    const bool perTarget = (blend.flags & BlendFlagPerTarget) != 0;
    if (perTarget && !has(BlendSupportPerTarget))
        return false;
    // With the per-target flag off, target 0 speaks for all of them and the others are not
    // examined.
    const int32_t targets = perTarget ? PassRenderState::TargetCount : 1;
    for (int32_t index = 0; index < targets; ++index) {
        const BlendStateDescriptor::Target& target = blend.targets[index];
        const int32_t color = target.colorOperation;
        const int32_t alpha = target.alphaOperation;
        // Without separate alpha support, colour and alpha must agree in both factors and in the
        // operation.
        if (!has(BlendSupportSeparateAlpha) &&
            (target.sourceFactor != target.sourceAlphaFactor ||
             target.destinationFactor != target.destinationAlphaFactor || color != alpha))
            return false;
        const auto in = [](int32_t code, int32_t low, int32_t high) { return code >= low && code <= high; };
        // Operation codes fall into ranges, each tied to one capability: 1-2 subtract, 3-4 min and
        // max, 5-20 logical, 21-35 advanced. Code 0, add, needs none.
        if ((in(color, 1, 2) || in(alpha, 1, 2)) && !has(BlendSupportSubtract))
            return false;
        if ((in(color, 3, 4) || in(alpha, 3, 4)) && !has(BlendSupportMinMax))
            return false;
        if (in(color, 5, 20) && !has(BlendSupportLogical))
            return false;
        // Advanced operations must be the same for colour and alpha: 22 with 22 passes if the
        // device has them, 22 with 0 is refused.
        if (in(color, 21, 35) && (!has(BlendSupportAdvanced) || alpha != color))
            return false;
        // Covers the mirrored case, an advanced alpha operation beside a colour operation outside
        // that range.
        if (in(alpha, 21, 35) && alpha != color)
            return false;
    }
    return true;
}

void ApplyPassRenderState(GraphicsDevice& device, const PreparedRenderState& record,
                          const GlobalShaderProperties* globals, int32_t stencilReference)
{
    device.SetBlendState(record.blend);
    device.SetDepthState(record.depth);
    device.SetRasterState(record.raster);
    // Null globals count as enabled. In the other branch the record's stencil object is not set,
    // so whoever drives the stencil keeps its own state while the pass still supplies its
    // reference.
    if (globals == nullptr || globals->passStencilEnabled != 0)
        device.SetStencilState(record.stencil, stencilReference);
    else
        device.SetStencilReference(stencilReference);
}
