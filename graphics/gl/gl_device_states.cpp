/*
 * Turns state descriptors into entries of a numbered table and sends them to OpenGL when their
 * handle is set. The four creators fill a State of their kind and pass it to Add, which reuses an
 * equal entry; the setters look the handle up again through Find, which also checks the kind.
 * Blend, depth and raster go to GL with nothing remembered, while stencil keeps its handle and
 * reference, because GL takes the reference in the same call as the compare function. The viewport
 * and scissor go straight to GL, with a copy kept for reading back.
 */
#include "graphics/gl/gl_device_states.h"

// Must come before the include: glcorearb.h declares the gl functions as callable prototypes only
// when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/shaders/pass_render_state.h"
#include "math/color.h"

namespace {

GLenum BlendFactor(uint8_t code)
{
    // A code is its position here, so the order must stay as it is: code 4 gives GL_SRC_ALPHA, and
    // a code of 11 or more falls back to GL_ONE.
    static const GLenum factors[] = {GL_ZERO,       GL_ONE,       GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR,
                                     GL_SRC_ALPHA,  GL_ONE_MINUS_SRC_ALPHA,  GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                     GL_DST_ALPHA,  GL_ONE_MINUS_DST_ALPHA,  GL_SRC_ALPHA_SATURATE};
    return code < sizeof(factors) / sizeof(factors[0]) ? factors[code] : GL_ONE;
}

// The operations this device blends with; the logical and advanced ones are not offered.
GLenum BlendOperation(uint8_t code)
{
    static const GLenum operations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    return code < sizeof(operations) / sizeof(operations[0]) ? operations[code] : GL_FUNC_ADD;
}

GLenum StencilOperation(uint8_t code)
{
    // The table needs exactly eight entries, since the mask below keeps the index within 0 to 7; a
    // larger code wraps, so 9 gives GL_ZERO just as 1 does.
    static const GLenum operations[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP,
                                        GL_DECR_WRAP};
    return operations[code & 7];
}

// Compare codes 1 to 8 are GL's eight functions in order; 0 passes always.
GLenum CompareFunction(uint8_t code) { return code == 0 ? GL_ALWAYS : GL_NEVER + std::min<GLenum>(code - 1u, 7u); }

// The descriptors are packed fields with no padding, so equal bytes are equal states.
static_assert(sizeof(BlendStateDescriptor) == sizeof(BlendStateDescriptor::targets) + sizeof(uint32_t) &&
              sizeof(DepthStateDescriptor) == 2 && sizeof(RasterStateDescriptor) == 12);
// Compares bytes, not values, so floats of 0.0 and -0.0 count as different; that costs a second
// table entry and nothing else.
template <typename Descriptor>
bool SameDescriptor(const Descriptor& a, const Descriptor& b)
{
    return std::memcmp(&a, &b, sizeof(Descriptor)) == 0;
}

}  // namespace

bool GLDeviceStates::State::SameAs(const State& other) const
{
    if (kind != other.kind)
        return false;
    // Looks at the descriptor of the shared kind alone; the creators leave the other three at
    // their defaults.
    switch (kind) {
    case BlendKind:
        return SameDescriptor(blend, other.blend);
    case DepthKind:
        return SameDescriptor(depth, other.depth);
    case StencilKind:
        // Stencil uses its own equality, since the size checks above do not cover its descriptor.
        return stencil == other.stencil;
    default:
        return SameDescriptor(raster, other.raster);
    }
}

// Callers create their states as they draw, frame after frame: a state equal to one already made
// gets that one's handle, so the table holds each distinct state once.
DeviceStateHandle GLDeviceStates::Add(State state)
{
    for (const State& stored : states)
        if (stored.SameAs(state))
            return stored.handle;
    // The handle is the entry's index plus one, which leaves 0 free for "none". Entries must
    // therefore never be removed or reordered, or handles already given out would name other
    // states.
    state.handle = states.Size() + 1;
    // If the table cannot grow, the caller gets 0, which the lookup treats as no state.
    return states.PushBack(state) ? state.handle : 0;
}

const GLDeviceStates::State* GLDeviceStates::Find(DeviceStateHandle handle, int32_t kind) const
{
    // The range is tested before the entry is read: with three states held, handles 1 to 3 pass
    // and 4 gives null, as does a handle of another kind.
    if (handle == 0 || handle > states.Size() || states[handle - 1].kind != kind)
        return nullptr;
    return &states[handle - 1];
}

DeviceStateHandle GLDeviceStates::CreateBlend(const BlendStateDescriptor* descriptor)
{
    State state{0, BlendKind, descriptor != nullptr ? *descriptor : BlendStateDescriptor{}, {}, {}, {}};
    return Add(state);
}

DeviceStateHandle GLDeviceStates::CreateDepth(const DepthStateDescriptor* descriptor)
{
    State state{0, DepthKind, {}, descriptor != nullptr ? *descriptor : DepthStateDescriptor{}, {}, {}};
    return Add(state);
}

DeviceStateHandle GLDeviceStates::CreateStencil(const StencilStateDescriptor* descriptor)
{
    State state{0, StencilKind, {}, {}, descriptor != nullptr ? *descriptor : StencilStateDescriptor{}, {}};
    return Add(state);
}

DeviceStateHandle GLDeviceStates::CreateRaster(const RasterStateDescriptor* descriptor)
{
    // Without a descriptor the state culls back faces, which is set explicitly instead of relying
    // on the descriptor's own default.
    State state{0, RasterKind, {}, {}, {}, {}};
    if (descriptor != nullptr)
        state.raster = *descriptor;
    else
        state.raster.cullMode = DeviceCullMode::Back;
    return Add(state);
}

void GLDeviceStates::SetBlend(DeviceStateHandle handle) const
{
    const State* state = Find(handle, BlendKind);
    if (state == nullptr)
        return;
    const BlendStateDescriptor::Target& target = state->blend.targets[0];
    // Bits 1, 2, 4 and 8 allow writes to red, green, blue and alpha: a mask of 7 writes colour and
    // leaves the stored alpha alone.
    const uint8_t mask = target.writeMask;
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    // With One, Zero and Add, the result is source * 1 + destination * 0, the source itself, so
    // blending can be off without changing the picture. Colour and alpha must both have this form.
    const bool passThrough = target.sourceFactor == BlendFactorCode::One &&
                             target.destinationFactor == BlendFactorCode::Zero &&
                             target.sourceAlphaFactor == BlendFactorCode::One &&
                             target.destinationAlphaFactor == BlendFactorCode::Zero &&
                             target.colorOperation == BlendOperationCode::Add &&
                             target.alphaOperation == BlendOperationCode::Add;
    if (passThrough) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(BlendFactor(target.sourceFactor), BlendFactor(target.destinationFactor),
                            BlendFactor(target.sourceAlphaFactor), BlendFactor(target.destinationAlphaFactor));
        glBlendEquationSeparate(BlendOperation(target.colorOperation), BlendOperation(target.alphaOperation));
    }
    // Set on both paths, apart from blending, so that coverage left on by an earlier state does
    // not carry over.
    if ((state->blend.flags & 2u) != 0)
        glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    else
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
}

void GLDeviceStates::SetDepth(DeviceStateHandle handle) const
{
    if (const State* state = Find(handle, DepthKind)) {
        glDepthMask(state->depth.depthWrite != 0 ? GL_TRUE : GL_FALSE);
        // Compare function 0 draws always (no depth test); 1 to 8 are GL's eight functions.
        if (state->depth.compareFunction == 0) {
            glDisable(GL_DEPTH_TEST);
        } else {
            glEnable(GL_DEPTH_TEST);
            // Code 4, for example, becomes GL_NEVER + 3, which is GL_LEQUAL; codes above 8 are
            // held at GL_ALWAYS.
            glDepthFunc(CompareFunction(state->depth.compareFunction));
        }
    }
}

void GLDeviceStates::SetRaster(DeviceStateHandle handle) const
{
    const State* state = Find(handle, RasterKind);
    if (state == nullptr)
        return;
    const uint32_t cull = state->raster.cullMode;
    if (cull == DeviceCullMode::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(cull == DeviceCullMode::Front ? GL_FRONT : GL_BACK);
    }
    // GL adds slope times the polygon's own depth slope, plus bias times the smallest resolvable
    // depth step, so either value alone is reason enough to enable the offset.
    const float slope = state->raster.slopeDepthBias;
    const float bias = float(state->raster.depthBias);
    if (bias == 0.0f && slope == 0.0f) {
        glDisable(GL_POLYGON_OFFSET_FILL);
    } else {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(slope, bias);
    }
}

void GLDeviceStates::ApplyStencil() const
{
    const State* state = Find(appliedStencil, StencilKind);
    // No stencil state, an unknown handle or a disabled descriptor all end here with the test off.
    if (state == nullptr || state->stencil.enabled == 0) {
        glDisable(GL_STENCIL_TEST);
        return;
    }
    const StencilStateDescriptor& stencil = state->stencil;
    glEnable(GL_STENCIL_TEST);
    glStencilMask(stencil.writeMask);
    const GLenum faces[2] = {GL_FRONT, GL_BACK};
    const StencilFaceDescriptor* groups[2] = {&stencil.front, &stencil.back};
    for (int32_t face = 0; face < 2; ++face) {
        const StencilFaceDescriptor& group = *groups[face];
        // The reference travels with the compare function and read mask, so a change of reference
        // alone has to send the function again for both faces.
        glStencilFuncSeparate(faces[face], CompareFunction(group.compare), stencilReference, stencil.readMask);
        glStencilOpSeparate(faces[face], StencilOperation(group.failOperation),
                            StencilOperation(group.depthFailOperation), StencilOperation(group.passOperation));
    }
}

void GLDeviceStates::SetStencil(DeviceStateHandle handle, int32_t reference)
{
    // Both values are stored before applying, because ApplyStencil reads them from the members,
    // not from arguments.
    appliedStencil = handle;
    stencilReference = reference;
    ApplyStencil();
}

void GLDeviceStates::SetStencilReference(int32_t reference)
{
    // The state set last stays in force and is sent again with the new reference.
    stencilReference = reference;
    ApplyStencil();
}

void GLDeviceStates::Clear(uint32_t clearFlags, const ColorRGBAf* color, float depth, int32_t stencil)
{
    GLbitfield mask = 0;
    if ((clearFlags & ClearFlag::Color) != 0 && color != nullptr) {
        glClearColor(color->r, color->g, color->b, color->a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((clearFlags & ClearFlag::Depth) != 0) {
        glClearDepth(depth);
        // glClear obeys the depth mask, so after a state with depth writes off the clear would
        // leave the depth untouched. The mask stays on until the next SetDepth.
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((clearFlags & ClearFlag::Stencil) != 0) {
        glClearStencil(stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask != 0)
        glClear(mask);
}

void GLDeviceStates::SetViewport(const RectInt& rect)
{
    viewport = rect;
    glViewport(rect.x, rect.y, rect.width, rect.height);
}

void GLDeviceStates::SetScissorRect(const RectInt& rect)
{
    scissor = rect;
    scissorOn = true;
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect.x, rect.y, rect.width, rect.height);
}

void GLDeviceStates::DisableScissor()
{
    // The rectangle is kept, so GetScissorRect still returns the last one set.
    scissorOn = false;
    glDisable(GL_SCISSOR_TEST);
}
