#pragma once
// GraphicsScriptClassCache: the value classes of the core script assembly that the graphics
// calls build arrays of (vectors, colours, 4x4 matrices, bone weights, display modes and
// rectangles),
// looked up on first use and again after every reload of the assemblies (through the script
// bridge's class-cache lists). Each class's array element size is checked once against the engine's record: a class
// the assembly lacks, or whose elements are not the engine's size, is reported and stays null,
// and the builders then raise instead of writing past the elements.
//
// Main thread, the script runtime's.

#include <cstdint>

#include "platform/script_runtime/script_runtime_handles.h"

struct GraphicsScriptClassCache {
    static constexpr const char* VectorClassName = "Vector4f";
    static constexpr const char* ColorClassName = "ColorRGBAf";
    static constexpr const char* MatrixClassName = "Matrix4x4f";
    static constexpr const char* Vector2ClassName = "Vector2f";
    static constexpr const char* Vector3ClassName = "Vector3f";
    static constexpr const char* Color32ClassName = "ColorRGBA32";
    static constexpr const char* BoneWeightClassName = "BoneWeight";
    static constexpr const char* ResolutionClassName = "Resolution";
    static constexpr const char* RectClassName = "Rectf";

    ScriptClassPtr vectorClass = nullptr;
    ScriptClassPtr colorClass = nullptr;
    ScriptClassPtr matrixClass = nullptr;
    ScriptClassPtr vector2Class = nullptr;
    ScriptClassPtr vector3Class = nullptr;
    ScriptClassPtr color32Class = nullptr;
    ScriptClassPtr boneWeightClass = nullptr;
    ScriptClassPtr resolutionClass = nullptr;
    ScriptClassPtr rectClass = nullptr;

    static const GraphicsScriptClassCache& Get();
    static void Build();
    static void Free();
};

namespace GraphicsScript {
// The class, or the invalid-operation exception naming it when the assembly lacks it.
ScriptClassPtr ClassOrRaise(ScriptClassPtr klass, const char* name);
// The runtime's float and Int32 classes (the common table's), or the invalid-operation exception.
ScriptClassPtr FloatClassOrRaise();
ScriptClassPtr Int32ClassOrRaise();
}  // namespace GraphicsScript
