// The collision and trigger modules' settings as scripts read and change them, and the two
// modules' six object slots (collision planes, trigger colliders), written by index.
#include <algorithm>

#include "modules/particles/modules/collision_module.h"
#include "modules/particles/modules/trigger_module.h"
#include "modules/particles/scripting/collision_and_output_module_bindings.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_module_fields.h"
#include "scripting/script_wrapper.h"

namespace {

// ---- Indexed object slots ----------------------------------------------------------------

// An index below 0 writes slot 0 and one above the last slot the last, before the receiver is
// looked at.
int32_t ClampedSlot(int32_t index) { return std::clamp(index, 0, ParticleCollision::PlaneCount - 1); }
static_assert(ParticleCollision::PlaneCount == ParticleTrigger::ColliderCount);

// The store of one slot: the object by instance id, 0 for a null wrapper or a destroyed object.
// A missing system raises without message from both slot writes, unlike the other setters:
// they report a missing receiver as the component calls do.
template <auto ModuleMember, auto SlotsMember>
auto SlotWrite(int32_t index, ScriptObjectPtr object)
{
    const int32_t slot = ClampedSlot(index);
    const int32_t instanceId = ScriptWrapper::InstanceId(object);
    return [slot, instanceId](ParticleSystem& system) {
        (ParticleModuleOf<ModuleMember>(system).*SlotsMember)[slot].instanceId = instanceId;
    };
}

// A plane changes what the next update simulates: the system is marked as a property write
// marks it.
void SetCollisionPlane(ScriptObjectPtr self, int32_t index, ScriptObjectPtr plane)
{
    ParticleFrame::Write(self, SlotWrite<&ParticleSystem::collision, &ParticleCollision::planes>(index, plane), true,
                         nullptr);
}

// The trigger test reads its colliders afresh every update, so a collider leaves the mark as
// it was.
void SetTriggerCollider(ScriptObjectPtr self, int32_t index, ScriptObjectPtr collider)
{
    ParticleFrame::ComponentCall(self, SlotWrite<&ParticleSystem::trigger, &ParticleTrigger::colliders>(index, collider));
}

// ---- Settings ------------------------------------------------------------------------------

using Collision = ParticleModuleFields<&ParticleSystem::collision>;
using Trigger = ParticleModuleFields<&ParticleSystem::trigger>;

// The actions are one array indexed by event kind.
template <uint32_t Kind>
struct TriggerActionConvert {
    using In = int32_t;
    using Out = int32_t;
    static void Store(int32_t (&actions)[ParticleTrigger::KindCount], In value) { actions[Kind] = value; }
    static Out Load(const int32_t (&actions)[ParticleTrigger::KindCount]) { return actions[Kind]; }
};
template <uint32_t Kind>
using TriggerAction = ParticleField<&ParticleSystem::trigger, &ParticleTrigger::actions, TriggerActionConvert<Kind>>;

// The layer mask passes as its 32 bits.
struct LayerMaskConvert {
    using In = int32_t;
    using Out = int32_t;
    static void Store(LayerMask& mask, In value) { mask.bits = static_cast<uint32_t>(value); }
    static Out Load(const LayerMask& mask) { return static_cast<int32_t>(mask.bits); }
};
using CollidesWith = ParticleField<&ParticleSystem::collision, &ParticleCollision::collidesWith, LayerMaskConvert>;

const NativeCallBinding Calls[] = {
    PARTICLE_PROPERTY("CollisionEnabled", Collision::Flag<&ParticleCollision::enabled>),
    PARTICLE_PROPERTY("CollisionType", Collision::Plain<&ParticleCollision::collisionType>),
    PARTICLE_PROPERTY("CollisionMode", Collision::Plain<&ParticleCollision::collisionMode>),
    PARTICLE_PROPERTY("CollisionDampenScalar", Collision::Scalar<&ParticleCollision::dampen>),
    PARTICLE_PROPERTY("CollisionBounceScalar", Collision::Scalar<&ParticleCollision::bounce>),
    PARTICLE_PROPERTY("CollisionLifetimeLossScalar",
                      Collision::Scalar<&ParticleCollision::lifetimeLoss>),
    PARTICLE_PROPERTY("CollisionMinKillSpeed", Collision::Plain<&ParticleCollision::minKillSpeed>),
    PARTICLE_PROPERTY("CollisionMaxKillSpeed", Collision::Plain<&ParticleCollision::maxKillSpeed>),
    PARTICLE_PROPERTY("CollisionRadiusScale", Collision::Plain<&ParticleCollision::radiusScale>),
    PARTICLE_PROPERTY("CollisionCollidesWith", CollidesWith),
    PARTICLE_PROPERTY("CollisionCollideWithDynamic",
                      Collision::Flag<&ParticleCollision::collideWithDynamic>),
    PARTICLE_PROPERTY("CollisionAcceptStartOverlaps",
                      Collision::Flag<&ParticleCollision::acceptStartOverlaps>),
    PARTICLE_PROPERTY("CollisionMaxShapes", Collision::Plain<&ParticleCollision::maxCollisionShapes>),
    PARTICLE_PROPERTY("CollisionQuality", Collision::Plain<&ParticleCollision::quality>),
    PARTICLE_PROPERTY("CollisionCellSize", Collision::Plain<&ParticleCollision::cellSize>),
    PARTICLE_PROPERTY("CollisionSendEvents", Collision::Flag<&ParticleCollision::sendCollisionEvents>),
    BindNativeCall<&SetCollisionPlane>(ParticleCallName "SetCollisionPlane"),

    PARTICLE_PROPERTY("TriggerEnabled", Trigger::Flag<&ParticleTrigger::enabled>),
    PARTICLE_PROPERTY("TriggerInsideAction", TriggerAction<ParticleTrigger::Inside>),
    PARTICLE_PROPERTY("TriggerOutsideAction", TriggerAction<ParticleTrigger::Outside>),
    PARTICLE_PROPERTY("TriggerEnterAction", TriggerAction<ParticleTrigger::Enter>),
    PARTICLE_PROPERTY("TriggerExitAction", TriggerAction<ParticleTrigger::Exit>),
    PARTICLE_PROPERTY("TriggerRadiusScale", Trigger::Plain<&ParticleTrigger::radiusScale>),
    BindNativeCall<&SetTriggerCollider>(ParticleCallName "SetTriggerCollider"),
};

}  // namespace

std::span<const NativeCallBinding> CollisionAndOutputModuleBindings::CollisionAndTrigger() { return Calls; }
