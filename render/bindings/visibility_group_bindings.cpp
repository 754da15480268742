// Engine.Core.VisibilityGroup: a handle-style class whose wrapper owns one bounding sphere group.
// The group keeps a pinned handle of the wrapper, through which the culling of its camera calls
// the static VisibilityGroup.OnStateChanged. The script's sphere array stays in script memory,
// pinned by the group while it uses it.

#include <algorithm>
#include <cstdint>

#include "core/log/report.h"
#include "objects/transform/transform.h"
#include "render/bindings/render_bindings.h"
#include "render/camera/camera.h"
#include "render/pipeline/bounding_sphere_group.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// For calls that need a live group. Release and Finalise read the record word themselves instead,
// because to them a missing group is a normal case.
BoundingSphereGroup& GroupOf(ScriptObjectPtr self) { return HandleStyle::RecordOrThrow<BoundingSphereGroup>(self); }

// A negative index raises before the receiver is looked at; one not below the count after.
BoundingSphereGroup& GroupWithSphere(ScriptObjectPtr self, int32_t index)
{
    if (index < 0)
        ScriptException::ThrowA("Index %d is out of range", index);
    BoundingSphereGroup& group = GroupOf(self);
    // With 5 spheres in use, indices 0 to 4 pass and 5 raises.
    if (index >= group.GetSphereCount())
        ScriptException::ThrowA("Index %d is out of range of the %d spheres in use", index, group.GetSphereCount());
    return group;
}

void Construct(ScriptObjectPtr self)
{
    // Has to come first, as the record word is read from the wrapper itself.
    if (self == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    // A wrapper constructed twice keeps its one group.
    if (HandleStyle::RecordWord(self) != nullptr)
        return;
    // The wrapper is given its group first, then the group is told its wrapper, so each can reach
    // the other from here on.
    BoundingSphereGroup& group = HandleStyle::Bind(self, BoundingSphereGroup::Create());
    group.SetScriptTarget(self);
}

void Release(ScriptObjectPtr self)
{
    // A null word means never constructed or already released, which makes a second Release do
    // nothing.
    auto* group = static_cast<BoundingSphereGroup*>(HandleStyle::RecordWord(self));
    if (group == nullptr)
        return;
    // Cleared before the group is destroyed, so the wrapper never points to a dead group and a
    // later call raises in GroupOf.
    HandleStyle::SetRecordWord(self, nullptr);
    BoundingSphereGroup::Destroy(group);
}

// Reports and frees a group that is still bound when the wrapper is finalised. After a Release the
// word is null, so a wrapper that was disposed passes silently.
void Finalise(ScriptObjectPtr self)
{
    if (HandleStyle::RecordWord(self) == nullptr)
        return;
    ReportAt("A VisibilityGroup was not disposed: call Dispose when it is no longer needed", ReportMode::Error);
    Release(self);
}

bool IsEnabled(ScriptObjectPtr self) { return GroupOf(self).IsEnabled(); }
void SetEnabled(ScriptObjectPtr self, int32_t enabled) { GroupOf(self).SetEnabled(Binding::ToBool(enabled)); }

int32_t SetTargetCamera(ScriptObjectPtr self, ScriptObjectPtr camera)
{
    BoundingSphereGroup& group = GroupOf(self);
    // The camera is kept by id, and the id that the group then holds is returned to the script.
    group.SetTargetCameraId(ScriptWrapper::InstanceId(camera));
    return group.GetTargetCameraId();
}

ScriptObjectPtr GetTargetCamera(ScriptObjectPtr self) { return Binding::WrapperOf(GroupOf(self).GetTargetCamera()); }

void SetBoundingSpheres(ScriptObjectPtr self, ScriptArrayPtr spheres) { GroupOf(self).SetSpheres(spheres); }
void SetBoundingSphereCount(ScriptObjectPtr self, int32_t count) { GroupOf(self).SetSphereCount(count); }
void EraseSwapBack(ScriptObjectPtr self, int32_t index) { GroupOf(self).EraseSwapBack(index); }

// With a result array only as many spheres are scanned as the array holds from the first index.
int32_t QueryIndices(ScriptObjectPtr self, int32_t visibleWord, int32_t band, int32_t options, ScriptArrayPtr result,
                     int32_t first)
{
    // Tested before the receiver, in the same order as GroupWithSphere.
    if (first < 0)
        ScriptException::ThrowA("The first index (%d) must not be negative", first);
    const BoundingSphereGroup& group = GroupOf(self);
    const bool visible = Binding::ToBool(visibleWord);
    // Without an array there is nowhere to write, so the buffer goes as null and both lengths as
    // 0; the returned number is all the caller gets.
    if (result == nullptr)
        return group.QueryIndices(visible, band, options, nullptr, 0, first, 0);
    // The array's length is unsigned but the group takes a signed count, so it is capped:
    // 3000000000 becomes 2147483647, not a negative number.
    const int32_t length = int32_t(std::min<uint32_t>(ScriptArray::Length(result), INT32_MAX));
    auto* indices = length != 0 ? reinterpret_cast<int32_t*>(ScriptArray::ElementAddress(result, 0, sizeof(int32_t)))
                                : nullptr;
    // An empty array finds nothing, as a full one would stop.
    if (indices == nullptr)
        return 0;
    // The length serves twice, as the room in the buffer and as the number of spheres to scan. An
    // array of 4 with first 10 covers spheres 10 to 13.
    return group.QueryIndices(visible, band, options, indices, length, first, length);
}

// The index is checked while the group is fetched, so the group's own IsVisible gets one that is
// in range.
bool IsVisible(ScriptObjectPtr self, int32_t index) { return GroupWithSphere(self, index).IsVisible(index); }
int32_t GetDistanceBand(ScriptObjectPtr self, int32_t index)
{
    return GroupWithSphere(self, index).GetDistanceBand(index);
}

// A null array and an empty one mean the same: the group receives null and a count of 0.
void SetBoundingDistances(ScriptObjectPtr self, ScriptArrayPtr distances)
{
    BoundingSphereGroup& group = GroupOf(self);
    const uint32_t count = distances != nullptr ? ScriptArray::Length(distances) : 0;
    const auto* values =
        count != 0 ? reinterpret_cast<const float*>(ScriptArray::ElementAddress(distances, 0, sizeof(float))) : nullptr;
    group.SetBands(values, int32_t(std::min<uint32_t>(count, INT32_MAX)));
}

void SetDistanceReferencePoint(ScriptObjectPtr self, const Vector3f* point)
{
    // The point is dereferenced on the next line, so null must raise here.
    ScriptException::ThrowIfNullArgument(point);
    GroupOf(self).SetReferencePoint(*point);
}

void SetDistanceReferenceTransform(ScriptObjectPtr self, ScriptObjectPtr transform)
{
    // A null transform is passed on as null and does not raise.
    GroupOf(self).SetReferenceTransform(Binding::ObjectOrNull<Transform>(transform));
}

// Takes the script's name apart from the function's, because QueryIndices is registered as
// QueryMatching. The C++ functions can thus be renamed without changing what scripts call.
#define GROUP_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.VisibilityGroup::" name)

const NativeCallBinding Entries[] = {
    GROUP_ENTRY("Construct", Construct),
    GROUP_ENTRY("Release", Release),
    GROUP_ENTRY("Finalise", Finalise),
    GROUP_ENTRY("IsEnabled", IsEnabled),
    GROUP_ENTRY("SetEnabled", SetEnabled),
    GROUP_ENTRY("SetTargetCamera", SetTargetCamera),
    GROUP_ENTRY("GetTargetCamera", GetTargetCamera),
    GROUP_ENTRY("SetBoundingSpheres", SetBoundingSpheres),
    GROUP_ENTRY("SetBoundingSphereCount", SetBoundingSphereCount),
    GROUP_ENTRY("EraseSwapBack", EraseSwapBack),
    GROUP_ENTRY("QueryMatching", QueryIndices),
    GROUP_ENTRY("IsVisible", IsVisible),
    GROUP_ENTRY("GetDistanceBand", GetDistanceBand),
    GROUP_ENTRY("SetBoundingDistances", SetBoundingDistances),
    GROUP_ENTRY("SetDistanceReferencePoint", SetDistanceReferencePoint),
    GROUP_ENTRY("SetDistanceReferenceTransform", SetDistanceReferenceTransform),
    NativeCallBinding::EndMark(),
};

#undef GROUP_ENTRY

}  // namespace

std::span<const NativeCallBinding> RenderBindings::VisibilityGroupEntries() { return Entries; }
