// Vehicles without a drive train: the wheel slots, the suspension rays and the update that
// turns contacts into spring and tire impulses on the vehicle's actor (physics_sdk.h lists
// what it does in place of an SDK vehicle library).

#include <algorithm>
#include <cmath>

#include "core/memory/labelled_new.h"
#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

// Simulates raycast vehicles: a vehicle is one rigid actor plus a fixed array of wheel slots, and
// no wheel has a body of its own. Callers fill the slots through the setters, cast the suspension
// rays, then run the update, which works from what the rays left in the slots. The update turns
// ray distance into compression, compression into a spring impulse, and contact velocity into
// slips for the tire callback. The impulses go straight to the actor, so the wheels influence one
// another through its velocity.
struct WheelSlot {
    bool enabled = false;
    WheelSuspension suspension;
    WheelData data;
    // The suspension's direction in the actor's axes. Keep it at unit length: the ray's start is
    // found by scaling this vector as it is, while the ray runs along its normalized form, and the
    // compression formula needs both to agree.
    Vec3 travel{0.0f, -1.0f, 0.0f};
    // The wheel centre at zero compression, measured from the centre of mass and not from the
    // actor's origin.
    Vec3 centreOffset;
    // Where the spring impulse acts, also measured from the centre of mass; the tire impulse acts
    // at the contact point instead.
    Vec3 forceOffset;
    void* user = nullptr;
    FilterData filter;
    const void* tireData = nullptr;
    // In radians per second, since rim speed is this value times the radius. It carries over from
    // update to update.
    float rotationSpeed = 0.0f;
    // Grows or shrinks with the spin and is not wrapped to one turn.
    float rotationAngle = 0.0f;
    float driveTorque = 0.0f;
    float brakeTorque = 0.0f;
    float steerAngle = 0.0f;
    // What the last suspension ray found.
    bool hit = false;
    // The distance and the ground keep older values while hit is false, so test hit before reading
    // either.
    float hitDistance = 0.0f;
    QueryHit ground;
};

// Holds its slots by value and borrows the actor. The array has room for VehicleMostWheels, but
// the rays and the update stop at count, so a slot beyond it can be set without any effect.
struct Vehicle {
    int32_t count = 0;
    WheelSlot wheels[VehicleMostWheels];
    Actor* actor = nullptr;
    TireForceCallback tireForce = nullptr;
    // Compared with the forward speed. With these defaults 4.9 gives three sub-steps and 5.0
    // already gives one.
    float substepThreshold = 5.0f;
    int32_t stepsBelow = 3;
    int32_t stepsAbove = 1;
};

namespace {

// The slip denominators never fall below this speed, so that a wheel at rest has no slip
// and a slow one no runaway slip.
constexpr float SlipMinimumSpeed = 1.0f;
// Serves as a floor for divisors and as a limit on a squared length, where it stands for a length
// of 0.001.
constexpr float Tiny = 1e-6f;

btVector3 V(const Vec3& v) { return ToBullet(v); }

struct ActorFrame {
    btTransform actorPose;
    btVector3 com;  // the centre of mass in the actor's frame
};

// Takes a snapshot of the pose. Of the centre of mass pose it keeps the position alone, so wheel
// offsets follow the actor's axes even when the mass frame is turned against them.
ActorFrame FrameOf(const Actor& actor)
{
    ActorFrame frame;
    frame.actorPose = ToBullet(GetGlobalPose(&actor));
    frame.com = V(GetCenterOfMassPose(&actor).p);
    return frame;
}

// The offset is added to the centre of mass before the pose is applied. An unrotated actor at (10,
// 0, 0) with its centre of mass at (0, 0.5, 0) puts the offset (1, 0, 0) at (11, 0.5, 0).
btVector3 WorldPoint(const ActorFrame& frame, const Vec3& offset) { return frame.actorPose * (frame.com + V(offset)); }
btVector3 WorldDirection(const ActorFrame& frame, const Vec3& direction)
{
    // A direction takes the rotation alone; the full pose would add the actor's position to it.
    return frame.actorPose.getBasis() * V(direction);
}

// Lets a plain wheel filter function serve as a scene query callback. The function gets the two
// sets of filter words and not the actor, so keeping a ray off the vehicle's own shapes has to be
// expressed in those words.
class WheelRayFilterAdapter final : public QueryFilterCallback {
public:
    WheelRayFilterAdapter(WheelRayFilter decide, const FilterData& wheelWords) : filter(decide), wheel(wheelWords) {}
    QueryHitType PreFilter(const QueryFilterData&, const Shape* shape, const Actor*) override
    {
        return filter != nullptr ? filter(wheel, GetQueryFilterData(shape)) : QueryHitType::Block;
    }
    QueryHitType PostFilter(const QueryFilterData&, const QueryHit&) override { return QueryHitType::Block; }

private:
    WheelRayFilter filter;
    // A reference into the wheel's slot, so the adapter must not outlive that slot; it is built
    // anew for one ray.
    const FilterData& wheel;
};

// Applies drive, damping and brake torque for one sub-step. With inertia 1, h 0.01, drive 100,
// damping rate 0.25 and speed 20, the speed becomes 20 + 0.01 * (100 - 5) = 20.95, and a brake
// torque of 50 then takes off 0.5.
void SpinFreely(WheelSlot& wheel, float h)
{
    const float inertia = std::max(wheel.data.momentOfInertia, Tiny);
    float speed = wheel.rotationSpeed + h / inertia * (wheel.driveTorque - wheel.data.dampingRate * wheel.rotationSpeed);
    const float braking = h / inertia * std::fabs(wheel.brakeTorque);
    // Brakes pull the speed towards zero and stop there. A speed of 2 with a braking step of 3
    // ends at 0, not at -1, so a braked wheel cannot start to turn backwards.
    speed = speed > 0.0f ? std::max(speed - braking, 0.0f) : std::min(speed + braking, 0.0f);
    wheel.rotationSpeed = speed;
}

// The result's spring force is the mean over the step's sub-steps: the impulses change the
// compression speed between them, and their mean is what held the vehicle up.
void UpdateWheel(Vehicle& vehicle, WheelSlot& wheel, const ActorFrame& frame, const btVector3& gravity, float h,
                 float share, bool firstSubstep, WheelQueryResult& result)
{
    result.steerAngle = wheel.steerAngle;
    result.localPose = Pose{};
    const float radius = wheel.data.radius;
    // The ray starts maxCompression above the wheel's rest position, so hitDistance - radius is
    // how far the centre sits below that start. With maxCompression 0.1 and radius 0.3, a hit at
    // 0.4 is compression 0, one at 0.35 is 0.05 and one at 0.5 is -0.1.
    const float compression = wheel.suspension.maxCompression - (wheel.hitDistance - radius);
    // A hit at the ray's full length gives exactly -maxDroop and still counts as contact. The
    // second test matters when the suspension or wheel data changed after the ray was cast.
    if (!wheel.hit || compression < -wheel.suspension.maxDroop) {
        // Contact point, normal and tire directions are left as they were, so readers should look
        // at inAir before using them.
        result.inAir = 1;
        result.contactActor = nullptr;
        result.contactShape = nullptr;
        result.suspensionCompression = -wheel.suspension.maxDroop;
        result.springForce = 0.0f;
        result.longitudinalSlip = 0.0f;
        result.lateralSlip = 0.0f;
        // Without ground no tire torque acts, but engine, damping and brakes still change the
        // spin.
        SpinFreely(wheel, h);
        wheel.rotationAngle += wheel.rotationSpeed * h;
        return;
    }
    // Compression goes beyond the limit when the hit lies closer than one radius to the ray's
    // start. The cap keeps the spring term finite there, while negative values, a drooping wheel,
    // pass through.
    const float clamped = std::min(compression, wheel.suspension.maxCompression);
    Actor* actor = vehicle.actor;
    const btVector3 down = WorldDirection(frame, wheel.travel).normalized();
    const btVector3 up = -down;
    const btVector3 normal = V(wheel.ground.normal);
    const btVector3 contact = V(wheel.ground.position);

    // The suspension: holds the sprung mass at rest, springs and damps around that.
    const btVector3 contactVelocity = V(GetVelocityAtPosition(actor, FromBullet(contact)));
    // Positive while the body moves towards the ground, so the damper adds force during
    // compression and takes it away during rebound.
    const float compressionSpeed = contactVelocity.dot(down);
    // The load that holds this wheel's share of the mass against gravity: 300 kg under 9.81 give
    // 2943 N. It falls as the suspension axis tilts and is zero once the vehicle lies upside down.
    const float restLoad = wheel.suspension.sprungMass * std::max(-gravity.dot(up), 0.0f);
    // The sum is held at zero or above because the ground can push a wheel but not pull it, as a
    // fast rebound would otherwise make it do.
    const float spring = std::max(restLoad + wheel.suspension.springStrength * clamped +
                                      wheel.suspension.damperRate * compressionSpeed,
                                  0.0f);
    // The force becomes an impulse over h, so the actor's velocity changes at once and the next
    // wheel or sub-step reads the new velocity.
    AddForceAtPosition(actor, FromBullet(up * (spring * h)), FromBullet(WorldPoint(frame, wheel.forceOffset)),
                       ForceMode::Impulse, true);

    // The tire: its directions on the ground plane, its slips and the callback's forces.
    const btQuaternion steer(up, wheel.steerAngle);
    // Local +Z is the vehicle's forward axis; the steer angle, in radians, turns it about the
    // suspension's up axis.
    btVector3 forward = quatRotate(steer, frame.actorPose.getBasis() * btVector3(0.0f, 0.0f, 1.0f));
    // Removes the part along the ground normal, so that tire forces lie in the contact plane and
    // do not add to the spring.
    forward -= normal * forward.dot(normal);
    if (forward.length2() < Tiny)
        forward = btVector3(0.0f, 0.0f, 1.0f);
    forward.normalize();
    // With the normal along +Y and forward along +Z this gives +X, which sets the sign of the
    // lateral slip and force.
    const btVector3 lateral = normal.cross(forward).normalized();
    const float along = contactVelocity.dot(forward);
    const float across = contactVelocity.dot(lateral);
    const float rim = wheel.rotationSpeed * radius;
    // Positive when the rim outruns the ground. Rim 12 and ground 10 give 2 / 12 = 0.167, a locked
    // wheel at 10 gives -1, and rim 0.5 over ground 0.2 is divided by the minimum speed and gives
    // 0.3.
    const float longitudinalSlip =
        (rim - along) / std::max(std::max(std::fabs(along), std::fabs(rim)), SlipMinimumSpeed);
    // The tangent of the slip angle once the wheel rolls faster than the minimum speed: 2 sideways
    // at 10 forward is 0.2.
    const float lateralSlip = across / std::max(std::fabs(along), SlipMinimumSpeed);
    TireForceOutput tire;
    if (vehicle.tireForce != nullptr) {
        // The spring force of this sub-step is the tire load, which is why the suspension is
        // worked out first.
        TireForceInput input{wheel.tireData, longitudinalSlip, lateralSlip, radius, spring};
        vehicle.tireForce(input, tire);
    }
    AddForceAtPosition(actor, FromBullet((forward * tire.longitudinalForce + lateral * tire.lateralForce) * h),
                       FromBullet(contact), ForceMode::Impulse, true);

    // The wheel's spin: the tire's torque never carries the rim past the ground's speed in
    // one sub-step (the tire's reaction is stiff); drive, damping and brakes come after.
    const float inertia = std::max(wheel.data.momentOfInertia, Tiny);
    // The spin at which the rim would roll without slip.
    const float target = along / std::max(radius, Tiny);
    float speed = wheel.rotationSpeed + h / inertia * tire.wheelTorque;
    // The product is negative when the step jumped from one side of the target to the other. With
    // target 20, spin 18 and a torque step of 5, the result 23 is set back to 20.
    if ((wheel.rotationSpeed - target) * (speed - target) < 0.0f)
        speed = target;
    wheel.rotationSpeed = speed;
    // Runs after the clamp, so drive and brake torque can still move the rim away from the
    // ground's speed and create slip.
    SpinFreely(wheel, h);
    wheel.rotationAngle += wheel.rotationSpeed * h;

    result.inAir = 0;
    result.contactActor = wheel.ground.actor;
    result.contactShape = wheel.ground.shape;
    result.contactPoint = wheel.ground.position;
    result.contactNormal = wheel.ground.normal;
    result.suspensionCompression = clamped;
    // The first sub-step drops the value of the previous update, then each adds its part. Three
    // sub-steps of 3000, 3300 and 3600 with share 1/3 give 3300.
    result.springForce = (firstSubstep ? 0.0f : result.springForce) + spring * share;
    result.longitudinalDirection = FromBullet(forward);
    result.lateralDirection = FromBullet(lateral);
    result.longitudinalSlip = longitudinalSlip;
    result.lateralSlip = lateralSlip;
}

// The least-squares share: the smallest masses that sum to the total and balance about the
// centre of mass along the given axes (rows of `rows`).
bool SolveShare(int32_t count, const float* const* rows, int32_t rowCount, float totalMass, float* out)
{
    // The product of the rows with their own transpose. Solving it for one multiplier per row
    // gives the smallest solution that meets the row conditions.
    double a[3][3] = {};
    for (int32_t r = 0; r < rowCount; ++r)
        for (int32_t c = 0; c < rowCount; ++c)
            for (int32_t i = 0; i < count; ++i)
                a[r][c] += double(rows[r][i]) * rows[c][i];
    // The first row must be all ones, since its target is the total mass; the rows after it are
    // offsets whose moments must sum to zero.
    double b[3] = {totalMass, 0.0, 0.0};
    // Gaussian elimination with partial pivoting.
    for (int32_t col = 0; col < rowCount; ++col) {
        int32_t pivot = col;
        for (int32_t r = col + 1; r < rowCount; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // No usable pivot means the wheels do not span the requested axes. The output is still
        // untouched here, so the caller can try a simpler balance.
        if (std::fabs(a[pivot][col]) < 1e-9)
            return false;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        // Clears the column above and below the pivot, so the matrix ends up diagonal and needs no
        // back substitution.
        for (int32_t r = 0; r < rowCount; ++r) {
            if (r == col)
                continue;
            const double f = a[r][col] / a[col][col];
            for (int32_t c = col; c < rowCount; ++c)
                a[r][c] -= f * a[col][c];
            b[r] -= f * b[col];
        }
    }
    double lambda[3] = {};
    for (int32_t r = 0; r < rowCount; ++r)
        lambda[r] = b[r] / a[r][r];
    // A wheel's mass is the multipliers weighted by its own row entries. For wheels at x +-1 and z
    // +-1.5 with a total of 1200, the multipliers are 300, 0 and 0, and each wheel bears 300.
    for (int32_t i = 0; i < count; ++i) {
        double m = 0.0;
        for (int32_t r = 0; r < rowCount; ++r)
            m += lambda[r] * rows[r][i];
        out[i] = static_cast<float>(m);
    }
    return true;
}

}  // namespace

// ---- Slots -------------------------------------------------------------------------------------

Vehicle* CreateVehicle(int32_t wheelCount)
{
    // The slots are a fixed array, so a count outside 1 to VehicleMostWheels yields null and not a
    // shortened vehicle.
    if (wheelCount < 1 || wheelCount > VehicleMostWheels)
        return nullptr;
    Vehicle* vehicle = NewLabelled<Vehicle>(LabelPhysics3D);
    vehicle->count = wheelCount;
    return vehicle;
}

// Accepts null. The actor is borrowed and stays alive.
void ReleaseVehicle(Vehicle* vehicle)
{
    if (vehicle != nullptr)
        DeleteLabelled(vehicle, LabelPhysics3D);
}

int32_t GetVehicleWheelCount(const Vehicle* vehicle) { return vehicle->count; }
void SetupVehicle(Vehicle* vehicle, Actor* actor) { vehicle->actor = actor; }
Actor* GetVehicleActor(const Vehicle* vehicle) { return vehicle->actor; }

// Clears the motion and the last contact but keeps torques and steering, so a drive torque still
// set spins the wheel up again. The wheels count as airborne until the next rays.
void SetVehicleToRestState(Vehicle* vehicle)
{
    for (int32_t i = 0; i < vehicle->count; ++i) {
        vehicle->wheels[i].rotationSpeed = 0.0f;
        vehicle->wheels[i].rotationAngle = 0.0f;
        vehicle->wheels[i].hit = false;
    }
}

void SetTireForceCallback(Vehicle* vehicle, TireForceCallback callback) { vehicle->tireForce = callback; }

void SetVehicleSubsteps(Vehicle* vehicle, float threshold, int32_t stepsBelow, int32_t stepsAbove)
{
    vehicle->substepThreshold = threshold;
    // The step count divides dt in the update, so it may not drop below one.
    vehicle->stepsBelow = std::max(stepsBelow, 1);
    vehicle->stepsAbove = std::max(stepsAbove, 1);
}

void GetVehicleSubsteps(const Vehicle* vehicle, float& threshold, int32_t& stepsBelow, int32_t& stepsAbove)
{
    threshold = vehicle->substepThreshold;
    stepsBelow = vehicle->stepsBelow;
    stepsAbove = vehicle->stepsAbove;
}

// Copies the setup, torques, steering and the borrowed user and tire pointers, while the target
// wheel keeps its own spin and angle and goes on rolling without a jump.
void CopyWheelSlot(Vehicle* to, const Vehicle* from, int32_t i)
{
    const float speed = to->wheels[i].rotationSpeed;
    const float angle = to->wheels[i].rotationAngle;
    to->wheels[i] = from->wheels[i];
    to->wheels[i].rotationSpeed = speed;
    to->wheels[i].rotationAngle = angle;
    // The copied hit belongs to the other vehicle's position; the target needs its own ray.
    to->wheels[i].hit = false;
}

// The wheel accessors from here on index the array without a check, so the caller keeps w within 0
// and VehicleMostWheels - 1.
void SetWheelEnabled(Vehicle* v, int32_t w, bool enabled) { v->wheels[w].enabled = enabled; }
bool IsWheelDisabled(const Vehicle* v, int32_t w) { return !v->wheels[w].enabled; }
void SetWheelSuspension(Vehicle* v, int32_t w, const WheelSuspension& s) { v->wheels[w].suspension = s; }
WheelSuspension GetWheelSuspension(const Vehicle* v, int32_t w) { return v->wheels[w].suspension; }
void SetWheelData(Vehicle* v, int32_t w, const WheelData& d) { v->wheels[w].data = d; }
WheelData GetWheelData(const Vehicle* v, int32_t w) { return v->wheels[w].data; }
void SetWheelTravelDirection(Vehicle* v, int32_t w, const Vec3& d) { v->wheels[w].travel = d; }
Vec3 GetWheelTravelDirection(const Vehicle* v, int32_t w) { return v->wheels[w].travel; }
void SetWheelCentreOffset(Vehicle* v, int32_t w, const Vec3& o) { v->wheels[w].centreOffset = o; }
Vec3 GetWheelCentreOffset(const Vehicle* v, int32_t w) { return v->wheels[w].centreOffset; }
void SetWheelForceOffset(Vehicle* v, int32_t w, const Vec3& o) { v->wheels[w].forceOffset = o; }
Vec3 GetWheelForceOffset(const Vehicle* v, int32_t w) { return v->wheels[w].forceOffset; }
void SetWheelUserData(Vehicle* v, int32_t w, void* user) { v->wheels[w].user = user; }
void* GetWheelUserData(const Vehicle* v, int32_t w) { return v->wheels[w].user; }
void SetWheelQueryFilter(Vehicle* v, int32_t w, const FilterData& d) { v->wheels[w].filter = d; }
FilterData GetWheelQueryFilter(const Vehicle* v, int32_t w) { return v->wheels[w].filter; }
void SetWheelTireData(Vehicle* v, int32_t w, const void* d) { v->wheels[w].tireData = d; }
const void* GetWheelTireData(const Vehicle* v, int32_t w) { return v->wheels[w].tireData; }
void SetWheelRotationSpeed(Vehicle* v, int32_t w, float s) { v->wheels[w].rotationSpeed = s; }
float GetWheelRotationSpeed(const Vehicle* v, int32_t w) { return v->wheels[w].rotationSpeed; }
void SetWheelRotationAngle(Vehicle* v, int32_t w, float a) { v->wheels[w].rotationAngle = a; }
float GetWheelRotationAngle(const Vehicle* v, int32_t w) { return v->wheels[w].rotationAngle; }
void SetWheelDriveTorque(Vehicle* v, int32_t w, float t) { v->wheels[w].driveTorque = t; }
float GetWheelDriveTorque(const Vehicle* v, int32_t w) { return v->wheels[w].driveTorque; }
void SetWheelBrakeTorque(Vehicle* v, int32_t w, float t) { v->wheels[w].brakeTorque = t; }
float GetWheelBrakeTorque(const Vehicle* v, int32_t w) { return v->wheels[w].brakeTorque; }
void SetWheelSteerAngle(Vehicle* v, int32_t w, float a) { v->wheels[w].steerAngle = a; }
float GetWheelSteerAngle(const Vehicle* v, int32_t w) { return v->wheels[w].steerAngle; }

// ---- Masses, rays and the update ----------------------------------------------------------------

bool ComputeSprungMasses(int32_t count, const Vec3* offsets, float totalMass, float* out)
{
    // A false return leaves the output untouched. Offsets are taken from the centre of mass, and
    // their height plays no part.
    if (count < 1 || count > VehicleMostWheels)
        return false;
    float ones[VehicleMostWheels], xs[VehicleMostWheels], zs[VehicleMostWheels];
    for (int32_t i = 0; i < count; ++i) {
        ones[i] = 1.0f;
        xs[i] = offsets[i].x;
        zs[i] = offsets[i].z;
    }
    const float* both[3] = {ones, xs, zs};
    // Three wheels are the least that can balance about both axes; the solve also fails when they
    // stand in one line.
    if (count >= 3 && SolveShare(count, both, 3, totalMass, out))
        return true;
    // The wheels stand on one line: balance along it alone.
    float spreadX = 0.0f, spreadZ = 0.0f;
    for (int32_t i = 1; i < count; ++i) {
        spreadX = std::max(spreadX, std::fabs(xs[i] - xs[0]));
        spreadZ = std::max(spreadZ, std::fabs(zs[i] - zs[0]));
    }
    // Uses the axis along which the wheels lie further apart. Two wheels at z 1 and -2 with a
    // total of 900 get 600 and 300, whose moments 600 * 1 and 300 * 2 cancel.
    const float* line[2] = {ones, spreadX > spreadZ ? xs : zs};
    if (count >= 2 && SolveShare(count, line, 2, totalMass, out))
        return true;
    // Reached by a single wheel or by wheels at the same spot, where no balance can be solved, so
    // the mass is split evenly.
    for (int32_t i = 0; i < count; ++i)
        out[i] = totalMass / static_cast<float>(count);
    return true;
}

// Must run before UpdateVehicles, which casts no rays itself. Null vehicles and those without an
// actor are skipped.
void VehicleSuspensionRaycasts(Scene* scene, Vehicle* const* vehicles, int32_t count, WheelRayFilter filter)
{
    if (scene == nullptr)
        return;
    for (int32_t v = 0; v < count; ++v) {
        Vehicle* vehicle = vehicles[v];
        if (vehicle == nullptr || vehicle->actor == nullptr)
            continue;
        const ActorFrame frame = FrameOf(*vehicle->actor);
        for (int32_t w = 0; w < vehicle->count; ++w) {
            WheelSlot& wheel = vehicle->wheels[w];
            // Cleared before the enabled test, so that a wheel switched off and on again does not
            // reuse an old contact.
            wheel.hit = false;
            if (!wheel.enabled)
                continue;
            // Starts at the fully compressed centre, so ground that has pushed the wheel up to its
            // limit is still ahead of the ray.
            const Vec3 top{wheel.centreOffset.x - wheel.travel.x * wheel.suspension.maxCompression,
                           wheel.centreOffset.y - wheel.travel.y * wheel.suspension.maxCompression,
                           wheel.centreOffset.z - wheel.travel.z * wheel.suspension.maxCompression};
            const btVector3 origin = WorldPoint(frame, top);
            const btVector3 direction = WorldDirection(frame, wheel.travel).normalized();
            // Reaches the bottom of the wheel at full droop: 0.1 compression, 0.2 droop and radius
            // 0.3 make a ray of 0.6.
            const float length = wheel.suspension.maxCompression + wheel.suspension.maxDroop + wheel.data.radius;
            QueryFilterData data;
            data.flags = QueryStatic | QueryDynamic | QueryPreFilter;
            WheelRayFilterAdapter adapter(filter, wheel.filter);
            HitCallback hits(nullptr, 0);
            Raycast(scene, FromBullet(origin), FromBullet(direction), length, hits, HitDataDefault, data, &adapter);
            if (hits.hasBlock) {
                wheel.hit = true;
                wheel.hitDistance = hits.block.distance;
                wheel.ground = hits.block;
            }
        }
    }
}

void UpdateVehicles(float dt, const Vec3& gravity, Vehicle* const* vehicles, int32_t count,
                    const VehicleResults* results)
{
    // Written this way round so that a NaN step is refused along with zero and negative ones.
    if (!(dt > 0.0f))
        return;
    for (int32_t v = 0; v < count; ++v) {
        Vehicle* vehicle = vehicles[v];
        // Results of a skipped vehicle are not written, so they keep what the caller had in them.
        if (vehicle == nullptr || vehicle->actor == nullptr || IsKinematic(vehicle->actor))
            continue;
        // Pose and ray hits stay fixed for all sub-steps of this update; what changes between them
        // is the actor's velocity and the wheels' spin.
        const ActorFrame frame = FrameOf(*vehicle->actor);
        const btVector3 forward = frame.actorPose.getBasis() * btVector3(0.0f, 0.0f, 1.0f);
        // The absolute value makes reversing count like driving forward, and sideways sliding does
        // not count.
        const float speed = std::fabs(V(GetLinearVelocity(vehicle->actor)).dot(forward));
        const int32_t steps = speed < vehicle->substepThreshold ? vehicle->stepsBelow : vehicle->stepsAbove;
        const float h = dt / static_cast<float>(steps);
        WheelQueryResult unused;
        // Sub-steps are the outer loop, so all wheels take one part before any takes the next and
        // the impulses stay balanced across the vehicle.
        for (int32_t s = 0; s < steps; ++s)
            for (int32_t w = 0; w < vehicle->count; ++w) {
                if (!vehicle->wheels[w].enabled)
                    continue;
                // Results run parallel to the vehicles and may be missing or shorter than the
                // wheel count; such wheels are still simulated and write into a scratch result.
                WheelQueryResult& result =
                    results != nullptr && static_cast<uint32_t>(w) < results[v].count ? results[v].results[w] : unused;
                UpdateWheel(*vehicle, vehicle->wheels[w], frame, V(gravity), h, 1.0f / static_cast<float>(steps), s == 0,
                            result);
            }
    }
}

}  // namespace PhysicsSdk
