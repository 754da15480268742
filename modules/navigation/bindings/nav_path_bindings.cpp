// The script path object's calls: it owns one NavPath, made at initialise and freed at destroy.

#include <cstddef>
#include <cstdint>

#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "modules/navigation/bindings/nav_path_object.h"
#include "modules/navigation/bindings/navigation_bindings.h"
#include "modules/navigation/bindings/navigation_script_classes.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"

namespace NavPathObject {

// The word is untyped, and the cast holds because Initialise stores nothing but a NavPath there.
// The code after the raise relies on it not returning.
NavPath& PathOrThrow(ScriptObjectPtr object)
{
    auto* path = static_cast<NavPath*>(HandleStyle::RecordWord(object));
    if (path == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    // The path still belongs to the script object, so the reference is good only until Destroy
    // runs.
    return *path;
}

// The null object is tested first, so that it is reported as a bad argument named "path" and not
// as a null receiver.
NavPath& PathArgumentOrThrow(ScriptObjectPtr object)
{
    if (object == nullptr)
        ScriptException::ThrowArgumentNull("path");
    return PathOrThrow(object);
}

}  // namespace NavPathObject

namespace {

using NavPathObject::PathOrThrow;

// Corner buffers of the calculate-corners call stay on the stack below this many bytes.
constexpr size_t StackCornerBytes = 2000;

void Initialise(ScriptObjectPtr self)
{
    if (self == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    // A path object initialised twice keeps one path.
    if (HandleStyle::RecordWord(self) != nullptr)
        return;
    // Destroy must free with this same label.
    HandleStyle::SetRecordWord(self, NewLabelled<NavPath>(Label68));
}

void Destroy(ScriptObjectPtr self)
{
    auto* path = static_cast<NavPath*>(HandleStyle::RecordWord(self));
    if (path == nullptr)
        return;
    // The word is cleared before the path is freed, so the object never points at freed memory.
    HandleStyle::SetRecordWord(self, nullptr);
    DeleteLabelled(path, Label68);
}

// Fills an array supplied by the script and answers the manager's corner count. The receiver is
// checked first, so a destroyed path raises even when the array is null.
int32_t GetCornersNonAlloc(ScriptObjectPtr self, ScriptArrayPtr corners)
{
    const NavPath& path = PathOrThrow(self);
    const NavMeshManager* manager = GetNavMeshManager();
    if (corners == nullptr || manager == nullptr)
        return 0;
    const uint32_t capacity = ScriptArray::Length(corners);
    // An empty array has no element 0 whose address could be taken below.
    if (capacity == 0)
        return 0;
    // The manager writes straight into the array's storage, so the elements must be laid out as
    // Vector3f; the capacity passed along is the limit.
    auto* first = reinterpret_cast<Vector3f*>(ScriptArray::ElementAddress(corners, 0, sizeof(Vector3f)));
    return manager->CalculatePathCorners(first, static_cast<int32_t>(capacity), path);
}

// A corner buffer past the stack's share, freed however the call ends (a raise included).
struct HeapCorners {
    // Zero bytes means the stack buffer is in use: nothing is allocated and the destructor has
    // nothing to free.
    explicit HeapCorners(size_t bytes)
        : corners(bytes != 0 ? static_cast<Vector3f*>(MemAlloc(bytes, alignof(Vector3f), LabelTempThread, 0)) : nullptr)
    {
    }
    ~HeapCorners()
    {
        if (corners != nullptr)
            MemFree(corners, LabelTempThread);
    }
    // A copy would free the same buffer a second time.
    HeapCorners(const HeapCorners&) = delete;
    HeapCorners& operator=(const HeapCorners&) = delete;
    Vector3f* corners;
};

ScriptArrayPtr CalculateCorners(ScriptObjectPtr self)
{
    const NavPath& path = PathOrThrow(self);
    // An empty path still gets room for two corners, so the byte count is not zero and a null
    // buffer below can only mean a failed allocation.
    const uint32_t capacity = path.polygons.Size() + 2;
    const size_t bytes = size_t(capacity) * sizeof(Vector3f);
    Vector3f stackCorners[StackCornerBytes / sizeof(Vector3f)];
    // With 12-byte vectors the stack array holds 166 corners. A path of 164 polygons needs 166
    // corners, 1992 bytes, and fits; 165 polygons need 2004 bytes and go to the heap.
    const bool onStack = bytes + 3 < StackCornerBytes;
    HeapCorners heap(onStack ? 0 : bytes);
    Vector3f* corners = onStack ? stackCorners : heap.corners;
    if (corners == nullptr)
        ScriptException::ThrowD("Not enough memory for %u path corners", capacity);
    const NavMeshManager* manager = GetNavMeshManager();
    const int32_t count =
        manager != nullptr ? manager->CalculatePathCorners(corners, static_cast<int32_t>(capacity), path) : 0;
    // The corners are copied into a new script array before the heap buffer is released on return.
    // A count of zero or less gives an empty array.
    return NavigationScript::MakeVectorArray(corners, static_cast<uint32_t>(count > 0 ? count : 0));
}

int32_t GetStatus(ScriptObjectPtr self) { return static_cast<int32_t>(PathOrThrow(self).status); }

// Corners are not kept but worked out from the path at each request, so emptying the polygons is
// what clears them. The status is left unchanged.
void ClearCorners(ScriptObjectPtr self) { PathOrThrow(self).polygons.Resize(0); }

#define PATH_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.NavPath::" name)

const NativeCallBinding Entries[] = {
    PATH_ENTRY("Initialise", Initialise),
    PATH_ENTRY("Destroy", Destroy),
    PATH_ENTRY("GetCornersNonAlloc", GetCornersNonAlloc),
    PATH_ENTRY("CalculateCorners", CalculateCorners),
    PATH_ENTRY("GetStatus", GetStatus),
    PATH_ENTRY("ClearCorners", ClearCorners),
    NativeCallBinding::EndMark(),
};

#undef PATH_ENTRY

}  // namespace

std::span<const NativeCallBinding> NavigationBindings::PathEntries() { return Entries; }
