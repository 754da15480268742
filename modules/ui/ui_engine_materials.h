#pragma once
// The user interface's own materials: each made on first use from its shader (found by name in
// the shader registry, else among the built-in resources, else the default shader) with the
// engine's hide flags, and kept by instance id, so that a material destroyed with the object
// system is made again rather than read through a dangling pointer. Main thread.

#include <cstdint>

class Material;

struct UIEngineMaterial {
    const char* shaderName;
    const char* shaderResourceName;
    const char* materialName;
    int32_t instanceId = 0;
};

// The kept material, made now when there is none; null only when no material can be made.
// made, when given, tells whether it was made by this call.
Material* UIEngineMaterialMadeOnce(UIEngineMaterial& slot, bool* made = nullptr);
