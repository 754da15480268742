#pragma once
// UICanvasScriptClasses: what the canvas module's native code finds in the core script
// assembly, looked up on first use and again after every reload of the assemblies (through the
// script bridge's class-cache lists): the script side's static update method, which the canvas
// manager invokes before the canvases update, and the element classes of the vertex lists the
// vertex calls fill (the 60-byte vertex, the vectors and the byte colour). A missing method
// leaves the cache without one; a missing class is reported once per build and stays null, and
// a native call that needs it then raises.
//
// Main thread, the script runtime's.

#include "platform/script_runtime/script_runtime_handles.h"

struct UICanvasScriptClasses {
    static constexpr const char* Namespace = "Engine.Core";
    static constexpr const char* UpdateClassName = "UICanvas";
    static constexpr const char* UpdateMethodName = "OnWillUpdateCanvases";
    static constexpr const char* VertexClassName = "UIMeshVertex";
    static constexpr const char* Vector2ClassName = "Vector2f";
    static constexpr const char* Vector3ClassName = "Vector3f";
    static constexpr const char* Vector4ClassName = "Vector4f";
    static constexpr const char* ColourClassName = "ColorRGBA32";

    ScriptMethodHandle updateMethod;
    ScriptClassPtr vertexClass = nullptr;
    ScriptClassPtr vector2Class = nullptr;
    ScriptClassPtr vector3Class = nullptr;
    ScriptClassPtr vector4Class = nullptr;
    ScriptClassPtr colourClass = nullptr;

    // The cache, built on first use (and registered with the bridge's class caches then); an
    // empty record while no script core runs or the record cannot be made.
    static const UICanvasScriptClasses& Get();
    static void Build();
    static void Free();
    // Inside a native call only: a class the assembly lacks raises.
    static ScriptClassPtr ClassOrRaise(ScriptClassPtr klass, const char* name);
    // The script side's update, without arguments; an exception it raises ends it unreported.
    // Nothing while no script core runs or the method is missing.
    static void InvokeUpdate();
};
