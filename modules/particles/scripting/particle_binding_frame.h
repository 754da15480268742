#pragma once
// The frame every particle script call runs in. A call is a plain function whose first
// argument is the managed wrapper of a ParticleSystem (or of a ParticleRenderer); it finds the
// native object through the wrapper's native pointer, reports a missing one as its frame kind
// says, synchronises the particle jobs where the kind asks for it and marks a written system
// as changed. Six kinds:
//
//   kind              missing object (null wrapper, destroyed or other class)   jobs synced   afterwards
//   property write    null-reference with the fixed message                      yes (1)       unwrap again: gone
//                                                                                              raises without message,
//                                                                                              else settings changed
//   plain read        the value-initialised result (0, false, zero vector)       no            -
//   struct read       null-reference with the fixed message                      no            -
//   component call    null-reference without message                             yes, then     -
//                                                                                unwrap again
//   renderer call     null-reference without message                             no            -
//   reference read    null, or null-reference without message (RaiseIfMissing)   no            -
//
// Every raise throws through the call's boundary (ScriptNativeCall) and never returns, so
// nothing after a raise runs and no native temporaries leak. "Settings changed" is the
// state's proceduralSuspended flag: while it is set the system leaves its clock-driven path.
//
// ---- Declaring a binding -----------------------------------------------------------------
// A module setting that is one stored field is declared once, in its group's table, with
// ParticleField<ModuleMember, FieldMember, Convert> (below): its Get is a plain read and its Set a
// property write. The module member is the ParticleSystem member holding the module (pointer
// or embedded), the field member the module's field, Convert how the value passes:
//
//   using Looping = ParticleField<&ParticleSystem::main, &MainModule::looping, ParticleFlagConvert>;
//   using Speed = ParticleField<&ParticleSystem::main, &MainModule::simulationSpeed>;
//   const NativeCallBinding Calls[] = {
//       PARTICLE_PROPERTY("MainLooping", Looping),   // GetMainLooping and SetMainLooping
//       PARTICLE_PROPERTY("MainSimulationSpeed", Speed),
//   };
//
// Convert policies: ParticleFieldConvert<T> (the default) passes the stored type as it is, bool
// included (the script's int32 word in, only its low byte counting); ParticleFlagConvert a byte
// flag (stores 1 for any non-zero low byte, answers bool); ParticleCurveScalarConvert a curve's
// scalar (particle_curve_bindings.h; the write rebuilds the optimised cache). A setting that
// needs something else (a clamp, a narrower enum) names a policy of its own with In, Out, Store
// and Load, or is written as a plain function over the frame functions:
//
//   float GetSpeed(ScriptObjectPtr self)
//   {
//       return ParticleFrame::PlainRead<float>(self, [](ParticleSystem& s) { return s.GetMain().simulationSpeed; });
//   }
//   void SetSpeed(ScriptObjectPtr self, float value)
//   {
//       ParticleFrame::Write(self, [&](ParticleSystem& s) { s.GetMain().simulationSpeed = value; });
//   }
//
// and then bound with BindNativeCall<&GetSpeed>(ParticleCallName "GetSpeed"). A whole curve or
// gradient goes through ParticleCurveField / ParticleGradientField (particle_curve_bindings.h)
// with the conversions of particle_min_max_conversions.h.
//
// Registered names: "Engine.Core.ParticleSystem::<Name>" for every component and module call
// (the C# side declares them as static externs of the partial ParticleSystem class, the
// component first, so that a null component reaches the native frame instead of raising in
// the script) and "Engine.Core.ParticleRenderer::<Name>" for the renderer's. Each group's
// table goes into particle_binding_table.cpp.
//
// Threads: the script thread (the main thread); no lock is taken.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "modules/particles/particle_manager.h"
#include "modules/particles/particle_system.h"
#include "platform/script_runtime/script_runtime_handles.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_exception.h"
#include "scripting/script_wrapper.h"

class ParticleRenderer;

// The prefixes of the registered names.
#define ParticleCallName "Engine.Core.ParticleSystem::"
#define ParticleRendererCallName "Engine.Core.ParticleRenderer::"

namespace ParticleBindingMessages {
// The fixed message of the property-write and struct-read frames.
constexpr const char* NullSystem = "The particle system is null or has been destroyed";
// A null list given to the custom-data, collision-event and trigger-particle calls.
constexpr const char* NullList = "The list is null";
// An index or stream outside its range: the value and the highest allowed one.
constexpr const char* IndexOutOfRange = "Index %d is out of range: the highest allowed index is %d";
}  // namespace ParticleBindingMessages

namespace ParticleFrame {

// Completes the pending particle jobs (ParticleManager::SyncBeforeAccess with 1); nothing
// without a manager, and no call while nothing is pending.
inline void SyncJobs()
{
    ParticleManager* manager = ParticleManager::Get();
    if (manager != nullptr && (manager->IsDirty() || manager->GetHeldObject() != 0))
        manager->SyncBeforeAccess(true);
}

// The null-reference exception with the message (null: without message).
[[noreturn]] void RaiseMissing(const char* message);

// The system, or the null-reference exception with the message (null: without message).
inline ParticleSystem& SystemOrRaise(ScriptObjectPtr wrapper, const char* message)
{
    ParticleSystem* system = Binding::ObjectOrNull<ParticleSystem>(wrapper);
    if (system == nullptr)
        RaiseMissing(message);
    return *system;
}

// Property write: the fixed-message raise, the sync (unless synchronise is false), the write,
// the second unwrap (gone: the raise without message) and settingsChanged set.
template <class Operation>
void Write(ScriptObjectPtr self, Operation&& write, bool synchronise = true,
           const char* message = ParticleBindingMessages::NullSystem)
{
    ParticleSystem& system = SystemOrRaise(self, message);
    if (synchronise)
        SyncJobs();
    write(system);
    // A wrapper is bound once: after the write it still names the same system, or none.
    if (ScriptWrapper::NativeObjectOf(self) == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    system.GetState().proceduralSuspended = true;
}

// Plain read: the value-initialised Result without a system.
template <class Result, class Operation>
Result PlainRead(ScriptObjectPtr self, Operation&& read)
{
    ParticleSystem* system = Binding::ObjectOrNull<ParticleSystem>(self);
    if (system == nullptr)
        return Result{};
    return static_cast<Result>(read(*system));
}

// Struct read: the fixed-message raise without a system; the read writes through the script's
// out pointer.
template <class Operation>
void StructRead(ScriptObjectPtr self, Operation&& read, const char* message = ParticleBindingMessages::NullSystem)
{
    read(SystemOrRaise(self, message));
}

// Component call: the raise without message, the sync, the second unwrap, the operation.
// synchronise false leaves the sync out (the rows that run without it).
template <class Operation>
decltype(auto) ComponentCall(ScriptObjectPtr self, Operation&& call, bool synchronise = true)
{
    ParticleSystem& system = Binding::ThisOrThrow<ParticleSystem>(self);
    if (synchronise)
        SyncJobs();
    if (ScriptWrapper::NativeObjectOf(self) == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    return call(system);
}

// Renderer call: the raise without message, no sync.
template <class Operation>
decltype(auto) RendererCall(ScriptObjectPtr self, Operation&& call)
{
    return call(Binding::ThisOrThrow<ParticleRenderer>(self));
}

// Reference read: the operation answers the referenced object's wrapper (or null); a missing
// system gives null, or raises without message when asked to.
enum class WhenMissing : uint8_t { ReturnNull, Raise };
template <class Operation>
ScriptObjectPtr ReferenceRead(ScriptObjectPtr self, WhenMissing missing, Operation&& read)
{
    ParticleSystem* system = Binding::ObjectOrNull<ParticleSystem>(self);
    if (system == nullptr) {
        if (missing == WhenMissing::Raise)
            ScriptException::ThrowNullReferenceNoMessage();
        return nullptr;
    }
    return read(*system);
}

}  // namespace ParticleFrame

// ---- One stored field of a module ------------------------------------------------------

// How a stored field passes to and from scripts: as it is, except bool (the script's word in,
// bool out).
template <class Stored>
struct ParticleFieldConvert {
    using In = Stored;
    using Out = Stored;
    static void Store(Stored& field, In value) { field = value; }
    static Out Load(const Stored& field) { return field; }
};
template <>
struct ParticleFieldConvert<bool> {
    using In = int32_t;
    using Out = bool;
    static void Store(bool& field, In value) { field = Binding::ToBool(value); }
    static Out Load(const bool& field) { return field; }
};

// A byte flag: any non-zero low byte of the script's word stores 1.
struct ParticleFlagConvert {
    using In = int32_t;
    using Out = bool;
    static void Store(uint8_t& field, In value) { field = Binding::ToBool(value) ? 1 : 0; }
    static Out Load(const uint8_t& field) { return field != 0; }
};

// The module a ParticleSystem member holds, whether the member is a pointer or the module itself.
template <auto ModuleMember>
auto& ParticleModuleOf(ParticleSystem& system)
{
    if constexpr (std::is_pointer_v<std::remove_reference_t<decltype(system.*ModuleMember)>>)
        return *(system.*ModuleMember);
    else
        return system.*ModuleMember;
}

template <class Member>
struct ParticleMemberTraits;
template <class Module, class Field>
struct ParticleMemberTraits<Field Module::*> {
    using ModuleType = Module;
    using FieldType = Field;
};

// Get: plain read; Set: property write (synchronised unless Synchronise is false).
template <auto ModuleMember, auto FieldMember,
          class Convert = ParticleFieldConvert<typename ParticleMemberTraits<decltype(FieldMember)>::FieldType>,
          bool Synchronise = true>
struct ParticleField {
    using In = typename Convert::In;
    using Out = typename Convert::Out;

    static Out Get(ScriptObjectPtr self)
    {
        return ParticleFrame::PlainRead<Out>(
            self, [](ParticleSystem& system) { return Convert::Load(ParticleModuleOf<ModuleMember>(system).*FieldMember); });
    }
    static void Set(ScriptObjectPtr self, In value)
    {
        ParticleFrame::Write(
            self, [value](ParticleSystem& system) { Convert::Store(ParticleModuleOf<ModuleMember>(system).*FieldMember, value); },
            Synchronise);
    }
};

// The getter and setter of a field type under "Get<Name>" and "Set<Name>", as two table entries.
#define PARTICLE_PROPERTY(Name, ...)                                      \
    BindNativeCall<&__VA_ARGS__::Get>(ParticleCallName "Get" Name),                \
        BindNativeCall<&__VA_ARGS__::Set>(ParticleCallName "Set" Name)
