// The particle services of the 2D world: each particle's step swept as a circle against the
// world for its first hit, and the trigger test of particles against colliders the particle
// module names.

#include <cmath>

#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/physics2d_constants.h"
#include "modules/physics2d/engine/shape2d.h"
#include "modules/physics2d/physics2d_query.h"
#include "modules/physics2d/physics2d_world.h"
#include "modules/physics2d/rigid_body2d.h"

namespace {

// Particles collide at any depth: a 2D world's particles need not share its colliders' z.
constexpr float ParticleDepthBound = 1.0e30f;
// How far a contact is moved out along the normal: the sweep stops up to three slops inside
// the touching distance, and the particle's centre must rest outside the collider's skin.
constexpr float ParticlePushOut = 4.0f * Physics2DLinearSlop;
// A step shorter than this (squared) has no direction: its circle is tested where it starts.
constexpr float ParticleMinMoveSq = 1.0e-10f;

static_assert(sizeof(ParticleVector3) == sizeof(Vector3f));

}  // namespace

void Physics2DWorld::CollideParticles(const ParticleQueryBlock* blocks, uint32_t blockCount, uint32_t endIndex,
                                      DynamicArray<ParticleCollisionRecord>& records, uint32_t layerMask)
{
    if (blocks == nullptr || GetEngineWorld() == nullptr)
        return;
    QueryFilter2D filter;
    filter.layerMask = layerMask;
    filter.minDepth = -ParticleDepthBound;
    filter.maxDepth = ParticleDepthBound;
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    for (uint32_t blockIndex = 0; blockIndex < blockCount; ++blockIndex) {
        const ParticleQueryBlock& block = blocks[blockIndex];
        // The four lanes' steps at once: lengths and unit directions in the plane.
        float length[4];
        float directionX[4];
        float directionY[4];
        for (int32_t lane = 0; lane < 4; ++lane) {
            const float dx = block.endX[lane] - block.startX[lane];
            const float dy = block.endY[lane] - block.startY[lane];
            const float lengthSq = dx * dx + dy * dy;
            length[lane] = std::sqrt(lengthSq);
            const float inverse = lengthSq > ParticleMinMoveSq ? 1.0f / length[lane] : 0.0f;
            directionX[lane] = dx * inverse;
            directionY[lane] = dy * inverse;
        }
        for (int32_t lane = 0; lane < 4; ++lane) {
            if (block.indices[lane] < 0 || uint32_t(block.indices[lane]) >= endIndex)
                continue;
            const Vector2f start(block.startX[lane], block.startY[lane]);
            const Vector2f direction(directionX[lane], directionY[lane]);
            hits.Resize(0);
            if (Physics2DQuery::CastCircle(start, block.radius[lane], direction, length[lane], filter, hits) == 0)
                continue;
            // The hits come sorted by fraction: the first is the particle's first hit.
            const QueryHit2D& hit = hits[0];
            Collider2D* collider = hit.collider;
            const RigidBody2D* body = collider->GetAttachedRigidbody(false);
            ParticleCollisionRecord record;
            record.particleIndex = uint32_t(block.indices[lane]);
            record.start = ParticleVector3{block.startX[lane], block.startY[lane], block.startZ[lane]};
            record.motion = ParticleVector3{direction.x, direction.y, 0.0f};
            record.normal = ParticleVector3{hit.normal.x, hit.normal.y, 0.0f};
            record.contact = ParticleVector3{hit.centroid.x + hit.normal.x * ParticlePushOut,
                                             hit.centroid.y + hit.normal.y * ParticlePushOut, block.startZ[lane]};
            record.colliderId = collider->GetInstanceId();
            record.bodyId = body != nullptr ? body->GetInstanceId() : collider->GetInstanceId();
            records.PushBack(record);
        }
    }
}

namespace {

bool PartTouchesStep(const BodyPart2D& part, const Vector2f& previous, const Vector2f& position)
{
    const Transform2D& xf = part.body->transform;
    if (part.shape->ContainsPoint(xf, previous))
        return true;
    RayQuery2D ray;
    ray.p1 = previous;
    ray.p2 = position;
    ray.maxFraction = 1.0f;
    RayHit2D hit;
    return part.shape->CastRay(hit, ray, xf, 0);
}

}  // namespace

void Physics2DWorld::ParticleTriggerTest(TriggerQueryBlock* blocks, uint32_t blockCount, Component* const* colliders,
                                         int32_t count)
{
    if (blocks == nullptr || colliders == nullptr)
        return;
    for (uint32_t blockIndex = 0; blockIndex < blockCount; ++blockIndex) {
        TriggerQueryBlock& block = blocks[blockIndex];
        for (int32_t lane = 0; lane < 4; ++lane) {
            const Vector2f previous(block.previousX[lane], block.previousY[lane]);
            const Vector2f position(block.positionX[lane], block.positionY[lane]);
            bool touches = false;
            for (int32_t index = 0; index < count && !touches; ++index) {
                Component* component = colliders[index];
                if (component == nullptr || !component->IsDerivedFrom(Collider2D::typeRecord))
                    continue;
                for (const BodyPart2D* part : static_cast<Collider2D*>(component)->GetParts()) {
                    if (PartTouchesStep(*part, previous, position)) {
                        touches = true;
                        break;
                    }
                }
            }
            if (touches)
                block.result[lane] = 1;
        }
    }
}
