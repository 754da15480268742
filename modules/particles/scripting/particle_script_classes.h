#pragma once
// ParticleScriptClasses: the core assembly's particle struct classes that the calls make arrays
// of, looked up once and kept until the bridge drops its class caches (before every reload);
// the next use, or the bridge's build pass after a load, builds them again. The build also
// checks the struct layouts the calls read in place (particle_script_structs.h) against the
// runtime's field offsets; a mismatch is reported once per build, and while it stands the
// curve and gradient calls raise instead of reading the wrong bytes.
//
// Main thread (the script runtime's); not locked.

#include <cstdint>

#include "platform/script_runtime/script_runtime_handles.h"

struct ParticleScriptClasses {
    static constexpr const char* Namespace = "Engine.Core";
    static constexpr const char* CurveStructName = "MinMaxCurve";
    static constexpr const char* GradientStructName = "MinMaxGradient";
    static constexpr const char* CollisionEventName = "ParticleCollisionEvent";
    static constexpr const char* ParticleName = "Particle";
    static constexpr const char* EmitParamsName = "ParticleEmitParams";

    // The curve struct's class: no call makes arrays of it; the layout check reads it.
    ScriptClassPtr curveStructClass = nullptr;
    ScriptClassPtr collisionEventClass = nullptr;
    ScriptClassPtr particleClass = nullptr;
    // Whether every checked layout matched at the last build.
    bool layoutsMatch = false;

    // The cache, built on first use; null only when it could not be allocated.
    static const ParticleScriptClasses* Get();
    // The bridge's build and drop callbacks, registered with it once (the first Get, or the
    // module's binding registration, whichever comes first).
    static void Init();
    static void Drop();
    static void RegisterWithBridge();

    // Inside a native call: a class the assembly lacks raises the invalid-operation exception
    // naming it; so does a layout that did not match (RaiseUnlessLayoutsMatch).
    static ScriptClassPtr CollisionEventClassOrRaise();
    static ScriptClassPtr ParticleClassOrRaise();
    static void RaiseUnlessLayoutsMatch();
};
