// Character controllers: the manager, the capsule's actor and the collide-and-slide move over
// the scene's capsule sweeps (the approximations are listed in physics_sdk.h).

#include <algorithm>
#include <cmath>

#include "core/memory/labelled_new.h"
#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

namespace {

// The capsule stands along y; the SDK capsule lies along its local x axis.
constexpr float HalfTurnSine = 0.70710678f;
// A quarter turn about z: the sine and cosine of its 45 degree half angle are both 0.70710678, and
// it carries the capsule's local x axis onto y.
const Quat Upright{0.0f, 0.0f, HalfTurnSine, HalfTurnSine};
// Sideways passes a move makes at most: each one slides along what the last met.
constexpr int32_t SlidePasses = 4;
// A floor under the caller's minDistance. Lengths below it are not divided by, so a minDistance of
// zero still cannot lead to a division by zero.
constexpr float NegligibleLength = 1e-6f;

Geometry CapsuleGeometry(const Controller& controller);

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

// The position here is the one the move works on, in double precision; the actor's pose is a float
// copy that PlaceActor writes from it. Radius, height and contact offset are mirrored in the
// shape, so their setters update both places.
struct Controller {
    ControllerManager* manager = nullptr;
    Actor* actor = nullptr;
    Shape* shape = nullptr;
    DVec3 position;
    float radius = 0.0f;
    float height = 0.0f;
    float stepOffset = 0.0f;
    float contactOffset = 0.0f;
    // A cosine rather than an angle: it is compared with the y of the ground's unit normal. A
    // limit of 0.7071 accepts slopes of up to about 45 degrees, and a larger value accepts less.
    float slopeLimit = 0.0f;
    ControllerHitReceiver* hitReport = nullptr;
    void* user = nullptr;
    float lastElapsed = 0.0f;
};

namespace {

Geometry CapsuleGeometry(const Controller& controller)
{
    Geometry geometry;
    geometry.kind = GeometryKind::Capsule;
    geometry.radius = controller.radius;
    geometry.halfHeight = controller.height * 0.5f;
    return geometry;
}

Vec3 ToFloat(const DVec3& p)
{
    return Vec3{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// The actor's rotation stays the identity because the shape's local pose already holds the quarter
// turn that stands the capsule up.
void PlaceActor(Controller& controller)
{
    SetGlobalPose(controller.actor, Pose{Quat{}, ToFloat(controller.position)}, true);
}

// The scene's sweeps see every shape but the controller's own and, while the manager lets
// controllers collide, the other controllers its pair filter accepts; a shape the capsule
// starts inside is passed over.
class SweepFilter final : public QueryFilterCallback {
public:
    SweepFilter(const Controller& mover, const ControllerMoveFilters& moveFilters)
        : controller(mover), filters(moveFilters)
    {
    }

    QueryHitType PreFilter(const QueryFilterData& data, const Shape* shape, const Actor* actor) override
    {
        // The sweep starts inside the controller's own capsule, so that actor is ruled out before
        // anything else is asked.
        if (actor == controller.actor)
            return QueryHitType::None;
        if (const Controller* other = actor != nullptr ? actor->controller : nullptr) {
            if (!controller.manager->controllersCollide)
                return QueryHitType::None;
            if (filters.pairFilter != nullptr && !filters.pairFilter->Collide(controller, *other))
                return QueryHitType::None;
        }
        // The caller's own filter comes last and needs both its flag and a pointer. A controller
        // that the pair filter accepted still has to pass it.
        if ((filters.flags & QueryPreFilter) != 0 && filters.filter != nullptr)
            return filters.filter->PreFilter(data, shape, actor);
        return QueryHitType::Block;
    }

    QueryHitType PostFilter(const QueryFilterData&, const QueryHit& hit) override
    {
        // A hit at distance zero is a shape already overlapped at the start. Blocking on it would
        // hold every pass at zero and the capsule could not move out again.
        return hit.distance > 0.0f ? QueryHitType::Block : QueryHitType::None;
    }

private:
    const Controller& controller;
    const ControllerMoveFilters& filters;
};

// The found hit has meaning only while the hit flag is set; without a hit, the advance is the
// whole length asked for.
struct PassResult {
    float advance = 0.0f;
    bool hit = false;
    QueryHit found;
};

// One sweep of the capsule from its position along the unit direction: how far it may go
// (the length, or up to the contact offset short of what it meets).
PassResult SweepPass(Controller& controller, const Vec3& direction, float length, const ControllerMoveFilters& filters)
{
    PassResult result;
    result.advance = length;
    Scene* scene = controller.manager->scene;
    const float gap = controller.contactOffset;
    QueryFilterData data;
    if (filters.data != nullptr) {
        data.words[0] = filters.data->word0;
        data.words[1] = static_cast<uint32_t>(filters.data->word1);
        data.words[2] = filters.data->word2;
        data.words[3] = filters.data->word3;
    }
    // From the caller's flags only the static and dynamic choice is passed on. Both filter bits
    // are set regardless, since SweepFilter has its own work in each hook; it looks at the
    // caller's pre-filter bit itself.
    data.flags = static_cast<uint16_t>((filters.flags & (QueryStatic | QueryDynamic)) | QueryPreFilter |
                                       QueryPostFilter);
    SweepFilter filter(controller, filters);
    HitCallback hits(nullptr, 0);
    const Pose pose{Upright, ToFloat(controller.position)};
    // The sweep reaches one gap further than the move, so that a surface just past the end still
    // keeps its distance. With length 0.5 and gap 0.1 it covers 0.6, and a hit at 0.55 lets the
    // capsule go 0.45.
    Sweep(scene, CapsuleGeometry(controller), pose, direction, length + gap, hits, HitDataDefault, data, &filter);
    if (!hits.hasBlock)
        return result;
    result.hit = true;
    result.found = hits.block;
    // The lower bound matters when the capsule already stands nearer than the gap: a hit at 0.05
    // with a gap of 0.1 gives 0, not a step backwards. The clamp needs a length that is not
    // negative, which the callers check first.
    result.advance = std::clamp(hits.block.distance - gap, 0.0f, length);
    return result;
}

// The sum is made in double so that small moves far from the origin are not lost. Near 100000
// neighbouring floats lie about 0.008 apart, and a step of 0.003 would round away.
void Advance(Controller& controller, const Vec3& direction, float distance)
{
    controller.position.x += static_cast<double>(direction.x) * distance;
    controller.position.y += static_cast<double>(direction.y) * distance;
    controller.position.z += static_cast<double>(direction.z) * distance;
}

// Runs after the capsule has advanced, in the middle of a move that goes on using the controller,
// so the receiver must leave it alive. The length reported is the one the pass asked for, not the
// part covered. Either the other controller or the shape is filled in, and that choice also picks
// the callback.
void ReportHit(Controller& controller, const PassResult& pass, const Vec3& direction, float length)
{
    if (controller.hitReport == nullptr)
        return;
    ControllerHit hit;
    hit.controller = &controller;
    hit.other = pass.found.actor != nullptr ? pass.found.actor->controller : nullptr;
    hit.shape = hit.other == nullptr ? pass.found.shape : nullptr;
    hit.position = DVec3{pass.found.position.x, pass.found.position.y, pass.found.position.z};
    hit.normal = pass.found.normal;
    hit.direction = direction;
    hit.length = length;
    if (hit.other != nullptr)
        controller.hitReport->OnControllerHit(hit);
    else
        controller.hitReport->OnShapeHit(hit);
}

// A vertical pass (up or down) of the length; answers how far it went.
float VerticalPass(Controller& controller, float sign, float length, const ControllerMoveFilters& filters,
                   PassResult& pass)
{
    const Vec3 direction{0.0f, sign, 0.0f};
    pass = SweepPass(controller, direction, length, filters);
    Advance(controller, direction, pass.advance);
    if (pass.hit)
        ReportHit(controller, pass, direction, length);
    return pass.advance;
}

}  // namespace

// ---- The manager -------------------------------------------------------------------------------

ControllerManager* CreateControllerManager(Scene* scene)
{
    if (scene == nullptr)
        return nullptr;
    ControllerManager* manager = NewLabelled<ControllerManager>(LabelPhysics3D);
    manager->scene = scene;
    return manager;
}

void ReleaseControllerManager(ControllerManager* manager)
{
    if (manager == nullptr)
        return;
    // ReleaseController takes the controller out of this list, so the loop ends by the list
    // running empty. The manager has to outlive them all because each release goes through its
    // manager pointer.
    while (manager->controllers.size() > 0)
        ReleaseController(manager->controllers[manager->controllers.size() - 1]);
    DeleteLabelled(manager, LabelPhysics3D);
}

Scene* GetControllerScene(const ControllerManager* manager) { return manager->scene; }
int32_t GetControllerCount(const ControllerManager* manager) { return manager->controllers.size(); }
void SetControllerManagerSwitch(ControllerManager* manager, bool on) { manager->controllersCollide = on; }
bool GetControllerManagerSwitch(const ControllerManager* manager) { return manager->controllersCollide; }

// ---- Controllers -------------------------------------------------------------------------------

bool IsValid(const CapsuleControllerDescription& d)
{
    const bool finite = std::isfinite(d.position.x) && std::isfinite(d.position.y) && std::isfinite(d.position.z) &&
                        Finite(d.slopeLimit) && Finite(d.contactOffset) && Finite(d.stepOffset) && Finite(d.radius) &&
                        Finite(d.height);
    // Compared exactly, since the upright rotation and the vertical passes of a move are fixed to
    // the y axis and no other up direction could be honoured.
    const bool upright = d.upDirection.x == 0.0f && d.upDirection.y == 1.0f && d.upDirection.z == 0.0f;
    return finite && upright && d.radius > 0.0f && d.height > 0.0f && d.contactOffset > 0.0f &&
           d.stepOffset >= 0.0f && d.slopeLimit >= 0.0f && d.material != nullptr;
}

Controller* CreateCapsuleController(ControllerManager* manager, const CapsuleControllerDescription& description)
{
    // Everything is checked before the first allocation, so a refused description leaves nothing
    // to undo.
    if (manager == nullptr || manager->scene == nullptr || !IsValid(description))
        return nullptr;
    Controller* controller = NewLabelled<Controller>(LabelPhysics3D);
    controller->manager = manager;
    controller->position = description.position;
    controller->radius = description.radius;
    controller->height = description.height;
    controller->stepOffset = description.stepOffset;
    controller->contactOffset = description.contactOffset;
    controller->slopeLimit = description.slopeLimit;
    controller->hitReport = description.hitReport;
    controller->user = description.user;
    controller->actor = CreateDynamicActor(manager->scene->physics, Pose{Quat{}, ToFloat(description.position)});
    // This back pointer is how SweepFilter and ReportHit tell a controller's actor from an
    // ordinary one.
    controller->actor->controller = controller;
    SetKinematic(controller->actor, true);
    // CapsuleGeometry reads the radius and height from the controller, so both must be stored by
    // now.
    controller->shape = CreateShape(controller->actor, CapsuleGeometry(*controller), description.material,
                                    ShapeSimulation | ShapeSceneQuery | ShapeVisualisation);
    SetLocalPose(controller->shape, Pose{Upright, Vec3{}});
    SetContactOffset(controller->shape, description.contactOffset);
    AddActor(manager->scene, controller->actor);
    manager->controllers.push_back(controller);
    return controller;
}

void ReleaseController(Controller* controller)
{
    if (controller == nullptr)
        return;
    // The list entry goes first, then the actor, whose back pointer refers to the controller, and
    // the controller's memory last.
    controller->manager->controllers.remove(controller);
    ReleaseActor(controller->actor);
    DeleteLabelled(controller, LabelPhysics3D);
}

Actor* GetControllerActor(const Controller* controller) { return controller->actor; }
void* GetControllerUserData(const Controller* controller) { return controller->user; }
DVec3 GetControllerPosition(const Controller* controller) { return controller->position; }

// A jump without a sweep: nothing between the old and new place is tested and no hit is reported.
void SetControllerPosition(Controller* controller, const DVec3& position)
{
    controller->position = position;
    PlaceActor(*controller);
}

void SetControllerRadius(Controller* controller, float radius)
{
    controller->radius = radius;
    SetGeometry(controller->shape, CapsuleGeometry(*controller));
}

void SetControllerHeight(Controller* controller, float height)
{
    // The position is the capsule's centre and stays put, so a change of height moves both ends.
    // Going from 1.0 to 1.4 lowers the bottom by 0.2 as well as raising the top.
    controller->height = height;
    SetGeometry(controller->shape, CapsuleGeometry(*controller));
}

float GetControllerRadius(const Controller* controller) { return controller->radius; }
float GetControllerHeight(const Controller* controller) { return controller->height; }
void SetControllerStepOffset(Controller* controller, float offset) { controller->stepOffset = offset; }
float GetControllerStepOffset(const Controller* controller) { return controller->stepOffset; }

void SetControllerContactOffset(Controller* controller, float offset)
{
    // The offset serves twice, as the gap the sweeps keep and as the shape's own contact offset,
    // and the two must agree.
    controller->contactOffset = offset;
    SetContactOffset(controller->shape, offset);
}

float GetControllerContactOffset(const Controller* controller) { return controller->contactOffset; }
float GetControllerSlopeLimit(const Controller* controller) { return controller->slopeLimit; }
// Nothing to drop: each pass sweeps the scene anew and keeps no result for the next move.
void InvalidateControllerCache(Controller*) {}
float GetControllerLastElapsed(const Controller* controller) { return controller->lastElapsed; }

// Moves in three stages, up, sideways and down, and answers with the sides that were met. Hits go
// to the receiver as they happen. The elapsed time is stored but does not scale the displacement,
// which is the full distance wanted.
uint32_t MoveController(Controller* controller, const Vec3& displacement, float minDistance, float elapsed,
                        const ControllerMoveFilters& filters)
{
    controller->lastElapsed = elapsed;
    // A NaN or infinity let through here would enter the stored position and stay there for later
    // moves.
    if (!Finite(displacement.x) || !Finite(displacement.y) || !Finite(displacement.z))
        return 0;
    FlushPendingChanges(*controller->manager->scene);
    uint32_t flags = 0;
    const float rise = std::max(displacement.y, 0.0f);
    const float fall = std::max(-displacement.y, 0.0f);
    Vec3 side{displacement.x, 0.0f, displacement.z};
    // The minimum distance is weighed against the horizontal part alone; a short sideways move is
    // dropped while a rise or fall of the same size still runs.
    const bool sideways = std::sqrt(side.x * side.x + side.z * side.z) >= std::max(minDistance, NegligibleLength);

    // Up: the rise, and the step offset while moving sideways, so that a step lower than it
    // is passed over.
    float stepped = 0.0f;
    const float step = sideways ? controller->stepOffset : 0.0f;
    if (rise + step > 0.0f) {
        PassResult pass;
        const float went = VerticalPass(*controller, 1.0f, rise + step, filters, pass);
        // Only a rise that was itself cut short counts as a ceiling. With rise 0.2 and step 0.3,
        // going 0.35 sets no flag and leaves 0.15 stepped; going 0.1 sets it and leaves 0.
        if (pass.hit && rise > 0.0f && went < rise)
            flags |= ControllerAbove;
        stepped = std::max(went - rise, 0.0f);
    }

    // Sideways, sliding along what it meets; the slide stays horizontal.
    for (int32_t i = 0; sideways && i < SlidePasses; ++i) {
        const float length = std::sqrt(side.x * side.x + side.z * side.z);
        if (length < std::max(minDistance, NegligibleLength))
            break;
        const Vec3 direction{side.x / length, 0.0f, side.z / length};
        const PassResult pass = SweepPass(*controller, direction, length, filters);
        Advance(*controller, direction, pass.advance);
        if (!pass.hit)
            break;
        flags |= ControllerSides;
        ReportHit(*controller, pass, direction, length);
        const float left = length - pass.advance;
        side = Vec3{direction.x * left, 0.0f, direction.z * left};
        // The normal's vertical part is dropped so that a slope cannot turn the slide upwards. If
        // almost nothing remains, there is no horizontal direction to slide along and the passes
        // end.
        Vec3 n{pass.found.normal.x, 0.0f, pass.found.normal.z};
        const float nLength = std::sqrt(n.x * n.x + n.z * n.z);
        if (nLength < NegligibleLength)
            break;
        n = Vec3{n.x / nLength, 0.0f, n.z / nLength};
        // Takes away the part of the remaining move that runs along the normal. With (0.3, 0, 0.4)
        // left and a normal of (-1, 0, 0), into is -0.3 and the next pass goes (0, 0, 0.4).
        const float into = side.x * n.x + side.z * n.z;
        side = Vec3{side.x - n.x * into, 0.0f, side.z - n.z * into};
    }

    // Down: the fall and the step it rose; a surface as flat as the slope limit allows is
    // ground, a steeper one a side.
    if (fall + stepped > 0.0f) {
        PassResult pass;
        VerticalPass(*controller, -1.0f, fall + stepped, filters, pass);
        if (pass.hit)
            flags |= pass.found.normal.y >= controller->slopeLimit ? ControllerBelow : ControllerSides;
    }
    // The passes change the stored position alone, so the actor stays at its old place until this
    // call, also while the hit receiver runs.
    PlaceActor(*controller);
    return flags;
}

}  // namespace PhysicsSdk
