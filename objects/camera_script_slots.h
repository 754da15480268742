#pragma once
// The script side of a camera's render notifications. The script core holds three static
// script callbacks of cameras (before culling, before rendering, after rendering) and fills
// this slot with their invoker; cameras call it only while the script core manager (global
// manager slot 5) exists. Tests fill it with a fake. With the slot empty no script is told.
//
// Main thread, like the camera renders that call it.

#include <cstdint>

class NativeObject;

enum class CameraScriptCallback : int32_t {
    PreCull = 0,
    PreRender = 1,
    PostRender = 2,
};

struct CameraScriptSlots {
    // Invokes the static callback with the camera's script wrapper, made when it has none.
    void (*Invoke)(CameraScriptCallback callback, NativeObject* camera) = nullptr;
};

// The process-wide record; starts empty.
CameraScriptSlots& GetCameraScriptSlots();

// The callback through the slot, when the script core manager exists and the slot is filled.
void NotifyCameraScripts(CameraScriptCallback callback, NativeObject* camera);
