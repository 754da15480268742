#pragma once
// The screen-space shadow mask: once per camera render, a directional light's cascaded map is
// gathered into a screen-sized texture by a full-screen pass of the built-in mask material
// (shader slot 3), which reads the camera's depth texture and rebuilds each pixel's view
// position from the per-corner view rays of the quad. Receivers then read one texel of the mask
// instead of sampling the cascades. Main (rendering) thread.

#include <cstdint>

#include "math/vector3.h"

class Camera;
class CommandBufferEventLists;
class GlobalShaderProperties;
class GraphicsDevice;
class Material;
class RenderTexture;
class Shader;

namespace ScreenSpaceShadowMask {
inline constexpr uint32_t MaterialSlot = 3;
inline constexpr const char* TextureName = "ScreenSpaceShadowMask";
// The material property the mask pass samples the cascaded map from.
inline constexpr const char* ShadowMapProperty = "_ShadowMapTexture";
// The pass tag that tells the mask material's variants apart; pass 0 is the hard one.
inline constexpr const char* PassTagName = "ShadowCollector";
inline constexpr const char* HardPerspectiveTagValue = "HardPerspective";
inline constexpr const char* SoftTagValue = "Soft";
inline constexpr const char* SoftPerspectiveTagValue = "SoftPerspective";
// The depth range of the quad's orthographic projection (near -1).
inline constexpr float QuadFar = 100.0f;
// The light's command buffer events around the collection.
inline constexpr int32_t EventBeforeMask = 2;
inline constexpr int32_t EventAfterMask = 3;
inline constexpr uint32_t MissingMaterialReportMode = 512;
// The mask starts unshadowed (red 1): pixels the pass leaves alone stay lit.
inline constexpr float ClearColor[4] = {1.0f, 0.0f, 1.0f, 0.0f};
}  // namespace ScreenSpaceShadowMask

// The mask material, made from the slot's shader on first use; null (reported once per run)
// while the slot has no shader.
Material* GetScreenSpaceShadowMaterial();
// Forgets the material; shut-down and tests.
void ResetScreenSpaceShadowMaterial();

// The pass of the mask material that draws the mask: the variant its passes' tags name for a
// soft and / or perspective camera, or pass 0 when the shader lacks it.
int32_t ChooseScreenSpaceShadowMaskPass(const Shader& shader, bool soft, bool perspective);

// The view-space rays from the camera to the far-plane points of the quad's corners, in
// (0, 0), (1, 0), (1, 1), (0, 1) order, with z pointing forward and equal to the projection's
// far distance. eye: -1 for a camera that renders once, else the stereo eye whose projection
// the device holds.
void ComputeFullScreenRays(Camera& camera, GraphicsDevice& device, int32_t eye, Vector3f (&rays)[4]);

// The quad over the target (once per eye in stereo, each eye over its part of the mask in side
// by side stereo), each corner carrying its ray as the normal. The pass is bound by the caller.
void DrawFullScreenQuadWithRays(GraphicsDevice& device, Camera& camera);

// Gathers the light's map into a new temporary mask of the screen's size and answers it (the
// caller returns it to the pool after the receivers are drawn). The map goes back to the pool
// here unless the camera renders in stereo, where the caller keeps it. keywordWord gets the
// receivers' bits: collected, soft for a soft light. Null, with the map released the same way,
// when the material is missing or no temporary texture can be had.
RenderTexture* CollectScreenSpaceShadows(Camera& camera, CommandBufferEventLists* lightEvents, RenderTexture* shadowMap,
                                         int32_t shadowType, int32_t lightKind, GlobalShaderProperties& globals,
                                         uint32_t& keywordWord);
