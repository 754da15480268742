#pragma once
// ClothScriptClasses: the cloth's cache of managed struct classes, looked up once in the core
// script assembly and dropped before every reload of the script assemblies (through the script
// bridge's class-cache lists): the skinning coefficient and the sphere-collider pair, plus the
// vector class of the particle arrays. A missing class stays null (reported once per build); a
// native call that would make an array of it raises a script exception instead.
//
// Main thread, the script runtime's.

#include <cstddef>

#include "modules/physics3d/cloth.h"
#include "platform/script_runtime/script_runtime_handles.h"

// A sphere-collider pair as scripts hold it: the two colliders' wrappers.
struct ScriptClothSpherePair {
    void* first;
    void* second;
};
static_assert(sizeof(ScriptClothSpherePair) == 2 * sizeof(void*) && offsetof(ScriptClothSpherePair, second) == sizeof(void*),
              "the script sphere pair is two references");
static_assert(sizeof(ClothCoefficient) == 8 && offsetof(ClothCoefficient, sphereDistance) == 4,
              "the native and the script coefficient share one layout");

struct ClothScriptClasses {
    static constexpr const char* Namespace = "Engine.Core";
    static constexpr const char* CoefficientClassName = ClothCoefficient::TypeName;
    static constexpr const char* SpherePairClassName = ClothSpherePair::TypeName;
    static constexpr const char* VectorClassName = "Vector3f";

    ScriptClassPtr coefficientClass = nullptr;
    ScriptClassPtr spherePairClass = nullptr;
    ScriptClassPtr vectorClass = nullptr;

    // The cache, built on first use (and registered with the bridge's class caches then).
    static const ClothScriptClasses& Get();
    static void Build();
    static void Free();

    // Inside native calls only: the class, or a raised script exception naming it.
    static ScriptClassPtr OrRaise(ScriptClassPtr klass, const char* name);
};
