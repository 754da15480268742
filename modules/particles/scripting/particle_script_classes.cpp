/*
 * Keeps one heap-allocated record of the particle struct classes, together with the verdict on
 * whether the script structs are laid out as the native records are. Get builds it on first use
 * and registers Init and Drop with the class cache, which can then rebuild or discard it. Init
 * looks the classes up and runs CheckLayouts, which compares sizes and field offsets through
 * Matches. The raising functions go through Get each time, so they see the current build and treat
 * a record that could not be allocated as a failure.
 */
#include "modules/particles/scripting/particle_script_classes.h"

#include <cstddef>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "modules/particles/scripting/particle_script_structs.h"
#include "platform/script_runtime/script_object_layout.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"

namespace {

// Owned here from Init to Drop. A pointer obtained from Get dangles after Drop, so callers should
// fetch it anew rather than store it.
ParticleScriptClasses* cache = nullptr;
// Stays true across Drop: the callbacks remain registered even though the record is gone.
bool registered = false;

ScriptClassPtr Find(const char* name)
{
    return ScriptCore::FindClassOrReport(ScriptCore::CoreAssemblyName, ParticleScriptClasses::Namespace, name);
}

// One field of a script struct at the byte the native record has it.
struct FieldAt {
    const char* name;
    uint32_t offset;
};

// Whether the struct class has the native record's size and every field at its byte; the
// first difference is reported.
bool Matches(ScriptClassPtr klass, const char* className, uint32_t size, std::initializer_list<FieldAt> fields)
{
    // A class that was not found counts as a mismatch, and the runtime is not asked about it.
    if (klass == nullptr)
        return false;
    // The size of one element in an array is that of the bare value, without an object header,
    // which makes it comparable with sizeof.
    const int32_t valueSize = ScriptClass::ArrayElementSize(klass);
    if (valueSize != static_cast<int32_t>(size)) {
        ReportAt(FormatString("The script struct %s is %d bytes; the particle calls read %u", className, valueSize, size)
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    // The runtime counts field offsets from the start of the boxed object. With a header of 16
    // bytes, a field reported at 24 lies at byte 8 of the struct.
    const uint32_t header = GetScriptObjectLayout().objectHeaderSize;
    for (const FieldAt& field : fields) {
        const ScriptFieldPtr found = ScriptClass::FieldByName(klass, field.name);
        // A field that does not exist gets an offset no record can have, so it takes the same
        // report as a misplaced one.
        const uint32_t at = found != nullptr ? ScriptField::Offset(found) - header : UINT32_MAX;
        if (at != field.offset) {
            ReportAt(FormatString("The field %s of the script struct %s is not at byte %u, where the particle calls read it",
                                  field.name, className, field.offset)
                         .c_str(),
                     ReportMode::Error);
            return false;
        }
    }
    return true;
}

bool CheckLayouts(const ParticleScriptClasses& classes)
{
    using C = ScriptMinMaxCurve;
    using G = ScriptMinMaxGradient;
    using E = ParticleEmitParameters;
    bool match = Matches(classes.curveStructClass, ParticleScriptClasses::CurveStructName, sizeof(C),
                         {{"mode", offsetof(C, mode)},
                          {"scalar", offsetof(C, scalar)},
                          {"minCurve", offsetof(C, minCurve)},
                          {"maxCurve", offsetof(C, maxCurve)},
                          {"minConstant", offsetof(C, minConstant)},
                          {"maxConstant", offsetof(C, maxConstant)}});
    // Matches stands to the left of && match on purpose: the other way round, the first mismatch
    // would short-circuit the later checks and their reports would be lost.
    match = Matches(Find(ParticleScriptClasses::GradientStructName), ParticleScriptClasses::GradientStructName,
                    sizeof(G),
                    {{"mode", offsetof(G, mode)},
                     {"minGradient", offsetof(G, minGradient)},
                     {"maxGradient", offsetof(G, maxGradient)},
                     {"minColor", offsetof(G, minColor)},
                     {"maxColor", offsetof(G, maxColor)}}) &&
            match;
    match = Matches(classes.collisionEventClass, ParticleScriptClasses::CollisionEventName,
                    sizeof(ScriptCollisionEvent), {{"colliderInstanceId", offsetof(ScriptCollisionEvent, colliderId)}}) &&
            match;
    match = Matches(classes.particleClass, ParticleScriptClasses::ParticleName, sizeof(ParticleRecord),
                    {{"remainingLifetime", offsetof(ParticleRecord, remainingLifetime)},
                     {"randomSeed", offsetof(ParticleRecord, randomSeed)}}) &&
            match;
    // The script struct may be padded past the flags: only where they lie matters.
    const ScriptClassPtr emitParams = Find(ParticleScriptClasses::EmitParamsName);
    // The struct's own size is passed in, so the size test cannot fail and only the two offsets
    // count. The null test must come first here, because the size is asked for before Matches can
    // look at the class.
    match = emitParams != nullptr &&
            Matches(emitParams, ParticleScriptClasses::EmitParamsName,
                    static_cast<uint32_t>(ScriptClass::ArrayElementSize(emitParams)),
                    {{"positionSupplied", offsetof(E, positionSupplied)},
                     {"shapeAppliedToPosition", offsetof(E, shapeAppliedToPosition)}}) &&
            match;
    return match;
}

ScriptClassPtr OrRaise(ScriptClassPtr klass, const char* name)
{
    if (klass == nullptr)
        ScriptException::ThrowD("The script class %s.%s is missing from %s", ParticleScriptClasses::Namespace, name,
                                ScriptCore::CoreAssemblyName);
    return klass;
}

}  // namespace

void ParticleScriptClasses::RegisterWithBridge()
{
    // Both the module's registration and the first Get may come here; the flag keeps the callbacks
    // from being registered twice.
    if (registered)
        return;
    ScriptClassCache::Register(&ParticleScriptClasses::Init, &ParticleScriptClasses::Drop);
    registered = true;
}

void ParticleScriptClasses::Init()
{
    // A second Init without a Drop in between reuses the record and refreshes its contents in
    // place.
    if (cache == nullptr) {
        void* storage = MemAlloc(sizeof(ParticleScriptClasses), 16, Label76, 0);
        // The cache stays null, so the next Get tries the allocation again.
        if (storage == nullptr)
            return;
        cache = new (storage) ParticleScriptClasses();
    }
    cache->curveStructClass = Find(CurveStructName);
    cache->collisionEventClass = Find(CollisionEventName);
    cache->particleClass = Find(ParticleName);
    // Comes last because the check reads the three class pointers set just above.
    cache->layoutsMatch = CheckLayouts(*cache);
}

void ParticleScriptClasses::Drop()
{
    if (cache == nullptr)
        return;
    // The record was built by placement new in memory from MemAlloc, so it is destroyed by hand
    // and freed under the same label rather than deleted.
    cache->~ParticleScriptClasses();
    MemFree(cache, Label76);
    cache = nullptr;
}

const ParticleScriptClasses* ParticleScriptClasses::Get()
{
    // Taken on the first use and again after each Drop, when only the build is repeated.
    if (cache == nullptr) {
        RegisterWithBridge();
        Init();
    }
    return cache;
}

ScriptClassPtr ParticleScriptClasses::CollisionEventClassOrRaise()
{
    const ParticleScriptClasses* classes = Get();
    // A missing record and a missing class raise the same exception, which names the class.
    return OrRaise(classes != nullptr ? classes->collisionEventClass : nullptr, CollisionEventName);
}

ScriptClassPtr ParticleScriptClasses::ParticleClassOrRaise()
{
    const ParticleScriptClasses* classes = Get();
    return OrRaise(classes != nullptr ? classes->particleClass : nullptr, ParticleName);
}

void ParticleScriptClasses::RaiseUnlessLayoutsMatch()
{
    const ParticleScriptClasses* classes = Get();
    // The flag covers all five checked structs together: one misplaced field in the emit
    // parameters also stops the curve and gradient calls.
    if (classes == nullptr || !classes->layoutsMatch)
        ScriptException::ThrowD("The particle script structs of %s do not match the engine's layouts",
                                ScriptCore::CoreAssemblyName);
}
