/*
 * Alters how solid contacts behave in two ways: the one-way class disables contacts or zeroes
 * their friction and bounce, and the conveyor class pushes touching bodies along the surface. Both
 * work from the effector's contact records, with each normal turned to point away from the own
 * collider. One-way settings take effect by destroying the recorded contacts, while conveyor
 * settings are written into live contacts or read at the next step. The one-way filter runs when a
 * contact begins and again before solving, so a decision that has to last is kept in a contact
 * flag.
 */
#include "modules/physics2d/surface_effectors2d.h"

#include <algorithm>
#include <cmath>

#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/engine/attached_shape2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/contact2d.h"
#include "modules/physics2d/engine/world2d.h"
#include "modules/physics2d/physics2d_world.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "serialize/transfer_rename.h"

namespace {

// The normal of a record's contact, pointing from the effector's collider to the other body.
Vector2f NormalFromOwnSide(const EffectorContact2D& record, WorldPoints2D& world)
{
    const Contact2D& contact = *record.contact;
    world.Initialize(contact.manifold, contact.BodyA()->transform, contact.manifold.radiusA, contact.BodyB()->transform,
                     contact.manifold.radiusB);
    // The manifold normal runs from body A to body B, so it is reversed when the effector's
    // collider is the second part.
    return record.ownIsFirst != 0 ? world.normal : Vector2f(-world.normal.x, -world.normal.y);
}

// Clearing the enabled bit alone would not last; the second flag makes later filter passes leave
// the contact as it is and lets grouping find it.
void DisableForLife(Contact2D& contact) { contact.flags = (contact.flags & ~ContactFlagEnabled) | ContactFlagStaysDisabled; }

// Geometric mean: 0.4 and 0.9 give 0.6, and a part with zero friction makes the whole contact
// frictionless.
float MixedFriction(const Contact2D& contact) { return std::sqrt(contact.partA->friction * contact.partB->friction); }
// The bouncier part decides: 0.2 and 0.5 give 0.5.
float MixedRestitution(const Contact2D& contact) { return std::max(contact.partA->restitution, contact.partB->restitution); }

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

// ---- One-way ----------------------------------------------------------------------------------------

void OneWayEffector2D::RegisterClass()
{
    RegisterNativeClass<OneWayEffector2D, Effector2D>("OneWayEffector2D",
                                                      {.flags = ClassFlagFlag2, .initialise = &OneWayEffector2D::InitialiseClass});
}

void OneWayEffector2D::InitialiseClass()
{
    // The second name of each pair is the one Fields passes to the visitor, so renaming a field
    // there means changing its pair here too.
    TransferRename::RegisterRenamedField(typeRecord.name, "oneWay", "useOneWay");
    TransferRename::RegisterRenamedField(typeRecord.name, "sideFriction", "useSideFriction");
    TransferRename::RegisterRenamedField(typeRecord.name, "sideBounce", "useSideBounce");
    TransferRename::RegisterRenamedField(typeRecord.name, "sideAngleVariance", "sideArc");
}

void OneWayEffector2D::Reset()
{
    Effector2D::Reset();
    // These defaults repeat the member initialisers in the header and have to change together with
    // them.
    useOneWay = 1;
    useOneWayGrouping = 0;
    useSideFriction = 0;
    useSideBounce = 0;
    surfaceArc = 180.0f;
    sideArc = 1.0f;
    rotationalOffset = 0.0f;
}

void OneWayEffector2D::CheckConsistency()
{
    // Non-finite values become zero before clamping, so an infinite arc ends as 0, not 360, while
    // 400 is clamped to 360.
    surfaceArc = ClampEffector2D(Finite(surfaceArc), 0.0f, 360.0f);
    sideArc = ClampEffector2D(Finite(sideArc), 0.0f, 180.0f);
    rotationalOffset = ClampEffector2D(Finite(rotationalOffset), -EffectorAngleLimit2D, EffectorAngleLimit2D);
}

void OneWayEffector2D::SetUseOneWay(bool on)
{
    useOneWay = on ? 1 : 0;
    Refresh();
}

void OneWayEffector2D::SetUseOneWayGrouping(bool on)
{
    useOneWayGrouping = on ? 1 : 0;
    Refresh();
}

void OneWayEffector2D::SetUseSideFriction(bool on)
{
    useSideFriction = on ? 1 : 0;
    Refresh();
}

void OneWayEffector2D::SetUseSideBounce(bool on)
{
    useSideBounce = on ? 1 : 0;
    Refresh();
}

void OneWayEffector2D::SetSurfaceArc(float degrees)
{
    surfaceArc = ClampEffector2D(degrees, 0.0f, 360.0f);
    Refresh();
}

void OneWayEffector2D::SetSideArc(float degrees)
{
    sideArc = ClampEffector2D(degrees, 0.0f, 180.0f);
    Refresh();
}

void OneWayEffector2D::SetRotationalOffset(float degrees)
{
    rotationalOffset = ClampEffector2D(degrees, -EffectorAngleLimit2D, EffectorAngleLimit2D);
    Refresh();
}

void OneWayEffector2D::Refresh()
{
    WakeContactBodies();
    World2D* world = Physics2DWorld::GetEngineWorld();
    // Contacts cannot be destroyed while the world is stepping, so in that case they stay and only
    // the base refresh follows.
    if (world != nullptr && !world->IsLocked()) {
        // Ending a contact drops its records, so the contacts are taken first.
        DynamicArray<Contact2D*> contacts(LabelTempThread);
        for (const EffectorContact2D& record : contactRecords)
            contacts.PushBack(record.contact);
        for (Contact2D* contact : contacts) {
            bool live = false;
            // Compares addresses only, so a pointer whose contact has already gone is never
            // followed. The cost is recorded contacts times world contacts.
            for (Contact2D* at = world->collisionManager.firstContact; at != nullptr && !live; at = at->next)
                live = at == contact;
            // A contact with both sides on this effector is listed twice.
            if (live)
                world->collisionManager.DestroyContact(contact);
        }
    }
    Effector2D::Refresh();
}

// Extends an earlier disabling to the whole body: if the other body already has a permanently
// disabled contact with a collider of this effector, this contact is disabled too. A body made of
// several shapes then does not catch on the platform with one of them while another passes
// through.
void OneWayEffector2D::ApplyGrouping(EffectorContact2D& record)
{
    if (record.otherBody == nullptr)
        return;
    for (ContactLink2D* link = record.otherBody->firstContact; link != nullptr; link = link->next) {
        const Contact2D* contact = link->contact;
        if ((contact->flags & ContactFlagStaysDisabled) == 0)
            continue;
        for (const BodyPart2D* part : {contact->partA, contact->partB}) {
            const auto* collider = static_cast<const Collider2D*>(part->owner);
            if (collider != nullptr && collider->GetUsedByEffector() && collider->GetEffector() == this) {
                DisableForLife(*record.contact);
                return;
            }
        }
    }
}

void OneWayEffector2D::FilterContact(EffectorContact2D& record)
{
    Contact2D& contact = *record.contact;
    // With one-way off and both side settings on there is nothing to disable or zero, so grouping
    // is skipped as well.
    if (useOneWay == 0 && useSideFriction != 0 && useSideBounce != 0)
        return;
    if (useOneWayGrouping != 0)
        ApplyGrouping(record);
    // Covers a contact disabled in an earlier pass as well as one that grouping has just disabled.
    if ((contact.flags & ContactFlagStaysDisabled) != 0)
        return;
    // An arc of practically zero accepts no direction, so the contact is disabled without
    // computing its normal.
    if (useOneWay != 0 && surfaceArc < EffectorEpsilon2D) {
        DisableForLife(contact);
        return;
    }
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    const float offset = rotationalOffset * DegreesToRadians2D;
    // An offset of 0 gives local (0, 1) and 90 gives (-1, 0), so positive offsets turn the surface
    // direction anticlockwise.
    const Vector3f surface = transform->TransformVector(Vector3f(-std::sin(offset), std::cos(offset), 0.0f));
    Vector2f up(surface.x, surface.y);
    const float length = Length2D(up);
    // Written as a negation so that a NaN length also leaves here, before the division below.
    if (!(length >= EffectorEpsilon2D))
        return;
    up *= 1.0f / length;
    WorldPoints2D world;
    const Vector2f normal = NormalFromOwnSide(record, world);
    const float along = Dot2D(normal, up);
    // Half the arc lies on each side of the surface direction. An arc of 90 gives cos 45, about
    // 0.707; a normal 60 degrees off has along = 0.5 and is disabled. The tolerance keeps normals
    // lying right on the edge from flickering between the two outcomes.
    const float surfaceCos = std::cos(0.5f * surfaceArc * DegreesToRadians2D);
    if (useOneWay != 0 && std::fabs(along - surfaceCos) > EffectorTolerance2D && along < surfaceCos) {
        DisableForLife(contact);
        return;
    }
    if (useSideFriction != 0 && useSideBounce != 0)
        return;
    const float sideCos = std::cos(0.5f * sideArc * DegreesToRadians2D);
    // The cross product is near 1 or -1 when the normal is square to the surface direction. With a
    // side arc of 1 the bound is cos 0.5, about 0.99996, so only normals within half a degree of
    // either side count.
    const float side = normal.x * up.y - normal.y * up.x;
    if (side < -sideCos || side > sideCos) {
        if (useSideFriction == 0)
            contact.friction = 0.0f;
        if (useSideBounce == 0)
            contact.restitution = 0.0f;
        return;
    }
    // The normal may have turned since an earlier pass zeroed these values, so a contact that is
    // no longer a side contact gets its mix back.
    contact.friction = MixedFriction(contact);
    contact.restitution = MixedRestitution(contact);
}

// ---- Conveyor ---------------------------------------------------------------------------------------------

void ConveyorEffector2D::RegisterClass()
{
    RegisterNativeClass<ConveyorEffector2D, Effector2D>("ConveyorEffector2D", {.flags = ClassFlagFlag2});
}

void ConveyorEffector2D::Reset()
{
    Effector2D::Reset();
    speed = 1.0f;
    speedVariation = 0.0f;
    forceScale = ConveyorDefaultForceScale2D;
    useContactForce = 0;
    useFriction = 1;
    useBounce = 1;
}

void ConveyorEffector2D::CheckConsistency()
{
    // Passing each field through its own setter keeps the ranges in one place.
    SetSpeed(speed);
    SetSpeedVariation(speedVariation);
    SetForceScale(forceScale);
}

void ConveyorEffector2D::OnContactBegin(EffectorContact2D& record)
{
    // Only zeroes are written here; a setting that is on leaves the values the contact began with.
    if (useFriction == 0)
        record.contact->friction = 0.0f;
    if (useBounce == 0)
        record.contact->restitution = 0.0f;
}

void ConveyorEffector2D::SetUseFriction(bool on)
{
    useFriction = on ? 1 : 0;
    RemixContacts();
}

void ConveyorEffector2D::SetUseBounce(bool on)
{
    useBounce = on ? 1 : 0;
    RemixContacts();
}

void ConveyorEffector2D::RemixContacts()
{
    for (const EffectorContact2D& record : contactRecords) {
        Contact2D& contact = *record.contact;
        // Mixed again from both parts, because a zero written earlier has lost the former value.
        contact.friction = useFriction != 0 ? MixedFriction(contact) : 0.0f;
        contact.restitution = useBounce != 0 ? MixedRestitution(contact) : 0.0f;
    }
}

void ConveyorEffector2D::ApplyStep(float)
{
    for (const EffectorContact2D& record : contactRecords) {
        WorldPoints2D world;
        const Vector2f normal = NormalFromOwnSide(record, world);
        // Drawn before the body is checked, so records without a dynamic body advance the random
        // sequence too.
        const float target = speed + random.NextUnit() * speedVariation;
        Body2D* body = record.otherBody;
        if (body == nullptr || body->type != BodyKind2D::Dynamic)
            continue;
        // An upward normal (0, 1) gives the tangent (1, 0), so a positive speed carries bodies to
        // the right on a level top.
        const Vector2f tangent(normal.y, -normal.x);
        const float current = Dot2D(body->linearVelocity, tangent);
        // Closes a fraction of the speed gap per contact, regardless of step length. At speed 1
        // and scale 0.1, a resting body of mass 2 gets impulse 0.2 and so moves at 0.1.
        const Vector2f impulse = tangent * ((target - current) * forceScale * body->mass);
        // An impulse at the contact point can also spin the body; at the centre of mass it only
        // moves it.
        const Vector2f point = useContactForce != 0 ? world.points[0] : body->WorldCenter();
        body->AddImpulseAt(impulse, point, true);
    }
}
