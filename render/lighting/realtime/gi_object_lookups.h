#pragma once
// The look-ups the realtime lighting makes of the objects behind atlas instance ids and of the
// meta pass that draws a material's albedo and emission.

#include <cstdint>

class Material;
class Mesh;
class MeshRenderer;
class ShaderPassRuntime;

// The pass type that draws a material into the realtime lighting inputs.
constexpr int32_t MetaPassType = 11;

// The object in memory under the id (nothing is loaded) when its class is exactly MeshRenderer.
MeshRenderer* FindMeshRendererById(int32_t instanceId);
// The mesh the renderer draws: its cached one, else the one its reference names; null when none.
Mesh* MeshOfRenderer(const MeshRenderer& renderer);
// The last pass of the meta type in the active sub-shader of the material's shader, with its
// index; -1 (and a null pass) without a shader or such a pass.
int32_t FindMetaPass(const Material* material, ShaderPassRuntime** pass);
int32_t GetMetaPassIndex(const Material* material);
