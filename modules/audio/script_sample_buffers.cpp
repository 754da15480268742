/*
 * Keeps two pinned managed float arrays and rewrites their length words in place, so one object
 * serves requests of different sizes. The capacity beside each array remembers the length it was
 * made with; it limits what the array can serve and is written back before the handle is freed.
 * GetClipArray may replace its array by itself, while GetFilterArray only hands out what
 * AllocateFilterArray made earlier.
 */
#include "modules/audio/script_sample_buffers.h"

#include <algorithm>
#include <cstring>

#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"

namespace {

ScriptArrayPtr NewFloatArray(uint32_t length)
{
    const ScriptCore* core = ScriptCore::Get();
    ScriptClassPtr floatClass = core != nullptr ? core->CommonClasses().Float() : nullptr;
    if (floatClass == nullptr)
        return nullptr;
    return ScriptArray::New(floatClass, int32_t(sizeof(float)), length);
}

// The runtime keeps a one-dimensional length below 2^32 in the low word of its length field;
// an array never grows past the length it was made with.
void SetArrayLengthInPlace(ScriptArrayPtr array, uint32_t length)
{
    std::memcpy(reinterpret_cast<char*>(array) + GetScriptObjectLayout().arrayLengthOffset, &length, sizeof(length));
}

}  // namespace

ScriptArrayPtr ScriptSampleBuffers::GetClipArray(uint32_t length)
{
    if (clipArray != nullptr && length <= clipCapacity) {
        if (ScriptArray::Length(clipArray) != length)
            SetArrayLengthInPlace(clipArray, length);
        return clipArray;
    }
    // A read longer than any before (the layer's stream reads stay within ClipArrayLength)
    // gets an array of its own length in place of the old one.
    const uint32_t capacity = std::max(length, ClipArrayLength);
    if (uint64_t(capacity) > uint64_t(INT32_MAX))
        return nullptr;
    // Made before the old array is let go, so a failure leaves the old one in place. A first read
    // of 1000 makes 4096 floats with the length set to 1000; a later read of 6000 makes a new
    // array of 6000.
    ScriptArrayPtr made = NewFloatArray(capacity);
    if (made == nullptr)
        return nullptr;
    if (clipHandle != InvalidScriptGCHandle) {
        SetArrayLengthInPlace(clipArray, clipCapacity);
        ScriptGCHandles::Free(clipHandle);
    }
    clipHandle = ScriptGCHandles::NewPinned(made);
    clipArray = made;
    clipCapacity = capacity;
    if (length != capacity)
        SetArrayLengthInPlace(clipArray, length);
    return clipArray;
}

bool ScriptSampleBuffers::AllocateFilterArray(uint32_t blockFrames, uint32_t channels)
{
    const uint64_t wanted = uint64_t(blockFrames) * uint64_t(channels);
    if (wanted == 0 || wanted > uint64_t(INT32_MAX))
        return false;
    // Held to the end, so no block can be using the array that is swapped out. The array only
    // grows: after 8192 floats, a request for 2048 succeeds with the existing one.
    std::lock_guard<std::mutex> guard(filterLock);
    if (filterArray != nullptr && filterCapacity >= wanted)
        return true;
    ScriptArrayPtr made = NewFloatArray(uint32_t(wanted));
    if (made == nullptr)
        return false;
    if (filterHandle != InvalidScriptGCHandle) {
        SetArrayLengthInPlace(filterArray, filterCapacity);
        ScriptGCHandles::Free(filterHandle);
    }
    filterHandle = ScriptGCHandles::NewPinned(made);
    filterArray = made;
    filterCapacity = uint32_t(wanted);
    return true;
}

ScriptArrayPtr ScriptSampleBuffers::GetFilterArray(uint32_t length)
{
    // Nothing is allocated here: a block above the capacity gets null, and RunBlock then skips the
    // method.
    if (filterArray == nullptr || length > filterCapacity)
        return nullptr;
    if (ScriptArray::Length(filterArray) != length)
        SetArrayLengthInPlace(filterArray, length);
    return filterArray;
}

void ScriptSampleBuffers::FreeArrays()
{
    // Without the runtime the handles cannot be freed and are only forgotten. The cleared fields
    // let the destructor run this again after an earlier call.
    const bool runtime = ScriptRuntimeApiInstalled();
    {
        std::lock_guard<std::mutex> guard(clipLock);
        if (clipHandle != InvalidScriptGCHandle && runtime) {
            SetArrayLengthInPlace(clipArray, clipCapacity);
            ScriptGCHandles::Free(clipHandle);
        }
        clipArray = nullptr;
        clipHandle = InvalidScriptGCHandle;
        clipCapacity = 0;
    }
    // clipLock was dropped at the end of the scope above, so this method never holds both locks at
    // once.
    std::lock_guard<std::mutex> guard(filterLock);
    if (filterHandle != InvalidScriptGCHandle && runtime) {
        SetArrayLengthInPlace(filterArray, filterCapacity);
        ScriptGCHandles::Free(filterHandle);
    }
    filterArray = nullptr;
    filterHandle = InvalidScriptGCHandle;
    filterCapacity = 0;
}
