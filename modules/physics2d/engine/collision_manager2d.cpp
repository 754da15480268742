/*
 * Keeps the world's contacts in step with the broad phase. Pairs it finds arrive in OnNewPair,
 * which filters them, creates a contact and links it into three lists: the world's and one for
 * each body. RefreshContacts then walks the world's list, dropping contacts whose filter or fat
 * boxes no longer agree and updating those with a moving body. Every removal here ends in
 * DestroyContactUnchecked, which undoes the three links before the memory goes.
 */
#include "modules/physics2d/engine/world2d.h"

namespace {

// Both orders are compared because Contact2D::Create may have stored the parts the other way round
// from how the pair is reported now.
bool SamePair(const Contact2D& contact, const BodyPart2D* partA, int32_t childA, const BodyPart2D* partB,
              int32_t childB)
{
    if (contact.partA == partA && contact.indexA == childA && contact.partB == partB && contact.indexB == childB)
        return true;
    return contact.partA == partB && contact.indexA == childB && contact.partB == partA && contact.indexB == childA;
}

bool MovingBody(const Body2D& body)
{
    return body.IsAwake() && body.type != BodyKind2D::Static;
}

}  // namespace

bool CollisionManager2D::Accepted(const BodyPart2D& partA, const BodyPart2D& partB) const
{
    // Without a filter every pair is accepted.
    return pairFilter == nullptr || pairFilter->Accepts(partA, partB);
}

void CollisionManager2D::CreatePendingContacts()
{
    broadPhase.FindPairs([this](void* a, void* b) {
        OnNewPair(static_cast<PartProxy2D*>(a), static_cast<PartProxy2D*>(b));
    });
}

void CollisionManager2D::DiscardPendingPairs()
{
    // Runs the normal pair search while OnNewPair returns at once, so the pairs reported make no
    // contacts. The flag has to be cleared afterwards, or later searches would create nothing
    // either.
    suppressNewContacts = true;
    CreatePendingContacts();
    suppressNewContacts = false;
}

void CollisionManager2D::OnNewPair(PartProxy2D* proxyA, PartProxy2D* proxyB)
{
    if (suppressNewContacts)
        return;
    BodyPart2D* partA = proxyA->part;
    BodyPart2D* partB = proxyB->part;
    const int32_t childA = proxyA->childNumber;
    const int32_t childB = proxyB->childNumber;
    Body2D* bodyA = partA->body;
    Body2D* bodyB = partB->body;
    if (bodyA == bodyB)
        return;
    // Searching one body's list is enough, since a contact is linked into the lists of both its
    // bodies. Two bodies can share several contacts, one per pair of parts and children, so the
    // whole pair is compared and not just the body.
    for (ContactLink2D* link = bodyB->firstContact; link != nullptr; link = link->next) {
        if (link->other == bodyA && SamePair(*link->contact, partA, childA, partB, childB))
            return;
    }
    if (!bodyB->MayCollideWith(*bodyA) || !Accepted(*partA, *partB))
        return;

    Contact2D* contact = Contact2D::Create(partA, childA, partB, childB, *allocator);
    // No class for these shape kinds, or no memory. Nothing has been linked yet, so there is
    // nothing to undo.
    if (contact == nullptr)
        return;
    // The registry may have swapped the parts: from here on the contact's order holds.
    bodyA = contact->BodyA();
    bodyB = contact->BodyB();
    contact->flags |= ContactFlagFromPairSearch;

    contact->prev = nullptr;
    contact->next = firstContact;
    if (firstContact != nullptr)
        firstContact->prev = contact;
    firstContact = contact;

    // edgeA sits in body A's list and names body B as the other end; edgeB mirrors it. The
    // duplicate search above relies on this.
    contact->edgeA.contact = contact;
    contact->edgeA.other = bodyB;
    LinkAtHead2D(contact->edgeA, bodyA->firstContact);
    contact->edgeB.contact = contact;
    contact->edgeB.other = bodyA;
    LinkAtHead2D(contact->edgeB, bodyB->firstContact);

    // A sensor wakes what it touches only when it sits on a static body.
    const bool sensorA = contact->partA->sensor;
    const bool sensorB = contact->partB->sensor;
    const bool staticA = bodyA->type == BodyKind2D::Static;
    const bool staticB = bodyB->type == BodyKind2D::Static;
    // Two solid parts wake both bodies. A sensor on a moving body therefore leaves a sleeping
    // solid body asleep, while two sensors need just one of their bodies to be static.
    bool wake;
    if (!sensorA && !sensorB)
        wake = true;
    else if (sensorA && sensorB)
        wake = staticA || staticB;
    else
        wake = sensorA ? staticA : staticB;
    if (wake) {
        bodyA->SetAwakeState(true);
        bodyB->SetAwakeState(true);
    }
    ++contactCount;
}

void CollisionManager2D::RefreshContacts()
{
    Contact2D* contact = firstContact;
    while (contact != nullptr) {
        // Read before anything below can free the contact.
        Contact2D* next = contact->next;
        BodyPart2D* partA = contact->partA;
        BodyPart2D* partB = contact->partB;
        Body2D* bodyA = partA->body;
        Body2D* bodyB = partB->body;

        // Handled before the sleep test, so a changed filter takes effect even when both bodies
        // are at rest.
        if ((contact->flags & ContactFlagRefilter) != 0) {
            if (!bodyB->MayCollideWith(*bodyA) || !Accepted(*partA, *partB)) {
                DestroyContactUnchecked(contact);
                contact = next;
                continue;
            }
            contact->flags &= ~ContactFlagRefilter;
        }

        // With neither body awake and non-static, the contact keeps its last manifold and flags.
        if (!MovingBody(*bodyA) && !MovingBody(*bodyB)) {
            contact = next;
            continue;
        }

        // The child index selects the proxy within its part, so it must be the one stored in the
        // contact, after any swap.
        const int32_t proxyA = partA->proxies[contact->indexA].proxyHandle;
        const int32_t proxyB = partB->proxies[contact->indexB].proxyHandle;
        // The test uses the fattened boxes, so a contact can outlive the touching of its shapes.
        if (!broadPhase.FatBoxesOverlap(proxyA, proxyB)) {
            DestroyContactUnchecked(contact);
            contact = next;
            continue;
        }
        // The observer cannot destroy contacts while the step runs, so next stays valid.
        contact->Update(observer);
        contact = next;
    }
}

void CollisionManager2D::DestroyContact(Contact2D* contact)
{
    // Calls made while the world is locked are ignored, which keeps the list walk in
    // RefreshContacts intact.
    if (contact == nullptr || world->IsLocked())
        return;
    DestroyContactUnchecked(contact);
}

void CollisionManager2D::DestroyContactUnchecked(Contact2D* contact)
{
    // The observer is told first, while the contact is still linked and its parts can be read.
    if (observer != nullptr && contact->IsTouching())
        observer->OnTouchEnd(*contact);

    if (contact->prev != nullptr)
        contact->prev->next = contact->next;
    if (contact->next != nullptr)
        contact->next->prev = contact->prev;
    if (contact == firstContact)
        firstContact = contact->next;

    // Both links live inside the contact, so they must leave the bodies' lists before Destroy
    // frees the block.
    UnlinkFrom2D(contact->edgeA, contact->BodyA()->firstContact);
    UnlinkFrom2D(contact->edgeB, contact->BodyB()->firstContact);
    Contact2D::Destroy(contact, *allocator);
    --contactCount;
}
