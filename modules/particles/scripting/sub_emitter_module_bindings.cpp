// The sub-emitter list as scripts edit it: its enabled flag and count, the emitter of the n-th
// entry of a kind, adding and removing entries, and one entry's emitter, kind and inherit
// flags by list index. None of these marks the system as changed (the list is resolved into
// running children only when the system next prepares them), and kinds and flags are stored as
// given.
//
// A missing system raises the null-reference exception without message from every call but
// the count (which reads 0) and the enabled flag (a property).
#include "modules/particles/modules/sub_emitter_module.h"
#include "modules/particles/scripting/collision_and_output_module_bindings.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_module_fields.h"
#include "scripting/script_wrapper.h"

namespace {

constexpr const char* NullEmitterMessage = "The sub-emitter's particle system is null or has been destroyed";

ParticleSubEmitters& SubEmittersOf(ParticleSystem& system) { return *system.subEmitters; }

int32_t GetSubEmittersCount(ScriptObjectPtr self)
{
    return ParticleFrame::PlainRead<int32_t>(
        self, [](ParticleSystem& system) { return static_cast<int32_t>(SubEmittersOf(system).GetCount()); });
}

// The n-th entry of the kind gets the emitter (instance id 0 for none), or a new entry of the
// kind is appended when there are not that many.
template <SubEmitterKind Kind>
void SetEmitterOfKind(ScriptObjectPtr self, int32_t position, ScriptObjectPtr emitter)
{
    const int32_t instanceId = ScriptWrapper::InstanceId(emitter);
    ParticleFrame::ComponentCall(self, [position, instanceId](ParticleSystem& system) {
        SubEmittersOf(system).SetOfKind(static_cast<int32_t>(Kind), static_cast<uint32_t>(position), instanceId);
    });
}

// A missing emitter is reported before the receiver: it is the caller's argument that is wrong.
void AddSubEmitter(ScriptObjectPtr self, ScriptObjectPtr emitter, int32_t kind, int32_t inherit)
{
    NativeObject* emitterObject = ScriptWrapper::NativeObjectOf(emitter);
    if (emitterObject == nullptr)
        ScriptException::ThrowNullReference("%s", NullEmitterMessage);
    ParticleFrame::ComponentCall(self, [emitterObject, kind, inherit](ParticleSystem& system) {
        SubEmittersOf(system).Add(emitterObject, kind, inherit);
    });
}

// The system of an indexed entry access, once the index names an entry: a negative index or
// one not below the count raises the index exception with the index and the last valid index,
// unless the system is missing, which raises without message. The count is read before any
// synchronisation.
ParticleSystem& SystemOfEntry(ScriptObjectPtr self, int32_t index)
{
    ParticleSystem& system = Binding::ThisOrThrow<ParticleSystem>(self);
    const uint32_t count = SubEmittersOf(system).GetCount();
    if (index < 0 || static_cast<uint32_t>(index) >= count)
        ScriptException::ThrowA(ParticleBindingMessages::IndexOutOfRange, index, static_cast<int32_t>(count) - 1);
    return system;
}

SubEmitterEntry& EntryForWrite(ScriptObjectPtr self, int32_t index)
{
    ParticleSystem& system = SystemOfEntry(self, index);
    ParticleFrame::SyncJobs();
    return SubEmittersOf(system).entries[static_cast<uint32_t>(index)];
}

void RemoveSubEmitter(ScriptObjectPtr self, int32_t index)
{
    ParticleSystem& system = SystemOfEntry(self, index);
    ParticleFrame::SyncJobs();
    SubEmittersOf(system).RemoveAt(static_cast<uint32_t>(index));
}

void SetEntryEmitter(ScriptObjectPtr self, int32_t index, ScriptObjectPtr emitter)
{
    EntryForWrite(self, index).emitter.instanceId = ScriptWrapper::InstanceId(emitter);
}

void SetEntryKind(ScriptObjectPtr self, int32_t index, int32_t kind) { EntryForWrite(self, index).kind = kind; }
void SetEntryInherit(ScriptObjectPtr self, int32_t index, int32_t inherit)
{
    EntryForWrite(self, index).inherit = inherit;
}
int32_t GetEntryKind(ScriptObjectPtr self, int32_t index)
{
    return SubEmittersOf(SystemOfEntry(self, index)).entries[static_cast<uint32_t>(index)].kind;
}
int32_t GetEntryInherit(ScriptObjectPtr self, int32_t index)
{
    return SubEmittersOf(SystemOfEntry(self, index)).entries[static_cast<uint32_t>(index)].inherit;
}

using Enabled = ParticleModuleFields<&ParticleSystem::subEmitters>::Flag<&ParticleSubEmitters::enabled>;

const NativeCallBinding Calls[] = {
    PARTICLE_PROPERTY("SubEmittersEnabled", Enabled),
    BindNativeCall<&GetSubEmittersCount>(ParticleCallName "GetSubEmittersCount"),
    BindNativeCall<&SetEmitterOfKind<SubEmitterKind::Birth>>(ParticleCallName "SetSubEmittersBirthEmitter"),
    BindNativeCall<&SetEmitterOfKind<SubEmitterKind::Collision>>(ParticleCallName "SetSubEmittersCollisionEmitter"),
    BindNativeCall<&SetEmitterOfKind<SubEmitterKind::Death>>(ParticleCallName "SetSubEmittersDeathEmitter"),
    BindNativeCall<&AddSubEmitter>(ParticleCallName "SubEmittersAdd"),
    BindNativeCall<&RemoveSubEmitter>(ParticleCallName "SubEmittersRemove"),
    BindNativeCall<&SetEntryEmitter>(ParticleCallName "SetSubEmittersEntryEmitter"),
    BindNativeCall<&SetEntryKind>(ParticleCallName "SetSubEmittersEntryKind"),
    BindNativeCall<&SetEntryInherit>(ParticleCallName "SetSubEmittersEntryInherit"),
    BindNativeCall<&GetEntryKind>(ParticleCallName "GetSubEmittersEntryKind"),
    BindNativeCall<&GetEntryInherit>(ParticleCallName "GetSubEmittersEntryInherit"),
};

}  // namespace

std::span<const NativeCallBinding> CollisionAndOutputModuleBindings::SubEmitters() { return Calls; }
