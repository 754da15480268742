// The off-mesh link component's calls. Setting an end transform that is already the current one
// changes nothing, not even the component's dirty flag.

#include <cstdint>

#include "modules/navigation/bindings/navigation_bindings.h"
#include "modules/navigation/off_mesh_link.h"
#include "objects/instance_id_map.h"
#include "objects/transform/transform.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;

// Resolves the receiver for the calls on a link component; LinkFromOwner is the exception, as it
// starts from an id.
OffMeshLink& LinkOf(ScriptObjectPtr self) { return ThisOrThrow<OffMeshLink>(self); }

// clang-format off
bool GetActivated(ScriptObjectPtr self) { return LinkOf(self).GetActivated(); }
void SetActivated(ScriptObjectPtr self, int32_t on) { LinkOf(self).SetActivated(Binding::ToBool(on)); }
// Scripts read this as GetOccupied, while the component's own method is IsOccupied.
bool GetOccupied(ScriptObjectPtr self) { return LinkOf(self).IsOccupied(); }
float GetCostOverride(ScriptObjectPtr self) { return LinkOf(self).GetCostOverride(); }
// The cost goes on as given; what a particular value means is left to the component.
void SetCostOverride(ScriptObjectPtr self, float value) { LinkOf(self).SetCostOverride(value); }
bool GetBiDirectional(ScriptObjectPtr self) { return LinkOf(self).GetBiDirectional(); }
void SetBiDirectional(ScriptObjectPtr self, int32_t on) { LinkOf(self).SetBiDirectional(Binding::ToBool(on)); }
void UpdatePositions(ScriptObjectPtr self) { LinkOf(self).UpdatePositions(); }
int32_t GetArea(ScriptObjectPtr self) { return LinkOf(self).GetArea(); }
void SetArea(ScriptObjectPtr self, int32_t value) { LinkOf(self).SetArea(value); }
bool GetAutoUpdatePositions(ScriptObjectPtr self) { return LinkOf(self).GetAutoUpdatePositions(); }
void SetAutoUpdatePositions(ScriptObjectPtr self, int32_t on) { LinkOf(self).SetAutoUpdatePositions(Binding::ToBool(on)); }
// Read-only for scripts: the table below has no matching setter.
float GetEndpointTolerance(ScriptObjectPtr self) { return LinkOf(self).GetEndpointTolerance(); }
// Whether the link stands in the navigation mesh now.
bool IsLinkBuilt(ScriptObjectPtr self) { return LinkOf(self).GetLinkRef() != 0; }
// The link holds a native transform, so the script is given that transform's wrapper.
ScriptObjectPtr GetStartTransform(ScriptObjectPtr self) { return Binding::WrapperOf(LinkOf(self).GetStartTransform()); }
ScriptObjectPtr GetEndTransform(ScriptObjectPtr self) { return Binding::WrapperOf(LinkOf(self).GetEndTransform()); }
// clang-format on

void SetStartTransform(ScriptObjectPtr self, ScriptObjectPtr transform)
{
    // The receiver is resolved before the argument, so a bad link raises before the transform is
    // looked at.
    OffMeshLink& link = LinkOf(self);
    // A null transform is not an error here: it is compared and passed on like any other value.
    Transform* native = Binding::ObjectOrNull<Transform>(transform);
    // Native pointers are compared, not script wrappers. Setting null while the start is already
    // null therefore does nothing as well.
    if (native != link.GetStartTransform())
        link.SetStartTransform(native);
}

void SetEndTransform(ScriptObjectPtr self, ScriptObjectPtr transform)
{
    OffMeshLink& link = LinkOf(self);
    Transform* native = Binding::ObjectOrNull<Transform>(transform);
    // The same guard as for the start. Without it, assigning the current transform again would
    // reach the component's setter and mark it dirty for no change.
    if (native != link.GetEndTransform())
        link.SetEndTransform(native);
}

// The link component with the instance id, as its wrapper; null for any other object.
ScriptObjectPtr LinkFromOwner(int32_t ownerInstanceId)
{
    // This call has no receiver, so nothing raises: a missing map, an id of 0 and an unknown id
    // all end in null.
    const InstanceIdMap* map = InstanceIdMap::Get();
    // Id 0 stands for no object and is answered without a lookup.
    NativeObject* owner = map != nullptr && ownerInstanceId != 0 ? map->Find(ownerInstanceId) : nullptr;
    // An instance id can belong to any kind of object, so the type is checked before the wrapper
    // is handed out as a link. The null test must come first, because the type check reads the
    // object.
    if (owner == nullptr || !owner->IsDerivedFrom(OffMeshLink::typeRecord))
        return nullptr;
    return Binding::WrapperOf(owner);
}

#define LINK_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.OffMeshLink::" name)

// New calls go above the end mark, where registration stops. The macro adds the class prefix, so
// the rows give the bare method name.
const NativeCallBinding Entries[] = {
    LINK_ENTRY("GetActivated", GetActivated),
    LINK_ENTRY("SetActivated", SetActivated),
    LINK_ENTRY("GetOccupied", GetOccupied),
    LINK_ENTRY("GetCostOverride", GetCostOverride),
    LINK_ENTRY("SetCostOverride", SetCostOverride),
    LINK_ENTRY("GetBiDirectional", GetBiDirectional),
    LINK_ENTRY("SetBiDirectional", SetBiDirectional),
    LINK_ENTRY("UpdatePositions", UpdatePositions),
    LINK_ENTRY("GetArea", GetArea),
    LINK_ENTRY("SetArea", SetArea),
    LINK_ENTRY("GetAutoUpdatePositions", GetAutoUpdatePositions),
    LINK_ENTRY("SetAutoUpdatePositions", SetAutoUpdatePositions),
    LINK_ENTRY("GetEndpointTolerance", GetEndpointTolerance),
    LINK_ENTRY("IsLinkBuilt", IsLinkBuilt),
    LINK_ENTRY("GetStartTransform", GetStartTransform),
    LINK_ENTRY("SetStartTransform", SetStartTransform),
    LINK_ENTRY("GetEndTransform", GetEndTransform),
    LINK_ENTRY("SetEndTransform", SetEndTransform),
    LINK_ENTRY("LinkFromOwner", LinkFromOwner),
    NativeCallBinding::EndMark(),
};

#undef LINK_ENTRY

}  // namespace

// Returns a view of the constant table, not a copy.
std::span<const NativeCallBinding> NavigationBindings::OffMeshLinkEntries() { return Entries; }
