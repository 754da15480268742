#pragma once
// The materials the engine's own passes draw with: one per built-in shader slot and caller,
// made from the slot's shader when it has enough passes and kept by the caller between
// calls. A change of the slot's shader moves the kept material to the new shader rather than
// making another. Main thread.

#include <cstdint>

class Material;
class Shader;

// What a caller keeps for one slot: the material's instance id, so that a material destroyed
// meanwhile (the object teardown) reads as none and is made again.
struct BuiltinMaterialCache {
    int32_t materialId = 0;
    Material* Get() const;
};

// Nothing, silently, for a slot without a shader (or whose shader cannot be had). A shader
// without sub-shaders or whose active sub-shader has fewer than requiredPasses passes is
// reported (an error naming the count, against the shader) on every call and leaves the cache
// as it was. Otherwise the cache holds a material of the shader afterwards. Callers draw with
// GetBuiltinMaterial's answer and skip their drawing on null.
void PrepareBuiltinMaterial(uint32_t slot, BuiltinMaterialCache& cache, int32_t requiredPasses);
// PrepareBuiltinMaterial, then the cached material when the shader had enough passes; null
// otherwise.
Material* GetBuiltinMaterial(uint32_t slot, BuiltinMaterialCache& cache, int32_t requiredPasses);

// The pass count of the shader's active sub-shader (of the plain pass list for a shader made in
// code), -1 without sub-shaders.
int32_t ActiveShaderPassCount(const Shader& shader);
