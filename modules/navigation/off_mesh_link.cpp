/*
 * Keeps a link in the navigation mesh in step with the component's settings. AddToManager only
 * marks it dirty; a later FrameUpdate calls UpdatePositions, which removes the old link, creates a
 * new one and caches its ends for HasEndpointMoved to compare. Activation and cost go straight to
 * an existing link, an area change rebuilds it, and a direction change waits for the next build. A
 * linkRef of 0 means there is no link.
 */
#include "modules/navigation/off_mesh_link.h"

#include <cmath>

#include "core/log/report.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

bool IsAreaInRange(int32_t area) { return area >= 0 && area < OffMeshLink::AreaCount; }

}  // namespace

void OffMeshLink::RegisterClass() { RegisterNativeClass<OffMeshLink, EnabledComponent>("OffMeshLink"); }

void OffMeshLink::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<OffMeshLink>::routines);
}

OffMeshLink::~OffMeshLink()
{
    // Either condition is enough, since a link can exist without a registration. Inside a
    // destructor the virtual call runs this class's own RemoveFromManager.
    if (managerIndex != -1 || linkRef != 0)
        RemoveFromManager();
}

// ---- Object callbacks and manager -------------------------------------------------------

void OffMeshLink::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    // Loading may have changed the stored fields of a registered link, so it is rebuilt at once
    // instead of at the next FrameUpdate.
    if (IsAddedToManager()) {
        RemoveNavMeshLink();
        CreateNavMeshLink();
        dirty = 0;
    }
}

void OffMeshLink::AddToManager()
{
    if (managerIndex != -1)
        return;
    if (NavMeshManager* manager = GetNavMeshManager()) {
        manager->RegisterOffMeshLink(*this);
        dirty = 1;
    }
}

void OffMeshLink::RemoveFromManager()
{
    // Runs before the index check so that a link made without a registration is removed too.
    RemoveNavMeshLink();
    if (managerIndex == -1)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterOffMeshLink(managerIndex);
    // Reset even when there is no manager; otherwise a later AddToManager would return early.
    managerIndex = -1;
}

// ---- The link in the mesh ---------------------------------------------------------------

Transform* OffMeshLink::Resolve(const ObjectRef& ref)
{
    NativeObject* object = ref.Dereference();
    return object != nullptr && object->IsDerivedFrom(Transform::typeRecord) ? static_cast<Transform*>(object)
                                                                             : nullptr;
}

Transform* OffMeshLink::GetStartTransform() const { return Resolve(startTransform); }

Transform* OffMeshLink::GetEndTransform() const { return Resolve(endTransform); }

void OffMeshLink::UpdatePositions()
{
    if (!IsAddedToManager())
        return;
    // linkRef holds a single reference, so the old link must go first: creating over it would
    // leave the old one in the mesh with nothing here to remove it by.
    RemoveNavMeshLink();
    CreateNavMeshLink();
    dirty = 0;
}

void OffMeshLink::FrameUpdate()
{
    if (dirty != 0 || (autoUpdatePositions != 0 && HasEndpointMoved()))
        UpdatePositions();
}

void OffMeshLink::RemoveNavMeshLink()
{
    if (linkRef == 0)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveOffMeshLink(linkRef);
    linkRef = 0;
}

void OffMeshLink::ReportBadStoredArea()
{
    if (badAreaReported != 0)
        return;
    badAreaReported = 1;
    ReportAt("The off-mesh link's area is outside 0 to 31: no link is built.", ReportMode::Error, GetInstanceId());
}

void OffMeshLink::CreateNavMeshLink()
{
    Transform* end = GetEndTransform();
    Transform* start = GetStartTransform();
    if (end == nullptr || start == nullptr || area == NotWalkableArea)
        return;
    // Must come before the cast to uint8_t below, which would wrap a stored 300 to 44 and a stored
    // -1 to 255.
    if (!IsAreaInRange(area)) {
        ReportBadStoredArea();
        return;
    }
    const Vector3f startPosition = start->GetPosition();
    const Vector3f endPosition = end->GetPosition();
    NavMeshManager* manager = GetNavMeshManager();
    if (manager != nullptr)
        linkRef = manager->AddOffMeshLink(startPosition, endPosition, GetInstanceId(), biDirectional != 0,
                                          static_cast<uint8_t>(area));
    // Without a link the transforms' own positions are cached, so FrameUpdate does not retry every
    // frame but waits until an end moves or the link is marked dirty.
    if (linkRef == 0) {
        cachedStart = startPosition;
        cachedEnd = endPosition;
        return;
    }
    // The manager is not null here: OnLoaded and UpdatePositions clear linkRef first, so a value
    // other than 0 came from AddOffMeshLink above.
    manager->SetOffMeshLinkCost(linkRef, costOverride);
    manager->SetOffMeshLinkActivated(linkRef, activated != 0);
    manager->GetOffMeshLinkEnds(linkRef, cachedStart, cachedEnd, endpointTolerance);
}

bool OffMeshLink::HasEndpointMoved() const
{
    Transform* end = GetEndTransform();
    Transform* start = GetStartTransform();
    if (end == nullptr || start == nullptr)
        return false;
    // Distances are compared squared: a tolerance of 0.5 gives 0.25, so a shift of 0.6 (0.36)
    // counts and one of 0.4 (0.16) does not. Ends that were never cached are infinite and count as
    // moved.
    const float limit = endpointTolerance * endpointTolerance;
    return SqrMagnitude(start->GetPosition() - cachedStart) > limit ||
           SqrMagnitude(end->GetPosition() - cachedEnd) > limit;
}

bool OffMeshLink::IsOccupied() const
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->IsOffMeshLinkOccupied(linkRef);
}

// ---- Settings ---------------------------------------------------------------------------

void OffMeshLink::SetActivated(bool value)
{
    if (value == (activated != 0))
        return;
    activated = value ? 1 : 0;
    if (NavMeshManager* manager = GetNavMeshManager(); manager != nullptr && linkRef != 0)
        manager->SetOffMeshLinkActivated(linkRef, value);
}

// Only stored: the direction is an argument of AddOffMeshLink, so an existing link keeps its old
// one until it is rebuilt.
void OffMeshLink::SetBiDirectional(bool value) { biDirectional = value ? 1 : 0; }

void OffMeshLink::SetArea(int32_t value)
{
    if (!IsAreaInRange(value)) {
        ReportAt("The off-mesh link's area must be 0 to 31.", ReportMode::Error, GetInstanceId());
        return;
    }
    if (value == area)
        return;
    area = value;
    badAreaReported = 0;
    // The area is fixed when a link is added, so unlike cost and activation it needs a rebuild; on
    // an unregistered component this does nothing.
    UpdatePositions();
}

void OffMeshLink::SetCostOverride(float value)
{
    // A NaN compares unequal to everything, itself included, so it always counts as a change.
    if (value == costOverride)
        return;
    costOverride = value;
    if (NavMeshManager* manager = GetNavMeshManager(); manager != nullptr && linkRef != 0)
        manager->SetOffMeshLinkCost(linkRef, value);
}

void OffMeshLink::SetStartTransform(Transform* transform)
{
    const int32_t id = transform != nullptr ? transform->GetInstanceId() : 0;
    if (id == startTransform.instanceId)
        return;
    startTransform.instanceId = id;
    dirty = autoUpdatePositions;
}

void OffMeshLink::SetEndTransform(Transform* transform)
{
    const int32_t id = transform != nullptr ? transform->GetInstanceId() : 0;
    if (id == endTransform.instanceId)
        return;
    endTransform.instanceId = id;
    dirty = autoUpdatePositions;
}
