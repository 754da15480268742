#pragma once
// RenderScriptClassCache: the script classes the render calls build objects of, looked up in the
// core script assembly on first use and again after every reload of the assemblies (through the
// script bridge's class-cache lists): the lightmap record (two texture fields), the probe
// coefficient record (27 floats), the command-buffer wrapper and the vector element of point
// arrays. A class the assembly lacks is reported once per build and stays null; inside a native
// call the builders then raise instead of handing the runtime a null class.
//
// Main thread, the script runtime's.

#include "platform/script_runtime/script_runtime_handles.h"

struct RenderScriptClassCache {
    static constexpr const char* LightmapClassName = "LightmapData";
    static constexpr const char* LightmapColorField = "color";
    static constexpr const char* LightmapAuxiliaryField = "auxiliary";
    static constexpr const char* CoefficientClassName = "SphericalHarmonicsL2";
    static constexpr const char* CommandBufferClassName = "CommandBuffer";
    static constexpr const char* VectorClassName = "Vector3f";

    ScriptClassPtr lightmapClass = nullptr;
    ScriptClassPtr coefficientClass = nullptr;
    ScriptClassPtr commandBufferClass = nullptr;
    ScriptClassPtr vectorClass = nullptr;

    static const RenderScriptClassCache& Get();
    static void Build();
    static void Free();
};

namespace RenderScript {
// The class, or the invalid-operation exception naming it when the assembly lacks it.
ScriptClassPtr ClassOrRaise(ScriptClassPtr klass, const char* name);
}  // namespace RenderScript
