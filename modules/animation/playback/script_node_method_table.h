#pragma once
// The script side of playback nodes: the five methods a script class may define to implement
// a node, found once per class by name, and the frame information handed to two of them.

#include <cstddef>
#include <cstdint>

#include "platform/script_runtime/script_runtime_handles.h"

namespace ScriptNodeMethod {
constexpr int32_t PrepareFrame = 0;   // (ref frame info)
constexpr int32_t ProcessFrame = 1;   // (ref frame info, the graph's user object)
constexpr int32_t SetTime = 2;        // (float seconds)
constexpr int32_t SetPlayState = 3;   // (int state)
constexpr int32_t ReleaseData = 4;    // ()
constexpr int32_t Count = 5;
}  // namespace ScriptNodeMethod

// The names the engine's script node base class declares them under; a class overrides them.
inline constexpr const char* ScriptNodeMethodNames[ScriptNodeMethod::Count] = {
    "PrepareFrame", "ProcessFrame", "OnSetTime", "OnSetPlayState", "OnDestroy",
};
// The root of every script node class; methods defined only on it are never called.
inline constexpr const char* ScriptNodeBaseClassName = "ScriptPlayable";
inline constexpr const char* ScriptNodeNamespace = "Engine.Core.Playback";
// A one-parameter method that receives a new object's handle when its class does not take it
// in its first two instance fields.
inline constexpr const char* ScriptNodeBindHandleMethodName = "SetHandle";

struct ScriptNodeMethodTable {
    ScriptMethodHandle methods[ScriptNodeMethod::Count];
};

// The frame information shared with script code, 32 bytes, little-endian.
struct ScriptFrameInfo {
    uint32_t frameId;
    uint32_t reserved0;
    double time;
    double previousTime;
    float timeScale;
    uint32_t reserved1;
};
static_assert(sizeof(ScriptFrameInfo) == 32);
static_assert(offsetof(ScriptFrameInfo, frameId) == 0);
static_assert(offsetof(ScriptFrameInfo, time) == 8);
static_assert(offsetof(ScriptFrameInfo, previousTime) == 16);
static_assert(offsetof(ScriptFrameInfo, timeScale) == 24);

struct Handle;
// Gives a new script object its node's handle: written into the object's first two instance
// fields when the class lays them out as a record pointer and a 32-bit version, else through
// the class's handle method when it has one; then the parameterless constructor runs.
// Anything else is reported once and nothing is written. Null in, null out.
ScriptObjectPtr BindHandleToScriptObject(ScriptObjectPtr object, const Handle& handle);
