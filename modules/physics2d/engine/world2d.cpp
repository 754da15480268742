#include "modules/physics2d/engine/world2d.h"

#include <cassert>
#include <new>

bool PairFilter2D::Accepts(const BodyPart2D& partA, const BodyPart2D& partB) const
{
    const CollisionFilter2D& a = partA.filter;
    const CollisionFilter2D& b = partB.filter;
    if (a.collisionGroup == b.collisionGroup && a.collisionGroup != 0)
        return a.collisionGroup > 0;
    return (a.collidesWith & b.categories) != 0 && (b.collidesWith & a.categories) != 0;
}

World2D::World2D(const Vector2f& gravityValue) : collisionManager(&blockAllocator), gravity(gravityValue) {}

World2D::~World2D()
{
    for (Body2D* body = firstBody; body != nullptr; body = body->next) {
        for (BodyPart2D* part = body->partList; part != nullptr; part = part->next) {
            part->proxyCount = 0;
            part->Release(blockAllocator);
        }
    }
}

Body2D* World2D::AddBody(const BodySpec2D& spec)
{
    if (IsLocked())
        return nullptr;
    void* block = blockAllocator.Allocate(static_cast<int32_t>(sizeof(Body2D)));
    if (block == nullptr)
        return nullptr;
    auto* body = new (block) Body2D(spec, this);
    body->next = firstBody;
    if (firstBody != nullptr)
        firstBody->prev = body;
    firstBody = body;
    ++bodyCount;
    return body;
}

void World2D::RemoveBody(Body2D* body)
{
    if (IsLocked() || body == nullptr)
        return;
    // Joints and contacts arrive with their own classes; until then these lists stay empty.
    assert(body->firstJoint == nullptr && body->firstContact == nullptr);

    BodyPart2D* part = body->partList;
    while (part != nullptr) {
        BodyPart2D* next = part->next;
        part->RemoveProxies(collisionManager.broadPhase);
        part->Release(blockAllocator);
        part->~BodyPart2D();
        blockAllocator.Free(part, static_cast<int32_t>(sizeof(BodyPart2D)));
        --body->partCount;
        part = next;
    }
    body->partList = nullptr;

    if (body->prev != nullptr)
        body->prev->next = body->next;
    if (body->next != nullptr)
        body->next->prev = body->prev;
    if (body == firstBody)
        firstBody = body->next;
    --bodyCount;
    body->~Body2D();
    blockAllocator.Free(body, static_cast<int32_t>(sizeof(Body2D)));
}
