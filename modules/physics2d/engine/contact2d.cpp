/*
 * Chooses a contact class for two shape kinds, builds it in a small block, and refreshes its
 * manifold. Create looks the pair up in Registry, whose entry gives the creation function and says
 * whether the parts are passed swapped, so each class can rely on the kinds of its A and B. The
 * ComputeManifold overrides turn segments, capsules and chain children into forms that a few
 * shared manifold routines accept. Update calls the override, carries impulses over from the
 * previous manifold and tells the observer what changed.
 */
#include "modules/physics2d/engine/contact2d.h"

#include <cmath>
#include <new>

#include "modules/physics2d/engine/capsule_shape2d.h"
#include "modules/physics2d/engine/chain_shape2d.h"
#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/contact_classes2d.h"
#include "modules/physics2d/engine/distance2d.h"
#include "modules/physics2d/engine/edge_shape2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "modules/physics2d/engine/small_block_allocator.h"

namespace {

// The two end points and radius that an edge and a capsule both keep; the capsule-capsule
// class reads either kind through it without treating one as the other.
struct SegmentView2D {
    Vector2f a;
    Vector2f b;
    float radius = 0.0f;
};

// Every kind other than Edge is read as a capsule, so callers must pass one of the two. The
// registry ensures that; only the capsule-capsule class ever sees an edge here.
SegmentView2D SegmentOf(const Shape2D& shape)
{
    if (shape.type == ShapeKind2D::Edge) {
        const auto& edge = static_cast<const EdgeShape2D&>(shape);
        return {edge.vertex1, edge.vertex2, edge.radius};
    }
    const auto& capsule = static_cast<const CapsuleShape2D&>(shape);
    return {capsule.vertex1, capsule.vertex2, capsule.radius};
}

// A stack polygon of two vertices with the segment's radius.
void SegmentPolygon(PolygonShape2D& polygon, const Vector2f& a, const Vector2f& b, float radius)
{
    polygon.SetSegment(a, b);
    polygon.radius = radius;
}

// The wrap to vertex 0 does not occur for child indices below ChildCount().
void ChainChildPolygon(PolygonShape2D& polygon, const ChainShape2D& chain, int32_t child)
{
    const int32_t second = child + 1 < chain.count ? child + 1 : 0;
    SegmentPolygon(polygon, chain.vertices[child], chain.vertices[second], chain.radius);
}

// The cast is unchecked. It holds because the registry decides which kind becomes part A and which
// part B.
template <class T>
const T& ShapeAs(const BodyPart2D* part)
{
    return *static_cast<const T*>(part->shape);
}

}  // namespace

void CircleCircleContact2D::ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB)
{
    ManifoldCircleCircle(out, ShapeAs<CircleShape2D>(partA), xfA, ShapeAs<CircleShape2D>(partB), xfB);
}

void EdgeCircleContact2D::ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB)
{
    ManifoldEdgeCircle(out, ShapeAs<EdgeShape2D>(partA), xfA, ShapeAs<CircleShape2D>(partB), xfB);
}

void EdgePolygonContact2D::ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB)
{
    ManifoldEdgePolygon(out, ShapeAs<EdgeShape2D>(partA), xfA, ShapeAs<PolygonShape2D>(partB), xfB);
}

void PolygonCircleContact2D::ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB)
{
    ManifoldPolygonCircle(out, ShapeAs<PolygonShape2D>(partA), xfA, ShapeAs<CircleShape2D>(partB), xfB);
}

void PolygonPolygonContact2D::ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB)
{
    ManifoldPolygonPolygon(out, ShapeAs<PolygonShape2D>(partA), xfA, ShapeAs<PolygonShape2D>(partB), xfB);
}

void ChainCircleContact2D::ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB)
{
    // The segment is built anew on each call from the child index, and it brings the chain's
    // neighbours along as ghost vertices.
    EdgeShape2D segment;
    ShapeAs<ChainShape2D>(partA).GetSegment(segment, indexA);
    ManifoldEdgeCircle(out, segment, xfA, ShapeAs<CircleShape2D>(partB), xfB);
}

void ChainPolygonContact2D::ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB)
{
    const auto& chain = ShapeAs<ChainShape2D>(partA);
    const auto& polygon = ShapeAs<PolygonShape2D>(partB);
    const float offset = Physics2DTuning::contactOffset;
    // Both radii must be thin for the edge route, the one that can use the ghosts. A single thick
    // shape sends the pair to the polygon route.
    if (chain.radius <= offset && polygon.radius <= offset) {
        EdgeShape2D segment;
        chain.GetSegment(segment, indexA);
        ManifoldEdgePolygon(out, segment, xfA, polygon, xfB);
        return;
    }
    // Thick shapes: the child as a plain two-vertex polygon; its ghosts play no part.
    PolygonShape2D segment;
    ChainChildPolygon(segment, chain, indexA);
    ManifoldPolygonPolygon(out, segment, xfA, polygon, xfB);
}

void CapsuleCircleContact2D::ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB)
{
    // A capsule is handled as a two-vertex polygon with a radius, so it shares the polygon-circle
    // routine.
    const SegmentView2D a = SegmentOf(*partA->shape);
    PolygonShape2D polygon;
    SegmentPolygon(polygon, a.a, a.b, a.radius);
    ManifoldPolygonCircle(out, polygon, xfA, ShapeAs<CircleShape2D>(partB), xfB);
}

void CapsuleCapsuleContact2D::ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB)
{
    // Also serves an edge against a capsule. Only end points and radius are taken, so an edge's
    // ghost vertices have no influence here.
    const SegmentView2D a = SegmentOf(*partA->shape);
    const SegmentView2D b = SegmentOf(*partB->shape);
    PolygonShape2D polygonA;
    PolygonShape2D polygonB;
    SegmentPolygon(polygonA, a.a, a.b, a.radius);
    SegmentPolygon(polygonB, b.a, b.b, b.radius);
    ManifoldRoundedPolygons(out, polygonA, xfA, polygonB, xfB);
}

void ChainCapsuleContact2D::ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB)
{
    PolygonShape2D polygonA;
    // The child is used as a plain segment whatever the chain's radius, unlike the polygon case,
    // which has a separate thin route.
    ChainChildPolygon(polygonA, ShapeAs<ChainShape2D>(partA), indexA);
    const SegmentView2D b = SegmentOf(*partB->shape);
    PolygonShape2D polygonB;
    SegmentPolygon(polygonB, b.a, b.b, b.radius);
    ManifoldRoundedPolygons(out, polygonA, xfA, polygonB, xfB);
}

void PolygonCapsuleContact2D::ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB)
{
    // Only the capsule needs converting; the polygon part is passed as it is.
    const SegmentView2D b = SegmentOf(*partB->shape);
    PolygonShape2D polygonB;
    SegmentPolygon(polygonB, b.a, b.b, b.radius);
    ManifoldRoundedPolygons(out, ShapeAs<PolygonShape2D>(partA), xfA, polygonB, xfB);
}

namespace {

static_assert(sizeof(Contact2D) <= SmallBlockAllocator::MaxBlockSize, "a contact fits the largest block class");

// Chain classes keep both child indices; the others are built with 0 for both.
template <class T, bool keepsChildren>
Contact2D* CreateContact(BodyPart2D* a, int32_t childA, BodyPart2D* b, int32_t childB, SmallBlockAllocator& allocator)
{
    // DestroyContact2D returns blocks using sizeof(Contact2D). A derived class with a field of its
    // own would be freed with the wrong size, and this stops it from compiling.
    static_assert(sizeof(T) == sizeof(Contact2D), "one block size serves every contact class");
    void* block = allocator.Allocate(static_cast<int32_t>(sizeof(T)));
    if (block == nullptr)
        return nullptr;
    // The other kinds have a single child, so index 0 is right for them whatever was passed in.
    if constexpr (keepsChildren)
        return new (block) T(a, childA, b, childB);
    else
        return new (block) T(a, 0, b, 0);
}

// Used where edges and chains meet each other. Create tests the null function first, so the
// primary value here is never acted on.
constexpr ContactRegistryEntry2D None{nullptr, true};
template <class T, bool keepsChildren = false>
constexpr ContactRegistryEntry2D Primary{&CreateContact<T, keepsChildren>, true};
// The class expects the opposite order, and false makes Create pass parts and child indices
// reversed.
template <class T, bool keepsChildren = false>
constexpr ContactRegistryEntry2D Swapped{&CreateContact<T, keepsChildren>, false};

// Rows: part A's kind; columns: part B's kind (circle, edge, polygon, chain, capsule).
constexpr ContactRegistryEntry2D Registry[ShapeKindCount2D][ShapeKindCount2D] = {
    {Primary<CircleCircleContact2D>, Swapped<EdgeCircleContact2D>, Swapped<PolygonCircleContact2D>,
     Swapped<ChainCircleContact2D, true>, Swapped<CapsuleCircleContact2D>},
    {Primary<EdgeCircleContact2D>, None, Primary<EdgePolygonContact2D>, None, Primary<CapsuleCapsuleContact2D>},
    {Primary<PolygonCircleContact2D>, Swapped<EdgePolygonContact2D>, Primary<PolygonPolygonContact2D>,
     Swapped<ChainPolygonContact2D, true>, Primary<PolygonCapsuleContact2D>},
    {Primary<ChainCircleContact2D, true>, None, Primary<ChainPolygonContact2D, true>, None,
     Primary<ChainCapsuleContact2D, true>},
    {Primary<CapsuleCircleContact2D>, Swapped<CapsuleCapsuleContact2D>, Swapped<PolygonCapsuleContact2D>,
     Swapped<ChainCapsuleContact2D, true>, Primary<CapsuleCapsuleContact2D>},
};

// Guards the table lookup, since a kind outside 0 to ShapeKindCount2D − 1 would index past
// Registry.
bool KnownKind(ShapeKind2D kind)
{
    const auto value = static_cast<int32_t>(kind);
    return value >= 0 && value < ShapeKindCount2D;
}

}  // namespace

ContactRegistryEntry2D ContactRegistry2D::Entry(ShapeKind2D kindA, ShapeKind2D kindB)
{
    if (!KnownKind(kindA) || !KnownKind(kindB))
        return None;
    return Registry[static_cast<int32_t>(kindA)][static_cast<int32_t>(kindB)];
}

// Friction is the geometric mean, so 0.4 and 0.9 give 0.6 and a frictionless part makes the
// contact frictionless. Restitution is the larger of the two. Both are taken once: Update reads
// the radii again but not these.
Contact2D::Contact2D(BodyPart2D* a, int32_t childA, BodyPart2D* b, int32_t childB)
    : partA(a),
      partB(b),
      indexA(childA),
      indexB(childB),
      friction(std::sqrt(a->friction * b->friction)),
      restitution(a->restitution > b->restitution ? a->restitution : b->restitution)
{
    manifold.radiusA = a->shape->radius;
    manifold.radiusB = b->shape->radius;
}

Contact2D* Contact2D::Create(BodyPart2D* partA, int32_t indexA, BodyPart2D* partB, int32_t indexB,
                             SmallBlockAllocator& allocator)
{
    // For a circle as A and child 3 of a chain as B the entry is swapped, so the contact ends up
    // with the chain as partA, indexA 3, and the circle as partB, indexB 0. Callers must therefore
    // read the order back from the contact.
    const ContactRegistryEntry2D entry = ContactRegistry2D::Entry(partA->shape->type, partB->shape->type);
    if (entry.create == nullptr)
        return nullptr;
    if (entry.primary)
        return entry.create(partA, indexA, partB, indexB, allocator);
    return entry.create(partB, indexB, partA, indexA, allocator);
}

void DestroyContact2D(Contact2D* contact, SmallBlockAllocator& allocator)
{
    // The block was filled by placement new, so the destructor is run by hand and the memory goes
    // back separately, to the allocator it came from.
    contact->~Contact2D();
    allocator.Free(contact, static_cast<int32_t>(sizeof(Contact2D)));
}

void Contact2D::Destroy(Contact2D* contact, SmallBlockAllocator& allocator)
{
    // Bodies that pressed on each other may now have lost their support, so they must not sleep
    // on. This has to run before the contact is freed.
    if (contact->manifold.pointCount > 0 && !contact->HasSensor()) {
        contact->BodyA()->SetAwakeState(true);
        contact->BodyB()->SetAwakeState(true);
    }
    DestroyContact2D(contact, allocator);
}

void Contact2D::Update(ContactObserver2D* observer)
{
    // A full copy, because ComputeManifold overwrites the manifold while the old points are still
    // needed for matching impulses and for BeforeSolve.
    const Manifold2D previous = manifold;
    // Enabling again on every update limits a disable made in BeforeSolve to one step, unless
    // ContactFlagStaysDisabled is set.
    if ((flags & ContactFlagStaysDisabled) == 0)
        flags |= ContactFlagEnabled;

    // Taken before the flag is rewritten below; the begin and end notifications depend on the
    // difference.
    const bool wasTouching = IsTouching();
    const bool sensor = HasSensor();
    Body2D* bodyA = BodyA();
    Body2D* bodyB = BodyB();
    const Transform2D& xfA = bodyA->transform;
    const Transform2D& xfB = bodyB->transform;

    bool touching;
    // A sensor only needs a yes or no. Its manifold stays without points, so it carries no
    // impulses and Destroy wakes nobody for it.
    if (sensor) {
        touching = ShapesOverlap2D(*partA->shape, indexA, *partB->shape, indexB, xfA, xfB);
        manifold.pointCount = 0;
    } else {
        // Read again on each update, so a radius changed since creation is picked up.
        manifold.radiusA = partA->shape->radius;
        manifold.radiusB = partB->shape->radius;
        ComputeManifold(manifold, xfA, xfB);
        touching = manifold.pointCount > 0;
        // Every point starts at zero and inherits impulses only from an old point with the same
        // feature key. If the old keys were K1 (5) and K2 (3) and the new ones are K2 and K3, K2
        // keeps 3 and K3 starts at 0.
        for (int32_t i = 0; i < manifold.pointCount; ++i) {
            ManifoldPoint2D& point = manifold.points[i];
            point.normalImpulse = 0.0f;
            point.tangentImpulse = 0.0f;
            const uint32_t key = point.key.Key();
            for (int32_t j = 0; j < previous.pointCount; ++j) {
                if (previous.points[j].key.Key() == key) {
                    point.normalImpulse = previous.points[j].normalImpulse;
                    point.tangentImpulse = previous.points[j].tangentImpulse;
                    break;
                }
            }
        }
        // Gaining or losing contact changes what holds a body up, so both are woken. Sensors do
        // not reach this.
        if (touching != wasTouching) {
            bodyA->SetAwakeState(true);
            bodyB->SetAwakeState(true);
        }
    }

    // Set before the observer is called, so IsTouching() already gives the new state inside the
    // callbacks.
    if (touching)
        flags |= ContactFlagTouching;
    else
        flags &= ~ContactFlagTouching;

    if (observer == nullptr)
        return;
    if (!wasTouching && touching)
        observer->OnTouchBegin(*this);
    if (wasTouching && !touching)
        observer->OnTouchEnd(*this);
    // Sent on every update while solid parts touch, including the one that has just sent
    // OnTouchBegin.
    if (!sensor && touching)
        observer->BeforeSolve(*this, previous);
}
