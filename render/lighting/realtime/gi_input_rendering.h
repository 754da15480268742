#pragma once
// The albedo and emission inputs of the realtime lighting drawn on the device: every object of
// a system is drawn with the meta pass of its materials into a small render texture whose
// coordinates are the object's atlas coordinates (its lightmap texture coordinates mapped by
// the atlas scale and offset, which the meta pass reads from the built-in lightmap scale-offset
// vectors), filled and then in wireframe so that thin charts still cover their texels, and read
// back with row 0 at v = 0.
//
// Main thread, on the calling thread's graphics device.

#include <cstdint>
#include <vector>

#include "core/hash/hash128.h"

class GraphicsDevice;
class LightmapAtlasData;
class Material;
struct SystemDataEntry;

// One object to draw: its instance id, its atlas scale and offset (x scale, y scale, x offset,
// y offset) and the texture scale and offset a terrain's material takes.
struct GIRenderItem {
    int32_t instanceId = 0;
    float atlasScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    float textureScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
};

namespace GIRenderFlag {
constexpr uint32_t Albedo = 1u;
constexpr uint32_t RealtimeEmission = 2u;
constexpr uint32_t BakedEmission = 4u;
constexpr uint32_t FirstTarget = 8u;
}  // namespace GIRenderFlag

// The global values the meta passes read.
namespace GIMetaProperty {
constexpr const char* TargetSelector = "eg_MetaTargetSelector";
constexpr const char* OutputSelector = "eg_MetaOutputSelector";
constexpr const char* InverseAlbedoScale = "eg_MetaInverseAlbedoScale";
constexpr const char* Constant = "eg_MetaConstant";
constexpr const char* LinearSpace = "eg_MetaLinearSpace";
constexpr float ConstantValue = 1.0f;
}  // namespace GIMetaProperty

// The material's global-illumination flags: bit 2 (no emission) clear and bit 0, resp. bit 1.
bool MaterialHasRealtimeEmission(const Material* material);
bool MaterialHasBakedEmission(const Material* material);
// Both built-in lightmap scale-offset vectors on the device.
void SetBuiltinAtlasScaleOffset(GraphicsDevice& device, const float (&scaleOffset)[4]);

// Mode 0 albedo, 1 emission. Draws every item's materials with their meta passes (a material
// without one draws with the default material's); a pass that cannot be bound is reported
// naming the material and the object, and the object's other submeshes still draw.
void DrawItemsWithMetaPass(GraphicsDevice& device, uint32_t flags, const std::vector<GIRenderItem>& items, int32_t mode);
// Into width x height RGBA8 texels; false without a temporary render texture or when the
// read-back fails.
bool RenderGIInputs(int32_t mode, const std::vector<GIRenderItem>& items, uint32_t flags, int32_t width, int32_t height,
                    uint8_t* image);
// RenderGIInputs then PostProcessGIInput into out. RenderAlbedo needs a device other than the
// null one, else it reports and fails.
bool RenderAlbedo(int32_t width, int32_t height, const std::vector<GIRenderItem>& items, uint8_t* out, int32_t levels,
                  int32_t passes, uint32_t flags, bool post, const int32_t* chartIds);
bool RenderEmission(int32_t width, int32_t height, const std::vector<GIRenderItem>& items, uint8_t* out, int32_t levels,
                    int32_t passes, uint32_t flags, bool post, const int32_t* chartIds);

// The objects of the system's tile, each with its atlas scale and offset.
std::vector<GIRenderItem> CollectSystemRenderItems(const LightmapAtlasData& atlas, const Hash128& systemId);
// The lighting data manager's input renderer: the system's objects drawn at the size asked.
bool DrawSystemInputsOnDevice(const Hash128& systemId, SystemDataEntry& entry, int32_t width, int32_t height,
                              uint8_t* albedo, uint8_t* emission);
