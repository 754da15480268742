#pragma once
// AudioScriptClasses: the audio module's cache of script methods, looked up once in the core
// script assembly and dropped before every reload of the script assemblies (through the script
// bridge's class-cache lists): the two methods of the script clip class through which a
// generated clip's script delivers its samples (a float array to fill) and hears of a position
// change (the position in sample frames), and the element class of the capture device list.
// A missing class or method stays empty, and a clip that finds none plays silence. Built on
// first use.
//
// Main thread, the script runtime's. The generation moves on at every build and drop and is
// read on the layer's threads: methods a clip captured before a reload are never called after
// it.

#include <cstdint>

#include "platform/script_runtime/script_runtime_handles.h"

struct AudioScriptClasses {
    static constexpr const char* ClipClassName = "AudioClip";
    static constexpr const char* ReadHandlerName = "InvokeReadHandler";          // (float[] samples)
    static constexpr const char* PositionHandlerName = "InvokePositionHandler";  // (int position)
    // The value type of the capture device list's elements (a name, then a 32-bit flag).
    static constexpr const char* CaptureDeviceInfoClassName = "CaptureDeviceInfo";

    ScriptMethodHandle clipReadHandler;
    ScriptMethodHandle clipPositionHandler;
    ScriptClassPtr captureDeviceInfoClass = nullptr;

    // The cache, built on first use (and registered with the bridge's class caches then).
    static const AudioScriptClasses& Get();
    static void Build();
    static void Drop();
    static uint32_t Generation();
};
