#pragma once
// NavigationScriptClassCache: the script classes the navigation calls build objects of, looked
// up in the core script assembly on first use and again after every reload of the assemblies
// (through the script bridge's class-cache lists): the triangulation result, whose first three
// fields are the vertices, the indices and the areas, and the vector element of point arrays.
// A class the assembly lacks is reported once per build and stays null; inside a native call
// the builders below then raise instead of handing the runtime a null class.
//
// The array and object builders of the navigation calls, which also live here.
//
// Main thread, the script runtime's.

#include <cstdint>

#include "math/vector3.h"
#include "modules/navigation/nav_query_results.h"
#include "platform/script_runtime/script_runtime_handles.h"

struct NavigationScriptClassCache {
    static constexpr const char* TriangulationClassName = "NavTriangulation";
    static constexpr const char* VectorClassName = "Vector3f";
    static constexpr const char* VerticesField = "vertices";
    static constexpr const char* IndicesField = "indices";
    static constexpr const char* AreasField = "areas";

    ScriptClassPtr triangulationClass = nullptr;
    ScriptClassPtr vectorClass = nullptr;

    // The cache, built on first use (and registered with the bridge's class caches then).
    static const NavigationScriptClassCache& Get();
    static void Build();
    static void Free();
};

namespace NavigationScript {
// A new array of count points; inside native calls only: a missing class raises.
ScriptArrayPtr MakeVectorArray(const Vector3f* points, uint32_t count);
// A new array of 32-bit integers.
ScriptArrayPtr MakeInt32Array(const int32_t* values, uint32_t count);
// A new triangulation result holding the three arrays of the triangulation.
ScriptObjectPtr MakeTriangulation(const NavTriangulation& triangulation);
}  // namespace NavigationScript
