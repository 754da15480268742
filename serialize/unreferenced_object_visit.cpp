/*
 * Turns the remapping pass of an object into a read-only walk over its references, offered to the
 * object model through three function slots. Begin allocates a visitor that ties the caller's
 * callback to a transfer, Visit runs one object through that transfer, and End frees the visitor.
 * The untyped pointer from Begin carries the state, so it must reach the other two unchanged.
 */
#include "serialize/unreferenced_object_visit.h"

#include "core/memory/labelled_new.h"
#include "core/services/slot_install_registry.h"
#include "objects/native_object.h"
#include "objects/object_reference_visit_slots.h"
#include "serialize/remap_transfer.h"

namespace {

// Passes every visited id on and keeps the reference as it is.
class MarkingFunctor final : public RemapFunctor {
public:
    MarkingFunctor(ReferenceCallback callback, void* userData) : callback(callback), userData(userData) {}
    int32_t Remap(int32_t instanceId, uint32_t) override
    {
        callback(instanceId, userData);
        return instanceId;
    }

private:
    ReferenceCallback callback;
    void* userData;
};

struct ReferenceVisitor {
    ReferenceVisitor(ReferenceCallback callback, void* userData)
        : functor(callback, userData), transfer(UnreferencedVisitTransferOptions, false)
    {
        // The transfer is given the address of a sibling member, so a visitor that was copied or
        // moved would leave it pointing at the old functor.
        transfer.SetFunctor(&functor);
    }
    MarkingFunctor functor;
    RemapTransfer transfer;
};

void* BeginVisit(ReferenceCallback callback, void* userData)
{
    return NewLabelled<ReferenceVisitor>(LabelNewDelete, callback, userData);
}

void VisitObject(void* visitor, NativeObject& object) { object.TransferRemap(static_cast<ReferenceVisitor*>(visitor)->transfer); }

// Uses the same label as the allocation in BeginVisit; the two have to stay paired.
void EndVisit(void* visitor) { DeleteLabelled(static_cast<ReferenceVisitor*>(visitor), LabelNewDelete); }

void FindEmptyReferenceVisitSlots(EmptySlotList& list)
{
    const ObjectReferenceVisitSlots& slots = GetObjectReferenceVisitSlots();
    list.Expect(slots.Begin, "Begin");
    list.Expect(slots.Visit, "Visit");
    list.Expect(slots.End, "End");
}

const SlotRecordOwner referenceVisitSlotsOwner{"ObjectReferenceVisitSlots", "serialize",
                                               &UninstallUnreferencedObjectVisit, &FindEmptyReferenceVisitSlots};

}  // namespace

void InstallUnreferencedObjectVisit()
{
    // When the record is refused, the slots stay as they are.
    if (!RecordSlotInstall(referenceVisitSlotsOwner))
        return;
    ObjectReferenceVisitSlots& slots = GetObjectReferenceVisitSlots();
    slots.Begin = &BeginVisit;
    slots.Visit = &VisitObject;
    slots.End = &EndVisit;
}

void UninstallUnreferencedObjectVisit()
{
    // Clears all three slots in one assignment, then takes back the record made by the install.
    GetObjectReferenceVisitSlots() = ObjectReferenceVisitSlots{};
    RecordSlotUninstall(referenceVisitSlotsOwner);
}
