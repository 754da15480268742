#pragma once
// A material of a built-in shader found by name, made on first use and kept for the run (by
// instance id, so that one destroyed meanwhile reads as missing and is made again). The engine's
// own passes that draw with a fixed hidden shader (the cube-map passes, the light stencil
// volumes) keep one each. Main thread.

#include <cstdint>

class Material;

struct NamedBuiltinMaterial {
    const char* shaderName;
    int32_t materialId = 0;

    // The kept material, or one made from the shader of that name; null while no shader has it
    // (the lookup is tried again on the next call).
    Material* Get();
};
