// Engine.Core.ParticleSystem: playback, state, shortcut properties, particles, custom data,
// collision events and trigger particles.
#include "modules/particles/scripting/particle_component_bindings.h"

#include <algorithm>
#include <cstring>

#include "math/vector3.h"
#include "math/vector4.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_script_classes.h"
#include "modules/particles/scripting/particle_script_lists.h"
#include "modules/particles/scripting/particle_script_structs.h"
#include "objects/entity.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_convert_value_type.h"
#include "scripting/script_wrapper.h"

namespace {

using ParticleFrame::ComponentCall;

// The component calls that take no synchronisation.
constexpr bool Unsynchronised = false;

// ---- playback and state ----

bool Play(ScriptObjectPtr self)
{
    // ComponentCall has by now raised for a missing system, completed the pending jobs and
    // unwrapped the wrapper a second time, so the operation works on a live system that no pending
    // job is still updating. The calls below that do not pass Unsynchronised rely on the same
    // order.
    ComponentCall(self, [](ParticleSystem& system) { system.Play(true); });
    // A constant, not a sign of failure: a missing system raises and never gets here. Stop, Pause,
    // Clear and Simulate answer in the same way.
    return false;
}
// Kind 0 removes every particle; any other keeps the living ones (and acts as 0 without any).
bool Stop(ScriptObjectPtr self, int32_t kind)
{
    // The whole word is compared, not just its low byte as for the flags that go through
    // Binding::ToBool: a kind of 256 counts as non-zero here.
    ComponentCall(self, [kind](ParticleSystem& system) { system.Stop(kind != 0); });
    return false;
}
bool Pause(ScriptObjectPtr self)
{
    ComponentCall(self, [](ParticleSystem& system) { system.Pause(); });
    return false;
}
bool Clear(ScriptObjectPtr self)
{
    // The sync matters here: the particles are removed only after the pending jobs that may still
    // work on them are complete.
    ComponentCall(self, [](ParticleSystem& system) { system.Clear(); });
    return false;
}
bool Simulate(ScriptObjectPtr self, float time, int32_t restart, int32_t fixedStep)
{
    // Packs the two script words into one set of bits. Only the low byte of each counts, so
    // restart 1 with fixedStep 0 gives SimulateRestart alone, and 256 for either sets nothing.
    const uint32_t flags = (Binding::ToBool(restart) ? ParticleSystem::SimulateRestart : 0u) |
                           (Binding::ToBool(fixedStep) ? ParticleSystem::SimulateFixedStep : 0u);
    ComponentCall(self, [time, flags](ParticleSystem& system) { system.SimulateWithTime(time, flags); });
    return false;
}
void EmitCount(ScriptObjectPtr self, int32_t count)
{
    ComponentCall(self, [count](ParticleSystem& system) { system.EmitCount(count); });
}
// The caller's record takes the clamped remaining lifetime and the emitter's velocity.
void EmitOne(ScriptObjectPtr self, ParticleRecord* record)
{
    // The record belongs to the caller and is changed through the pointer, so the script sees the
    // adjusted lifetime and velocity after the call. A raise for a missing system comes before any
    // of these writes.
    ComponentCall(self, [record](ParticleSystem& system) {
        // Has to come before EmitParticle, which would otherwise receive the lifetime as the
        // script left it.
        system.PrepareRecordForEmit(*record);
        // Read after the sync, so it is the velocity left by the last completed update. It
        // replaces whatever the script had put into birthEmitterVelocity.
        const Vector3f& velocity = system.GetState().emitterVelocity;
        record->birthEmitterVelocity[0] = velocity.x;
        record->birthEmitterVelocity[1] = velocity.y;
        record->birthEmitterVelocity[2] = velocity.z;
        // Comes last, so that the particle is made from the record with both changes in it.
        system.EmitParticle(*record);
    });
}
// n of 0 or below emits nothing; the system caps the rest at its maximum particle count
// before it sizes anything by n.
void EmitWithParams(ScriptObjectPtr self, const ParticleEmitParameters* parameters, int32_t count)
{
    ComponentCall(self, [parameters, count](ParticleSystem& system) {
        // The sign is tested before the cast, because -1 as an unsigned number would be
        // 4294967295. With a count of 0 or below the parameters are not read either, but a missing
        // system still raises.
        if (count > 0)
            system.EmitWithParameters(*parameters, static_cast<uint32_t>(count));
    });
}
bool IsPlaying(ScriptObjectPtr self)
{
    // Asks the system's IsAlive, while IsSystemAlive below asks ScriptIsAlive. The script names do
    // not follow the native ones here, so check the pairing before changing either.
    return ComponentCall(self, [](ParticleSystem& system) { return system.IsAlive(); });
}
bool IsEmitting(ScriptObjectPtr self)
{
    return ComponentCall(self, [](ParticleSystem& system) { return system.IsEmitting(); });
}
bool IsStopped(ScriptObjectPtr self)
{
    return ComponentCall(self, [](ParticleSystem& system) { return system.ScriptIsStopped(); });
}
bool IsPaused(ScriptObjectPtr self)
{
    return ComponentCall(self, [](ParticleSystem& system) { return system.IsPaused(); });
}
bool IsSystemAlive(ScriptObjectPtr self)
{
    return ComponentCall(self, [](ParticleSystem& system) { return system.ScriptIsAlive(); });
}
int32_t GetParticleCount(ScriptObjectPtr self)
{
    // Counted after the sync, so particles that a pending update adds or removes are already
    // accounted for.
    return ComponentCall(self, [](ParticleSystem& system) { return static_cast<int32_t>(system.ParticleCount()); });
}
float GetTime(ScriptObjectPtr self)
{
    return ComponentCall(self, [](ParticleSystem& system) { return system.GetPlaybackTime(); });
}
void SetTime(ScriptObjectPtr self, float seconds)
{
    ComponentCall(self, [seconds](ParticleSystem& system) { system.SetPlaybackTime(seconds); });
}

// ---- shortcut properties ----

float GetStartDelay(ScriptObjectPtr self)
{
    // Answers the curve's stored scalar and does not evaluate the curve. The start lifetime,
    // speed, size, rotation and gravity getters do the same.
    return ComponentCall(self, [](ParticleSystem& system) { return system.GetMain().startDelay.scalar; });
}
void SetStartDelay(ScriptObjectPtr self, float seconds)
{
    // Goes through the component's setter, not straight to the scalar that the getter reads: a
    // curve keeps an optimised cache beside its scalar, and a bare field write would leave that
    // cache as it was.
    ComponentCall(self, [seconds](ParticleSystem& system) { system.SetStartDelay(seconds); });
}
float GetDuration(ScriptObjectPtr self)
{
    // This table has no setter for the duration; scripts change it through SetMainDuration, which
    // goes through the component's own setter.
    return ComponentCall(self, [](ParticleSystem& system) { return system.GetMain().duration; });
}
float GetSimulationSpeed(ScriptObjectPtr self)
{
    // The only shortcut property read without a sync. The value is a single word that the update
    // job reads at its start, so there is nothing to wait for.
    return ComponentCall(self, [](ParticleSystem& system) { return system.GetMain().simulationSpeed; }, Unsynchronised);
}
void SetSimulationSpeed(ScriptObjectPtr self, float speed)
{
    // Writes the same field as SetMainSimulationSpeed, but through another frame: this one
    // completes the jobs first and leaves proceduralSuspended alone, while the main settings'
    // setter skips the sync and sets that flag. The other shortcuts that share a field with a main
    // or start setting also run in this frame, without setting the flag themselves.
    ComponentCall(self, [speed](ParticleSystem& system) { system.GetMain().simulationSpeed = speed; });
}
bool GetLooping(ScriptObjectPtr self)
{
    return ComponentCall(self, [](ParticleSystem& system) { return system.GetMain().looping != 0; });
}
void SetLooping(ScriptObjectPtr self, int32_t value)
{
    // Keeps the low byte as it is and does not reduce it to 0 or 1: 2 is stored as 2, and 256 as
    // 0. Code that reads looping therefore has to test it against 0, as GetLooping does, and not
    // compare it with 1.
    ComponentCall(self, [value](ParticleSystem& system) { system.GetMain().looping = uint8_t(value & 0xFF); });
}
bool GetPlayOnStart(ScriptObjectPtr self)
{
    // Reads this system's own flag, although the setter below changes the flag across the
    // connected group.
    return ComponentCall(self, [](ParticleSystem& system) { return system.GetMain().playOnLoad != 0; });
}
// The connected group of systems, as the main settings' property changes it.
void SetPlayOnStart(ScriptObjectPtr self, int32_t value)
{
    ComponentCall(self, [value](ParticleSystem& system) { system.SetPlayOnLoadInGroup(Binding::ToBool(value)); });
}
int32_t GetSimulationSpace(ScriptObjectPtr self)
{
    return ComponentCall(self, [](ParticleSystem& system) { return system.GetMain().simulationSpace; });
}
void SetSimulationSpace(ScriptObjectPtr self, int32_t space)
{
    ComponentCall(self, [space](ParticleSystem& system) { system.GetMain().simulationSpace = space; });
}
int32_t GetScalingMode(ScriptObjectPtr self)
{
    return ComponentCall(self, [](ParticleSystem& system) { return system.GetMain().scalingMode; });
}
void SetScalingMode(ScriptObjectPtr self, int32_t mode)
{
    ComponentCall(self, [mode](ParticleSystem& system) { system.GetMain().scalingMode = mode; });
}
uint32_t GetRandomSeed(ScriptObjectPtr self)
{
    // The seed is stored signed and passed unsigned. The casts here and in SetRandomSeed keep all
    // 32 bits, so a script that sets 4294967295 has -1 stored and reads 4294967295 back.
    return ComponentCall(self, [](ParticleSystem& system) { return static_cast<uint32_t>(system.GetMain().randomSeed); });
}
void SetRandomSeed(ScriptObjectPtr self, uint32_t seed)
{
    ComponentCall(self, [seed](ParticleSystem& system) { system.SetRandomSeed(static_cast<int32_t>(seed)); });
}
bool GetAutoRandomSeed(ScriptObjectPtr self)
{
    return ComponentCall(self, [](ParticleSystem& system) { return system.GetMain().autoRandomSeed != 0; });
}
void SetAutoRandomSeed(ScriptObjectPtr self, int32_t value)
{
    // Unlike SetLooping, this stores exactly 0 or 1, whatever non-zero low byte the script passes.
    ComponentCall(self, [value](ParticleSystem& system) { system.GetMain().autoRandomSeed = Binding::ToBool(value) ? 1 : 0; });
}
float GetStartLifetime(ScriptObjectPtr self)
{
    return ComponentCall(self, [](ParticleSystem& system) { return system.initial->lifetime.scalar; });
}
void SetStartLifetime(ScriptObjectPtr self, float seconds)
{
    ComponentCall(self, [seconds](ParticleSystem& system) { system.SetStartLifetime(seconds); });
}
float GetStartSpeed(ScriptObjectPtr self)
{
    return ComponentCall(self, [](ParticleSystem& system) { return system.initial->speed.scalar; });
}
void SetStartSpeed(ScriptObjectPtr self, float speed)
{
    ComponentCall(self, [speed](ParticleSystem& system) { system.SetStartSpeed(speed); });
}
float GetStartSize(ScriptObjectPtr self)
{
    // The single size is the X axis's scalar. When sizes are set per axis, Y and Z are not part of
    // this answer; the InitialStartSize properties give them.
    return ComponentCall(self, [](ParticleSystem& system) { return system.initial->sizeX.scalar; });
}
void SetStartSize(ScriptObjectPtr self, float size)
{
    ComponentCall(self, [size](ParticleSystem& system) { system.SetStartSize(size); });
}
float GetStartRotation(ScriptObjectPtr self)
{
    // The single rotation is the angle about Z; GetStartRotation3D answers all three axes.
    return ComponentCall(self, [](ParticleSystem& system) { return system.initial->rotationZ.scalar; });
}
void SetStartRotation(ScriptObjectPtr self, float radians)
{
    ComponentCall(self, [radians](ParticleSystem& system) { system.SetStartRotation(radians); });
}
void GetStartRotation3D(ScriptObjectPtr self, Vector3f* out)
{
    // The result is written inside the operation, so when the system is missing the raise comes
    // first and the script's vector stays untouched.
    ComponentCall(self, [out](ParticleSystem& system) {
        *out = Vector3f(system.initial->rotationX.scalar, system.initial->rotationY.scalar, system.initial->rotationZ.scalar);
    });
}
void SetStartRotation3D(ScriptObjectPtr self, const Vector3f* radians)
{
    ComponentCall(self, [radians](ParticleSystem& system) {
        // The setter takes an array, so the components are copied out by name in the order x, y,
        // z, which does not depend on how Vector3f lays out its members.
        const float values[3] = {radians->x, radians->y, radians->z};
        system.SetStartRotation3D(values);
    });
}
void GetStartColor(ScriptObjectPtr self, float (*out)[4])
{
    // The pointer is to an array of four floats, so the length is part of the signature; *out is
    // that array, and the system fills it in place.
    ComponentCall(self, [out](ParticleSystem& system) { system.GetStartColor(*out); });
}
void SetStartColor(ScriptObjectPtr self, const float (*color)[4])
{
    ComponentCall(self, [color](ParticleSystem& system) { system.SetStartColorBytes(*color); });
}
float GetGravityModifier(ScriptObjectPtr self)
{
    return ComponentCall(self, [](ParticleSystem& system) { return system.initial->gravityScale.scalar; });
}
void SetGravityModifier(ScriptObjectPtr self, float scale)
{
    ComponentCall(self, [scale](ParticleSystem& system) { system.SetGravityScale(scale); });
}
int32_t GetMaxParticles(ScriptObjectPtr self)
{
    return ComponentCall(self, [](ParticleSystem& system) { return system.GetMaxParticles(); });
}
void SetMaxParticles(ScriptObjectPtr self, int32_t count)
{
    ComponentCall(self, [count](ParticleSystem& system) { system.SetMaxParticles(count); });
}

// ---- particles and custom data ----

int32_t GetParticles(ScriptObjectPtr self, ScriptArrayPtr particles)
{
    return ComponentCall(self, [particles](ParticleSystem& system) {
        const auto view = ParticleScriptLists::ViewOf<ParticleRecord>(particles);
        // With no room to fill, answers 0 without asking the system, even when it has particles.
        if (view.length == 0)
            return int32_t(0);
        return static_cast<int32_t>(system.GetParticles(view.first, view.length, view.length));
    });
}
// size 0 or more and not above the array's length replaces the length.
void SetParticles(ScriptObjectPtr self, ScriptArrayPtr particles, int32_t size)
{
    ComponentCall(self, [particles, size](ParticleSystem& system) {
        const auto view = ParticleScriptLists::ViewOf<ParticleRecord>(particles);
        uint32_t n = view.length;
        // For an array of 100 records, a size of 30 gives 30, 0 gives 0, and both -1 and 150 fall
        // back to 100, so n never exceeds the array's length.
        if (size >= 0 && static_cast<uint32_t>(size) <= view.length)
            n = static_cast<uint32_t>(size);
        // Both numbers go down: the array's full length and the count to use, which can be
        // smaller.
        system.SetParticles(view.first, view.length, n);
    });
}

// A null list first, then a stream other than 0 or 1.
constexpr uint32_t HighestCustomStream = 1;
// Shared by the getter and the setter, which call it before they enter the frame. A bad list or
// stream is therefore reported ahead of a missing system, and before any job is waited for.
void CheckCustomDataArguments(ScriptObjectPtr list, int32_t stream)
{
    if (list == nullptr)
        ScriptException::ThrowNullReference("%s", ParticleBindingMessages::NullList);
    // One comparison covers both ends, since a negative stream turns into a very large unsigned
    // number: -1 becomes 4294967295, which is above 1. The message still gets the signed value, so
    // it reads "Index -1 is out of range: the highest allowed index is 1".
    if (static_cast<uint32_t>(stream) > HighestCustomStream)
        ScriptException::ThrowA(ParticleBindingMessages::IndexOutOfRange, stream, int32_t(HighestCustomStream));
}
int32_t GetCustomData(ScriptObjectPtr self, ScriptObjectPtr list, int32_t stream)
{
    CheckCustomDataArguments(list, stream);
    return ComponentCall(self, [list, stream](ParticleSystem& system) {
        const ScriptClassPtr vectorClass = ScriptValueTypeConverters::ClassOf(ScriptValueKind::Vector4f);
        // Taken once, after the sync, and used both to size the list and as the answer, so the two
        // cannot disagree.
        const uint32_t count = system.ParticleCount();
        ParticleScriptLists::FillList<Vector4f>(list, vectorClass, count, ParticleBindingMessages::NullList,
                                                [&](Vector4f* values, uint32_t capacity) {
                                                    // The cast cannot change the stream, which
                                                    // CheckCustomDataArguments has limited to 0 or 1.
                                                    return system.GetData().GetCustomData(values, uint32_t(stream), capacity);
                                                });
        return static_cast<int32_t>(count);
    });
}
void SetCustomData(ScriptObjectPtr self, ScriptObjectPtr list, int32_t stream)
{
    CheckCustomDataArguments(list, stream);
    ComponentCall(self, [list, stream](ParticleSystem& system) {
        const auto values = ParticleScriptLists::ListRecords<Vector4f>(list, ParticleBindingMessages::NullList);
        // The list's own length goes along because a script may pass a list that is shorter or
        // longer than the particle count.
        system.GetData().SetCustomData(values.first, uint32_t(stream), values.length);
    });
}

// The size the record would be drawn at now: its start size through the enabled size modules.
void CurrentSizes(ScriptObjectPtr self, const ParticleRecord& particle, bool threeAxes, float (&sizes)[3])
{
    // Serves both size calls. It works from the caller's record and the system's module settings,
    // not from the stored particles, so it runs without a sync. With threeAxes false only sizes[0]
    // is used by the caller.
    ComponentCall(
        self,
        [&](ParticleSystem& system) {
            // Works on a copy, because the record is the caller's and must not change.
            std::copy(particle.size, particle.size + 3, sizes);
            if (system.sizeByAge->IsEnabled())
                system.sizeByAge->ScaleOne(particle, threeAxes, sizes);
            if (system.sizeBySpeed->IsEnabled())
                system.sizeBySpeed->ScaleOne(particle, threeAxes, sizes);
            // A system without 3D sizes has one size for all axes, so X is copied to Y and Z: 2,
            // 1, 1 becomes 2, 2, 2. This has to follow the two modules, so that the copies carry
            // the scaled X.
            if (threeAxes && !system.GetData().hasSize3D)
                sizes[1] = sizes[2] = sizes[0];
        },
        Unsynchronised);
}
float GetCurrentSize(ScriptObjectPtr self, const ParticleRecord* particle)
{
    // Left uninitialised on purpose: CurrentSizes either fills it or raises, and after a raise
    // nothing below runs.
    float sizes[3];
    CurrentSizes(self, *particle, false, sizes);
    return sizes[0];
}
void GetCurrentSize3D(ScriptObjectPtr self, const ParticleRecord* particle, Vector3f* out)
{
    float sizes[3];
    CurrentSizes(self, *particle, true, sizes);
    *out = Vector3f(sizes[0], sizes[1], sizes[2]);
}
void GetCurrentColor(ScriptObjectPtr self, const ParticleRecord* particle, ColorRGBA32* out)
{
    ComponentCall(
        self,
        [particle, out](ParticleSystem& system) {
            // The colour is built in a local and written to the script's memory once, after both
            // modules. The lifetime module goes first, and the speed module then works on its
            // result, so the two steps should keep their order.
            ColorRGBA32 color = ColorRGBA32::FromWord(particle->color);
            if (system.colorOverLifetime->IsEnabled())
                system.colorOverLifetime->EvaluateForParticle(*particle, color);
            if (system.colorBySpeed->IsEnabled())
                system.colorBySpeed->ApplyToOne(*particle, color);
            *out = color;
        },
        Unsynchronised);
}

// ---- collision events and trigger particles ----

int32_t GetCollisionEventCount(ScriptObjectPtr self)
{
    return ComponentCall(
        self, [](ParticleSystem& system) { return static_cast<int32_t>(system.GetCollisionEventCount()); }, Unsynchronised);
}
// The entity whose events are asked for: the other object's own, or the other object itself.
int32_t EntityIdOf(ScriptObjectPtr other)
{
    NativeObject* object = ScriptWrapper::NativeObjectOf(other);
    if (object == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    // The class is tested before the cast, because the wrapper may hold any native object. For a
    // component with id 40 on an entity with id 12 the answer is 12; for the entity itself, or a
    // component without an entity, it is the object's own id.
    if (object->IsDerivedFrom(Component::typeRecord))
        if (Entity* entity = static_cast<Component*>(object)->GetEntity())
            return entity->GetInstanceId();
    return object->GetInstanceId();
}
int32_t GetCollisionEvents(ScriptObjectPtr self, ScriptObjectPtr other, ScriptArrayPtr events)
{
    return ComponentCall(
        self,
        [other, events](ParticleSystem& system) {
            // Runs inside the frame, so a missing system is reported before a missing other
            // object, the reverse of the order in the custom-data calls.
            const int32_t entityId = EntityIdOf(other);
            const auto view = ParticleScriptLists::ViewOf<ScriptCollisionEvent>(events);
            return static_cast<int32_t>(system.GetData().collisionEvents.GetForEntity(entityId, view.first, view.length));
        },
        Unsynchronised);
}
// The list's count holds every stored event; the answer is the number for the other object.
int32_t GetCollisionEventsIntoList(ScriptObjectPtr self, ScriptObjectPtr other, ScriptObjectPtr list)
{
    return ComponentCall(
        self,
        [other, list](ParticleSystem& system) {
            const int32_t entityId = EntityIdOf(other);
            // Resolved before the list is touched, so a missing class raises while the script's
            // list is still as it was.
            const ScriptClassPtr eventClass = ParticleScriptClasses::CollisionEventClassOrRaise();
            // With 10 stored events, 3 of them for the other object, the list's count becomes 10
            // and the answer is 3. Scripts have to go by the answer, not by the list's count.
            return static_cast<int32_t>(ParticleScriptLists::FillList<ScriptCollisionEvent>(
                list, eventClass, system.GetCollisionEventCount(), ParticleBindingMessages::NullList,
                [&](ScriptCollisionEvent* records, uint32_t capacity) {
                    return system.GetData().collisionEvents.GetForEntity(entityId, records, capacity);
                }));
        },
        Unsynchronised);
}
int32_t GetTriggerParticleCount(ScriptObjectPtr self, int32_t kind)
{
    return ComponentCall(
        self, [kind](ParticleSystem& system) { return static_cast<int32_t>(system.GetTriggerParticleCount(uint32_t(kind))); },
        Unsynchronised);
}
int32_t GetTriggerParticles(ScriptObjectPtr self, int32_t kind, ScriptObjectPtr list)
{
    return ComponentCall(
        self,
        [kind, list](ParticleSystem& system) {
            const ScriptClassPtr particleClass = ParticleScriptClasses::ParticleClassOrRaise();
            // The list is sized by the count for the same kind that the callback then copies, and
            // the answer is the number the callback reports, not the size asked for.
            return static_cast<int32_t>(ParticleScriptLists::FillList<ParticleRecord>(
                list, particleClass, system.GetTriggerParticleCount(uint32_t(kind)), ParticleBindingMessages::NullList,
                [&](ParticleRecord* records, uint32_t capacity) {
                    return system.GetTriggerParticles(uint32_t(kind), records, capacity);
                }));
        },
        Unsynchronised);
}
// The kind and the offset are checked before anything is written: a script's offset must not
// reach a particle outside the kind's list, nor a kind a list that does not exist.
void SetTriggerParticles(ScriptObjectPtr self, int32_t kind, ScriptObjectPtr list, int32_t offset, int32_t count)
{
    constexpr int32_t HighestKind = int32_t(ParticleTriggerLists::KindCount) - 1;
    // Tested as a signed number, before the frame and before any cast, so a negative kind is
    // reported as the script gave it, and ahead of a missing system or list.
    if (kind < 0 || kind > HighestKind)
        ScriptException::ThrowA(ParticleBindingMessages::IndexOutOfRange, kind, HighestKind);
    ComponentCall(
        self,
        [kind, list, offset, count](ParticleSystem& system) {
            const auto records = ParticleScriptLists::ListRecords<ParticleRecord>(list, ParticleBindingMessages::NullList);
            const int32_t listed = static_cast<int32_t>(system.GetData().triggerLists.Count(uint32_t(kind)));
            // An offset equal to the count is allowed and points just past the last particle. With
            // 5 listed particles, 5 passes and 6 raises, naming 5 as the highest allowed index.
            if (offset < 0 || offset > listed)
                ScriptException::ThrowA(ParticleBindingMessages::IndexOutOfRange, offset, listed);
            uint32_t n = records.length;
            // Limits the count to the list's length, and to 0 from below. For a list of 8 records,
            // a count of 3 gives 3, 20 gives 8 and -2 gives 0.
            if (count < static_cast<int32_t>(n))
                n = count < 0 ? 0u : static_cast<uint32_t>(count);
            system.SetTriggerParticles(uint32_t(kind), records.first, uint32_t(offset), n);
        },
        Unsynchronised);
}

// The C++ function name is also the registered name: COMPONENT_CALL(Play) binds Play as
// Engine.Core.ParticleSystem::Play. Renaming a function here therefore changes what the script
// side has to declare.
#define COMPONENT_CALL(function) BindNativeCall<&function>(ParticleCallName #function)

// Names must stay unique across all groups. The shortcuts can share a setting with the main
// module's table because that table's names carry a Main prefix, as in GetLooping and
// GetMainLooping.
const NativeCallBinding Calls[] = {
    COMPONENT_CALL(Play),
    COMPONENT_CALL(Stop),
    COMPONENT_CALL(Pause),
    COMPONENT_CALL(Clear),
    COMPONENT_CALL(Simulate),
    COMPONENT_CALL(EmitCount),
    COMPONENT_CALL(EmitOne),
    COMPONENT_CALL(EmitWithParams),
    COMPONENT_CALL(IsPlaying),
    COMPONENT_CALL(IsEmitting),
    COMPONENT_CALL(IsStopped),
    COMPONENT_CALL(IsPaused),
    COMPONENT_CALL(IsSystemAlive),
    COMPONENT_CALL(GetParticleCount),
    COMPONENT_CALL(GetTime),
    COMPONENT_CALL(SetTime),
    COMPONENT_CALL(GetStartDelay),
    COMPONENT_CALL(SetStartDelay),
    COMPONENT_CALL(GetDuration),
    COMPONENT_CALL(GetSimulationSpeed),
    COMPONENT_CALL(SetSimulationSpeed),
    COMPONENT_CALL(GetLooping),
    COMPONENT_CALL(SetLooping),
    COMPONENT_CALL(GetPlayOnStart),
    COMPONENT_CALL(SetPlayOnStart),
    COMPONENT_CALL(GetSimulationSpace),
    COMPONENT_CALL(SetSimulationSpace),
    COMPONENT_CALL(GetScalingMode),
    COMPONENT_CALL(SetScalingMode),
    COMPONENT_CALL(GetRandomSeed),
    COMPONENT_CALL(SetRandomSeed),
    COMPONENT_CALL(GetAutoRandomSeed),
    COMPONENT_CALL(SetAutoRandomSeed),
    COMPONENT_CALL(GetStartLifetime),
    COMPONENT_CALL(SetStartLifetime),
    COMPONENT_CALL(GetStartSpeed),
    COMPONENT_CALL(SetStartSpeed),
    COMPONENT_CALL(GetStartSize),
    COMPONENT_CALL(SetStartSize),
    COMPONENT_CALL(GetStartRotation),
    COMPONENT_CALL(SetStartRotation),
    COMPONENT_CALL(GetStartRotation3D),
    COMPONENT_CALL(SetStartRotation3D),
    COMPONENT_CALL(GetStartColor),
    COMPONENT_CALL(SetStartColor),
    COMPONENT_CALL(GetGravityModifier),
    COMPONENT_CALL(SetGravityModifier),
    COMPONENT_CALL(GetMaxParticles),
    COMPONENT_CALL(SetMaxParticles),
    COMPONENT_CALL(GetParticles),
    COMPONENT_CALL(SetParticles),
    COMPONENT_CALL(GetCustomData),
    COMPONENT_CALL(SetCustomData),
    COMPONENT_CALL(GetCurrentSize),
    COMPONENT_CALL(GetCurrentSize3D),
    COMPONENT_CALL(GetCurrentColor),
    COMPONENT_CALL(GetCollisionEventCount),
    COMPONENT_CALL(GetCollisionEvents),
    COMPONENT_CALL(GetCollisionEventsIntoList),
    COMPONENT_CALL(GetTriggerParticleCount),
    COMPONENT_CALL(GetTriggerParticles),
    COMPONENT_CALL(SetTriggerParticles),
};

}  // namespace

namespace ParticleComponentBindings {
// The leading :: is needed: inside this namespace a plain Calls would name this function, not the
// table above.
std::span<const NativeCallBinding> Calls() { return ::Calls; }
}  // namespace ParticleComponentBindings
