/*
 * Decides whether two parts may make a contact, through a chain of early refusals that ends with
 * the ignored-pair lookup. Each part's owner leads to its collider and its body pointer to the
 * body; layers, effectors, settings and ignored pairs are read afresh on each call and nothing is
 * stored here. When the settings or the world do not exist, their test is skipped and does not
 * refuse the pair.
 */
#include "modules/physics2d/collision_filter2d.h"

#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/effector2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_world.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/entity.h"

namespace Physics2D {

namespace {

bool KinematicWithFullContacts(const Body2D& body)
{
    if (body.type != BodyKind2D::Kinematic || body.owner == nullptr)
        return false;
    // The cast relies on a body's owner being its RigidBody2D; a body without an owner has been
    // turned away above.
    return static_cast<const RigidBody2D*>(body.owner)->GetKinematicFullContacts();
}

int32_t LayerOf(const Collider2D& collider)
{
    // The mask keeps the layer in 0..31, and a collider without an entity counts as layer 0.
    const Entity* entity = collider.GetEntity();
    return entity != nullptr ? entity->GetLayer() & 31 : 0;
}

bool UsesColliderMask(const Collider2D& collider)
{
    const Effector2D* effector = collider.GetEffector();
    return collider.GetUsedByEffector() && effector != nullptr && effector->GetUseColliderMask();
}

}  // namespace

bool CollisionFilter2D::ShouldCollide(const BodyPart2D& partA, const BodyPart2D& partB)
{
    Collider2D* a = static_cast<Collider2D*>(partA.owner);
    Collider2D* b = static_cast<Collider2D*>(partB.owner);
    if (a == nullptr || b == nullptr || !a->IsEnabledAndActive() || !b->IsEnabledAndActive())
        return false;
    const Body2D& bodyA = *partA.body;
    const Body2D& bodyB = *partB.body;
    if (bodyA.type != BodyKind2D::Dynamic && bodyB.type != BodyKind2D::Dynamic) {
        // A kinematic body with full contacts passes on against a static wall, while a plain
        // kinematic one stops here unless one of the parts is a sensor.
        if (!KinematicWithFullContacts(bodyA) && !KinematicWithFullContacts(bodyB) && !partA.sensor && !partB.sensor)
            return false;
    }
    // An effector's collider mask takes the place of the layer matrix for its colliders.
    if (UsesColliderMask(*a) || UsesColliderMask(*b)) {
        // One masked collider is enough to send the pair this way; the layer matrix is then not
        // read for the other collider either.
        if (!Effector2D::CollidersAccept(*a, *b))
            return false;
    } else if (const Physics2DSettings* settings = Physics2DSettings::Get()) {
        if (settings->GetIgnoreLayerCollision(LayerOf(*a), LayerOf(*b)))
            return false;
    }
    const Physics2DWorld* world = Physics2DWorld::Get();
    return world == nullptr || !world->GetIgnoreCollision(a, b);
}

}  // namespace Physics2D
