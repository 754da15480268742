/*
 * Makes shader programs ready by binding each variant and drawing one tiny triangle with it. The
 * VariantWarmUp constructor opens a frame if none is open, prepares the triangle and sets simple
 * matrices; Draw may then be called repeatedly, and the destructor gives everything back.
 * WarmUpPass adds the choice of keyword sets and remembers visited passes and program sets, and
 * WarmUpAllShaderVariants runs it over the loaded shaders.
 */
#include "graphics/shaders/shader_variant_warm_up.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "core/log/report.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_program_set.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/vertex_format.h"
#include "objects/instance_id_map.h"

namespace {

// Position, normal, colour, two texture coordinate sets and a tangent: 60 bytes.
const ChannelInfo WarmUpVertexChannels[VertexChannel::Count] = {
    {0, 0, VertexChannelFormat::Float32, 3},  {0, 12, VertexChannelFormat::Float32, 3},
    {0, 24, VertexChannelFormat::UNorm8, 4},  {0, 28, VertexChannelFormat::Float32, 2},
    {0, 36, VertexChannelFormat::Float32, 2}, {}, {}, {0, 44, VertexChannelFormat::Float32, 4},
};

// Built on first use and then shared by all warm-up draws.
VertexFormat& WarmUpVertexFormat()
{
    static VertexFormat format(WarmUpVertexChannels, false);
    return format;
}

// The unit orthographic projection's depth range.
constexpr float WarmUpNear = -100.0f;
constexpr float WarmUpFar = 100.0f;

}  // namespace

VariantWarmUp::VariantWarmUp(GraphicsDevice& owner) : device(owner)
{
    if (!device.IsInsideFrame()) {
        device.BeginFrameRendering();
        // Recorded before the readiness check, so the destructor also closes a frame whose device
        // turned out not to be ready.
        openedFrame = true;
        if (!device.IsDeviceReady()) {
            usable = false;
            return;
        }
    }
    // From here on an early return leaves geometry null, and Draw then binds passes without
    // drawing.
    if (device.GetDeviceType() == GraphicsDeviceType::Null)
        return;
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (buffer == nullptr || !buffer->BeginChunk(WarmUpVertexStride, 3, 0, GeometryTopology::Triangles, chunk))
        return;
    // Three identical vertices at the origin form a triangle of zero area.
    std::memset(chunk.vertices, 0, WarmUpVertexStride * 3);
    buffer->EndChunk(chunk, 3, 0);
    geometry = buffer;
    matrices.emplace(device);
    Matrix4x4f projection;
    // The vertices' depth of 0 lies midway between -100 and 100, well inside the projection's
    // range.
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, WarmUpNear, WarmUpFar);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(identity);
}

VariantWarmUp::~VariantWarmUp()
{
    matrices.reset();
    if (geometry != nullptr)
        geometry->RetireChunk(chunk);
    // A frame that was already open at construction is left for its opener to present.
    if (openedFrame)
        device.PresentFrame();
}

void VariantWarmUp::Draw(ShaderPassRuntime& pass, const PropertySheet* defaults, GlobalShaderProperties& globals,
                         const Shader* shader)
{
    ShaderPassPrograms programs;
    ShaderPassVertexInput input;
    // BindPass stands first in the condition, so the pass is bound even when there is no geometry.
    // It reads the keywords from globals, which the caller sets beforehand.
    if (!ShaderParameters::BindPass(device, pass, 0, defaults, &globals, shader, &programs, &input) ||
        geometry == nullptr)
        return;
    VertexFormat& format = WarmUpVertexFormat();
    geometry->DrawChunk(chunk, format.GetChannelMask(), input.channelMask, format.GetDeclaration(input.channelMask),
                        nullptr, 0);
}

// Counts attempted draws, including those whose binding failed, since Draw reports nothing back. A
// pass without vertex and fragment sets counts as 1 undrawn, and a repeated one as 0.
int32_t VariantWarmUp::WarmUpPass(ShaderPassRuntime& pass, const PropertySheet* defaults,
                                  GlobalShaderProperties& globals, const Shader* shader)
{
    if (pass.unsupported != 0 || !visitedPasses.insert(&pass).second)
        return 0;
    ShaderProgramSet* vertex = pass.stageSets[VertexStageSlot];
    ShaderProgramSet* fragment = pass.stageSets[FragmentStageSlot];
    ShaderProgramSet* set = fragment;
    // Only the stage with more programs supplies keyword sets: 4 vertex and 6 fragment programs
    // give the fragment's 6, and a tie also goes to the fragment set.
    if (vertex != nullptr && (fragment == nullptr || vertex->GetProgramCount() > fragment->GetProgramCount()))
        set = vertex;
    if (set == nullptr)
        return 1;
    // Passes can share a program set; its keyword sets are drawn only for the first pass that
    // chose it.
    if (!visitedSets.insert(set).second)
        return 0;
    int32_t drawn = 0;
    // The keyword sets are copied first: binding may drop failed variants from the set.
    std::vector<ShaderKeywordSet> keywordSets;
    for (uint32_t index = 0; index < set->GetProgramCount(); ++index)
        keywordSets.push_back(set->GetKeywordSetAt(index));
    for (const ShaderKeywordSet& keywords : keywordSets) {
        // Overwrites the caller's keywords, and the last set remains there on return.
        globals.keywords = keywords;
        Draw(pass, defaults, globals, shader);
        ++drawn;
    }
    return drawn;
}

int32_t WarmUpAllShaderVariants()
{
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    const GlobalShaderProperties* current = GlobalShaderProperties::Get();
    if (device == nullptr || current == nullptr || InstanceIdMap::Get() == nullptr)
        return 0;
    const auto start = std::chrono::steady_clock::now();
    VariantWarmUp warmUp(*device);
    if (!warmUp.CanDraw())
        return 0;
    // Gathered before any runtime is requested or drawn, so the walk over the id map is finished
    // if that work alters the map.
    std::vector<Shader*> shaders;
    for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
        if (object != nullptr && object->IsDerivedFrom(Shader::typeRecord))
            shaders.push_back(static_cast<Shader*>(object));
    int32_t counted = 0;
    int32_t variants = 0;
    for (Shader* shader : shaders) {
        ShaderRuntime* runtime = shader->GetRuntime();
        if (runtime == nullptr)
            continue;
        ++counted;
        GlobalShaderProperties globals;
        // One copy serves all passes of a shader, because WarmUpPass sets the keywords before each
        // draw.
        globals.CopyFrom(*current);
        for (const auto& subShader : runtime->subShaders)
            for (ShaderPassRuntime* pass : subShader->passes)
                if (pass != nullptr)
                    variants += warmUp.WarmUpPass(*pass, runtime->defaultProperties, globals, shader);
    }
    // Taken while warmUp still exists, so presenting a frame it opened is not part of the time.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    LogInfo("Warmed up %d shader variants of %d shaders in %.3f s", variants, counted, seconds);
    return variants;
}
