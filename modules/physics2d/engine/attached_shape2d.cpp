/*
 * Gives a body part its own shape clone and proxy array, and keeps its boxes in the broad phase in
 * step with its body. Init takes the memory and Release gives it back, while InsertProxies and
 * RemoveProxies enter and withdraw the boxes in between. proxyCount tells how many proxies are in
 * the tree, so moving, refiltering and removing do nothing while it is 0. The broad phase is
 * handed pointers into the proxy array, so RemoveProxies has to run before Release.
 */
#include "modules/physics2d/engine/attached_shape2d.h"

#include <new>

#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/broad_phase2d.h"
#include "modules/physics2d/engine/capsule_shape2d.h"
#include "modules/physics2d/engine/chain_shape2d.h"
#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/edge_shape2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "modules/physics2d/engine/small_block_allocator.h"
#include "modules/physics2d/engine/world2d.h"

namespace {

// The block size of a shape kind; 0 for a kind the engine does not know.
int32_t ShapeBlockSize(ShapeKind2D kind)
{
    // The size has to be that of the concrete class, because the allocator is told the size again
    // on Free. A new shape kind needs a case here, or Release gets 0 and leaves its block alone.
    switch (kind) {
    case ShapeKind2D::Circle: return static_cast<int32_t>(sizeof(CircleShape2D));
    case ShapeKind2D::Edge: return static_cast<int32_t>(sizeof(EdgeShape2D));
    case ShapeKind2D::Polygon: return static_cast<int32_t>(sizeof(PolygonShape2D));
    case ShapeKind2D::Chain: return static_cast<int32_t>(sizeof(ChainShape2D));
    case ShapeKind2D::Capsule: return static_cast<int32_t>(sizeof(CapsuleShape2D));
    }
    return 0;
}

int32_t ProxyArraySize(int32_t childCount)
{
    return static_cast<int32_t>(sizeof(PartProxy2D)) * childCount;
}

}  // namespace

bool BodyPart2D::Init(SmallBlockAllocator& allocator, Body2D* owningBody, const PartDefinition2D& setup)
{
    owner = setup.owner;
    friction = setup.friction;
    restitution = setup.restitution;
    density = setup.density;
    sensor = setup.sensor;
    filter = setup.filter;
    body = owningBody;
    massProperties = MassProperties2D{};
    proxyCount = 0;

    shape = setup.shape->Clone(allocator);
    if (shape == nullptr)
        return false;
    const int32_t childCount = shape->ChildCount();
    // Cleared before the allocation so that Release, on the failure path below, sees that there is
    // no array to free and returns the clone alone.
    proxies = nullptr;
    if (childCount > 0) {
        void* array = allocator.Allocate(ProxyArraySize(childCount));
        if (array == nullptr) {
            Release(allocator);
            return false;
        }
        proxies = static_cast<PartProxy2D*>(array);
        for (int32_t i = 0; i < childCount; ++i)
            new (&proxies[i]) PartProxy2D();
    }
    return true;
}

void BodyPart2D::Release(SmallBlockAllocator& allocator)
{
    if (shape == nullptr)
        return;
    // Read while the shape still lives: the array's size is not stored, so it is worked out again
    // from the child count Init used.
    const int32_t childCount = shape->ChildCount();
    if (proxies != nullptr)
        allocator.Free(proxies, ProxyArraySize(childCount));
    proxies = nullptr;
    const int32_t size = ShapeBlockSize(shape->type);
    if (size > 0) {
        shape->~Shape2D();
        allocator.Free(shape, size);
    }
    shape = nullptr;
}

bool BodyPart2D::InsertProxies(BroadPhase2D& broadPhase, const Transform2D& xf)
{
    const int32_t childCount = shape->ChildCount();
    for (int32_t i = 0; i < childCount; ++i) {
        PartProxy2D& proxy = proxies[i];
        shape->ComputeBounds(proxy.bounds, xf, i);
        // The tree keeps the address of this array element as its user data, so the array must not
        // move or be freed while the proxy is in.
        proxy.proxyHandle = broadPhase.AddProxy(proxy.bounds, &proxy);
        proxy.part = this;
        proxy.childNumber = i;
        if (proxy.proxyHandle == BoxTree2D::NullNode) {
            // Counts just the proxies that got in, so the rollback skips the failed one: if child
            // 2 of 4 fails, children 0 and 1 are removed.
            proxyCount = i;
            RemoveProxies(broadPhase);
            return false;
        }
    }
    proxyCount = childCount;
    return true;
}

void BodyPart2D::RemoveProxies(BroadPhase2D& broadPhase)
{
    for (int32_t i = 0; i < proxyCount; ++i) {
        broadPhase.RemoveProxy(proxies[i].proxyHandle);
        proxies[i].proxyHandle = BoxTree2D::NullNode;
    }
    proxyCount = 0;
}

void BodyPart2D::MoveProxies(BroadPhase2D& broadPhase, const Transform2D& start, const Transform2D& end)
{
    const Vector2f displacement = end.position - start.position;
    for (int32_t i = 0; i < proxyCount; ++i) {
        PartProxy2D& proxy = proxies[i];
        AABB2D boxStart;
        AABB2D boxEnd;
        shape->ComputeBounds(boxStart, start, proxy.childNumber);
        shape->ComputeBounds(boxEnd, end, proxy.childNumber);
        // The union covers the whole path's ends: a box over x 0 to 1 that moves to 3 to 4 is
        // entered as 0 to 4, so a fast part still meets what lies between.
        AABB2D::Union(boxStart, boxEnd, proxy.bounds);
        broadPhase.MoveProxy(proxy.proxyHandle, proxy.bounds, displacement);
    }
}

void BodyPart2D::ApplyFilterChange()
{
    if (body == nullptr)
        return;
    for (ContactLink2D* link = body->firstContact; link != nullptr; link = link->next) {
        Contact2D* contact = link->contact;
        // The body's list holds the contacts of all its parts, so those of its other parts are
        // passed over. The flag reaches pairs that already touch or overlap; the moved marks below
        // are for pairs the old filter kept out.
        if (contact->partA == this || contact->partB == this)
            contact->flags |= ContactFlagRefilter;
    }
    BroadPhase2D& broadPhase = body->world->collisionManager.broadPhase;
    for (int32_t i = 0; i < proxyCount; ++i)
        broadPhase.MarkMoved(proxies[i].proxyHandle);
}
