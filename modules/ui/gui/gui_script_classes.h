#pragma once
// GUIScriptClasses: the script methods and classes of the GUI's script half (the core script
// assembly's Engine.GUI namespace), looked up on first use and dropped with the bridge's class
// caches. A missing method is skipped by its caller. Main thread.

#include "platform/script_runtime/script_runtime_handles.h"

struct GUIScriptClasses {
    static constexpr const char* NameSpace = "Engine.GUI";
    static constexpr const char* UtilityClass = "GUIUtility";
    static constexpr const char* StyleClassName = "GUIStyle";
    static constexpr const char* WindowClass = "GUIWindowCall";

    ScriptMethodHandle currentEventNotice;  // (display): a state takes a new event
    ScriptMethodHandle windowCall;          // runs a window's function
    ScriptMethodHandle displayMask;         // (behaviour, text): the displays it draws on
    ScriptMethodHandle exceptionHandler;    // (exception): true when handled
    ScriptMethodHandle beginGUI;            // (second, instance id, layout mode)
    ScriptMethodHandle endGUI;              // (layout mode)
    ScriptClassPtr styleClass = nullptr;

    // Built on the first call after the assemblies loaded; null while no script core exists.
    static const GUIScriptClasses* Get();
    // The class-cache callbacks (registered by the module's start-up).
    static void Build();
    static void Drop();
};
