/*
 * Prepares the state that changes from node to node within a render job. BindNodeLightmaps decides
 * which lightmap keyword bits hold for a node and leaves the textures to BindBakedLightmap and
 * BindRealtimeLightmap. Keywords and vectors go to the draw state passed in, while textures and
 * the world matrix go to the calling thread's device. The keyword word carries over from one node
 * to the next, so bits that do not apply have to be cleared as well as set.
 */
#include "render/pipeline/per_draw_state.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shaders/global_shader_properties.h"
#include "render/pipeline/lightmap_set.h"
#include "render/render_node.h"

namespace {

constexpr uint16_t NoLightmapMask = 0xFFFE;
constexpr uint16_t NoRealtimeLightmap = 0xFFFF;  // -1 as 16 bits

// The mask ignores the lowest bit, so 0xFFFE and 0xFFFF both mean none, while 0xFFFD gives 0xFFFC
// and counts as an index.
bool IsNoLightmap(uint16_t index) { return (index & NoLightmapMask) == NoLightmapMask; }

uint32_t& KeywordWord(GlobalShaderProperties& drawState) { return drawState.keywords.words[0]; }

void SetBits(uint32_t& word, uint32_t bits, bool on) { word = on ? (word | bits) : (word & ~bits); }

void BindSlot(GraphicsDevice& device, uint32_t texture, ShaderPropertyId id)
{
    device.GetBuiltinValues().textures[ShaderPropertyIndex(id)].Set(texture, LightmapTextureDimension, 0, id);
}

}  // namespace

bool NodeUsesLightProbes(const RenderNode& node, bool probeModeAllowed, bool externalProbeDataAllowed)
{
    // One lightmap of either kind is enough to rule probes out, whatever the flags say.
    if (!IsNoLightmap(node.lightmapIndices[0]) || !IsNoLightmap(node.lightmapIndices[1]))
        return false;
    const bool probeMode = RendererFlags::Field(node.flags, RendererFlags::LightProbeShift) != 0;
    const bool externalData = (node.flags & RendererFlags::ExternalProbeDataBit) != 0;
    return (probeMode && probeModeAllowed) || (externalData && externalProbeDataAllowed);
}

void BindNodeLightmaps(const LightmapSet& set, uint16_t bakedIndex, uint16_t realtimeIndex,
                       GlobalShaderProperties& drawState)
{
    uint32_t& keywords = KeywordWord(drawState);
    const bool noBaked = IsNoLightmap(bakedIndex);
    if (noBaked && realtimeIndex == NoRealtimeLightmap) {
        SetBits(keywords, LightmapKeywordBit::DirectionalMode1 | LightmapKeywordBit::DirectionalMode2 |
                              LightmapKeywordBit::Baked, false);
    } else {
        // A realtime lightmap alone also gets here, so the directional bits can be on with the
        // baked bit off. A directional mode of 2 sets the second bit and clears the first; 0
        // clears both.
        const int32_t directional = set.mode == LightmapSet::NoDirectionalMode ? 0 : set.directionalMode;
        SetBits(keywords, LightmapKeywordBit::DirectionalMode1, directional == 1);
        SetBits(keywords, LightmapKeywordBit::DirectionalMode2, directional == 2);
        if (noBaked)
            SetBits(keywords, LightmapKeywordBit::Baked, false);
        else
            BindBakedLightmap(set, drawState, bakedIndex);
    }
    if (realtimeIndex == NoRealtimeLightmap)
        SetBits(keywords, LightmapKeywordBit::Realtime, false);
    else
        BindRealtimeLightmap(set, drawState, realtimeIndex);
}

void BindBakedLightmap(const LightmapSet& set, GlobalShaderProperties& drawState, uint32_t bakedIndex)
{
    const LightmapTexturePair& entry = set.Baked(bakedIndex);
    // Set before the device is looked up, because the bit belongs to the draw state and must hold
    // even when nothing can be bound.
    SetBits(KeywordWord(drawState), LightmapKeywordBit::Baked, true);
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    BindSlot(*device, entry.color, LightmapTextureId::BakedColor);
    BindSlot(*device, entry.directional, LightmapTextureId::BakedDirectional);
}

void BindRealtimeLightmap(const LightmapSet& set, GlobalShaderProperties& drawState, uint32_t realtimeIndex)
{
    const LightmapTextureTriple& entry = set.Realtime(realtimeIndex);
    SetBits(KeywordWord(drawState), LightmapKeywordBit::Realtime, true);
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    BindSlot(*device, entry.color, LightmapTextureId::RealtimeColor);
    // Mode 0 binds the colour alone, mode 1 adds the directional texture and mode 2 the third as
    // well. A slot left out keeps what it held before.
    if (set.directionalMode != 0)
        BindSlot(*device, entry.directional, LightmapTextureId::RealtimeDirectional);
    if (set.directionalMode == 2)
        BindSlot(*device, entry.third, LightmapTextureId::RealtimeThird);
}

void SetLightmapVectorProperties(const float (&first)[4], const float (&second)[4], GlobalShaderProperties& drawState)
{
    drawState.sheet.SetVector(LightmapVectorId::First, first);
    drawState.sheet.SetVector(LightmapVectorId::Second, second);
}

void SetDeviceWorldMatrix(const Matrix4x4f& matrix, int32_t transformType)
{
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        device->SetWorldMatrixWithType(&matrix, transformType);
}
