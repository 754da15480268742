// The property tables of the collision, trigger, sub-emitter, texture-sheet, light and trail
// modules on the fake script runtime: every plain setting through its getter and setter, with
// a live, a null and a destroyed system; the planes' and colliders' slots; the whole numbers
// that pass as floats; the light's template; and the trails' gradients.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "modules/particles/modules/collision_module.h"
#include "modules/particles/modules/particle_light_module.h"
#include "modules/particles/modules/texture_sheet_module.h"
#include "modules/particles/modules/trails_module.h"
#include "modules/particles/modules/trigger_module.h"
#include "modules/particles/particle_manager.h"
#include "modules/particles/scripting/collision_and_output_module_bindings.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_script_structs.h"
#include "objects/transform/transform.h"
#include "tests/modules/particles/scripting/module_bindings_fixture.h"

namespace {

using CollisionAndOutputModuleBindingsTest = ModuleBindingsTest;

// ---- Plain settings ----------------------------------------------------------------------

enum class Kind { Flag, Integer, Float, CurveScalar };

// One row describes a getter and setter pair. The test that runs over the rows builds both call
// names from it and picks the argument type by its kind.
struct PropertyRow {
    // The name without its "Get" or "Set", which the tests put in front.
    const char* name;
    // Selects the type the value is passed in: an int32 word for Flag and Integer, a float for
    // Float and CurveScalar.
    Kind kind;
    // The stored field, widened.
    std::function<double(ParticleSystem&)> stored;
};

// The rows are built on the first call and shared by the tests after that. A new plain setting in
// the binding tables needs a row here, or the comparison of registered names fails.
const std::vector<PropertyRow>& PlainProperties()
{
    // Each function reads the module's field directly and not through the getter, so a getter and
    // setter that are wrong in the same way still fail. The layer mask is cast to int32 because
    // its bits are unsigned: a written -7 would otherwise widen to 4294967289.
    static const std::vector<PropertyRow> rows = {
        {"CollisionEnabled", Kind::Flag, [](ParticleSystem& s) { return s.collision->enabled; }},
        {"CollisionType", Kind::Integer, [](ParticleSystem& s) { return s.collision->collisionType; }},
        {"CollisionMode", Kind::Integer, [](ParticleSystem& s) { return s.collision->collisionMode; }},
        {"CollisionDampenScalar", Kind::CurveScalar, [](ParticleSystem& s) { return s.collision->dampen.scalar; }},
        {"CollisionBounceScalar", Kind::CurveScalar, [](ParticleSystem& s) { return s.collision->bounce.scalar; }},
        {"CollisionLifetimeLossScalar", Kind::CurveScalar,
         [](ParticleSystem& s) { return s.collision->lifetimeLoss.scalar; }},
        {"CollisionMinKillSpeed", Kind::Float, [](ParticleSystem& s) { return s.collision->minKillSpeed; }},
        {"CollisionMaxKillSpeed", Kind::Float, [](ParticleSystem& s) { return s.collision->maxKillSpeed; }},
        {"CollisionRadiusScale", Kind::Float, [](ParticleSystem& s) { return s.collision->radiusScale; }},
        {"CollisionCollidesWith", Kind::Integer,
         [](ParticleSystem& s) { return static_cast<int32_t>(s.collision->collidesWith.bits); }},
        {"CollisionCollideWithDynamic", Kind::Flag, [](ParticleSystem& s) { return s.collision->collideWithDynamic; }},
        {"CollisionAcceptStartOverlaps", Kind::Flag,
         [](ParticleSystem& s) { return s.collision->acceptStartOverlaps; }},
        {"CollisionMaxShapes", Kind::Integer, [](ParticleSystem& s) { return s.collision->maxCollisionShapes; }},
        {"CollisionQuality", Kind::Integer, [](ParticleSystem& s) { return s.collision->quality; }},
        {"CollisionCellSize", Kind::Float, [](ParticleSystem& s) { return s.collision->cellSize; }},
        {"CollisionSendEvents", Kind::Flag, [](ParticleSystem& s) { return s.collision->sendCollisionEvents; }},
        {"TriggerEnabled", Kind::Flag, [](ParticleSystem& s) { return s.trigger->enabled; }},
        {"TriggerInsideAction", Kind::Integer,
         [](ParticleSystem& s) { return s.trigger->actions[ParticleTrigger::Inside]; }},
        {"TriggerOutsideAction", Kind::Integer,
         [](ParticleSystem& s) { return s.trigger->actions[ParticleTrigger::Outside]; }},
        {"TriggerEnterAction", Kind::Integer,
         [](ParticleSystem& s) { return s.trigger->actions[ParticleTrigger::Enter]; }},
        {"TriggerExitAction", Kind::Integer,
         [](ParticleSystem& s) { return s.trigger->actions[ParticleTrigger::Exit]; }},
        {"TriggerRadiusScale", Kind::Float, [](ParticleSystem& s) { return s.trigger->radiusScale; }},
        {"SubEmittersEnabled", Kind::Flag, [](ParticleSystem& s) { return s.subEmitters->enabled; }},
        {"TextureSheetEnabled", Kind::Flag, [](ParticleSystem& s) { return s.spriteFrame->enabled; }},
        {"TextureSheetTilesX", Kind::Integer, [](ParticleSystem& s) { return s.spriteFrame->tilesX; }},
        {"TextureSheetTilesY", Kind::Integer, [](ParticleSystem& s) { return s.spriteFrame->tilesY; }},
        {"TextureSheetAnimationMode", Kind::Integer, [](ParticleSystem& s) { return s.spriteFrame->animationMode; }},
        {"TextureSheetRandomRow", Kind::Flag, [](ParticleSystem& s) { return s.spriteFrame->randomRow; }},
        {"TextureSheetFrameOverTimeScalar", Kind::CurveScalar,
         [](ParticleSystem& s) { return s.spriteFrame->frameOverTime.scalar; }},
        {"TextureSheetStartFrameScalar", Kind::CurveScalar,
         [](ParticleSystem& s) { return s.spriteFrame->startFrame.scalar; }},
        {"TextureSheetRowIndex", Kind::Integer, [](ParticleSystem& s) { return s.spriteFrame->rowIndex; }},
        {"TextureSheetUvChannelMask", Kind::Integer, [](ParticleSystem& s) { return s.spriteFrame->uvChannelMask; }},
        {"TextureSheetFlipU", Kind::Float, [](ParticleSystem& s) { return s.spriteFrame->flipU; }},
        {"TextureSheetFlipV", Kind::Float, [](ParticleSystem& s) { return s.spriteFrame->flipV; }},
        {"LightsEnabled", Kind::Flag, [](ParticleSystem& s) { return s.lights->enabled; }},
        {"LightsRatio", Kind::Float, [](ParticleSystem& s) { return s.lights->spawnRatio; }},
        {"LightsRandomDistribution", Kind::Flag, [](ParticleSystem& s) { return s.lights->randomSelection; }},
        {"LightsUseParticleColor", Kind::Flag, [](ParticleSystem& s) { return s.lights->colorFromParticle; }},
        {"LightsSizeAffectsRange", Kind::Flag, [](ParticleSystem& s) { return s.lights->rangeFromSize; }},
        {"LightsAlphaAffectsIntensity", Kind::Flag, [](ParticleSystem& s) { return s.lights->intensityFromAlpha; }},
        {"LightsRangeScalar", Kind::CurveScalar, [](ParticleSystem& s) { return s.lights->rangeCurve.scalar; }},
        {"LightsIntensityScalar", Kind::CurveScalar,
         [](ParticleSystem& s) { return s.lights->intensityCurve.scalar; }},
        {"LightsMaxLights", Kind::Integer, [](ParticleSystem& s) { return s.lights->lightLimit; }},
        {"TrailsEnabled", Kind::Flag, [](ParticleSystem& s) { return s.trail->enabled; }},
        {"TrailsRatio", Kind::Float, [](ParticleSystem& s) { return s.trail->ratio; }},
        {"TrailsLifetimeScalar", Kind::CurveScalar, [](ParticleSystem& s) { return s.trail->trailLifetime.scalar; }},
        {"TrailsMinVertexDistance", Kind::Float, [](ParticleSystem& s) { return s.trail->minVertexDistance; }},
        {"TrailsInWorldSpace", Kind::Flag, [](ParticleSystem& s) { return s.trail->inWorldSpace; }},
        {"TrailsDieWithParticles", Kind::Flag, [](ParticleSystem& s) { return s.trail->dieWithParticles; }},
        {"TrailsSizeAffectsWidth", Kind::Flag, [](ParticleSystem& s) { return s.trail->sizeAffectsWidth; }},
        {"TrailsSizeAffectsLifetime", Kind::Flag, [](ParticleSystem& s) { return s.trail->sizeAffectsLifetime; }},
        {"TrailsInheritParticleColor", Kind::Flag, [](ParticleSystem& s) { return s.trail->inheritParticleColor; }},
        {"TrailsWidthOverTrailScalar", Kind::CurveScalar,
         [](ParticleSystem& s) { return s.trail->widthOverTrail.scalar; }},
    };
    return rows;
}

// The calls of the tables that are not one plain setting, each tested on its own below.
const std::set<std::string>& OtherCalls()
{
    // Calls that do not fit the pattern of one value, one field and one get and set pair: they
    // take an index or a record, convert between whole numbers and floats, or have no matching
    // half.
    static const std::set<std::string> names = {
        "SetCollisionPlane",          "SetTriggerCollider",          "GetTextureSheetCycleCount",
        "SetTextureSheetCycleCount",  "GetTrailsTextureMode",        "SetTrailsTextureMode",
        "SetLightsLight",             "GetTrailsColorOverLifetimeGradient", "SetTrailsColorOverLifetimeGradient",
        "GetTrailsColorOverTrailGradient", "SetTrailsColorOverTrailGradient", "GetSubEmittersCount",
        "SetSubEmittersBirthEmitter", "SetSubEmittersCollisionEmitter", "SetSubEmittersDeathEmitter",
        "SubEmittersAdd",             "SubEmittersRemove",           "SetSubEmittersEntryEmitter",
        "SetSubEmittersEntryKind",    "SetSubEmittersEntryInherit",  "GetSubEmittersEntryKind",
        "GetSubEmittersEntryInherit",
    };
    return names;
}

// The test keeps the list of plain settings and the list of other calls complete. A call added to
// the bindings, removed or renamed makes the two sets differ until the lists follow.
TEST_F(CollisionAndOutputModuleBindingsTest, EveryRegisteredNameIsOnePlainSettingHereOrOneOfTheOtherCalls)
{
    // A multiset keeps repeated names, so a call registered twice shows as a difference; a plain
    // set would hide it.
    std::multiset<std::string> registered;
    using namespace CollisionAndOutputModuleBindings;
    for (auto table : {CollisionAndTrigger(), SubEmitters(), TextureSheet(), Lights(), Trails()}) {
        // Registered names begin with the common prefix, which is cut off by its length so that
        // they compare with the short names used here.
        for (const NativeCallBinding& entry : table)
            registered.insert(std::string(entry.Name()).substr(std::string(ParticleCallName).size()));
    }
    std::multiset<std::string> expected(OtherCalls().begin(), OtherCalls().end());
    // Each row stands for two registered names. "LightsRatio", for example, adds "GetLightsRatio"
    // and "SetLightsRatio".
    for (const PropertyRow& row : PlainProperties()) {
        expected.insert(std::string("Get") + row.name);
        expected.insert(std::string("Set") + row.name);
    }
    EXPECT_EQ(registered, expected);
}

// For each row the test writes through the script call, checks the field itself, reads it back,
// and repeats both calls without a living system. There getters return zero quietly, while setters
// raise.
TEST_F(CollisionAndOutputModuleBindingsTest, EachPlainSettingStoresUncheckedMarksTheSystemAndReadsZeroWithoutASystem)
{
    for (const PropertyRow& row : PlainProperties()) {
        SCOPED_TRACE(row.name);
        const std::string get = std::string("Get") + row.name;
        const std::string set = std::string("Set") + row.name;
        // Taking the mark also clears it, so the check at the end of the row cannot pass on a
        // change left over from an earlier one.
        TakeChanged();
        switch (row.kind) {
        case Kind::Flag:
            // Only the low byte of the script's word counts, and any non-zero byte stores 1.
            CallParticle<void>(set.c_str(), self, int32_t{0x102});
            EXPECT_EQ(row.stored(*system), 1.0);
            EXPECT_TRUE(CallParticle<bool>(get.c_str(), self));
            // 0x100 is a non-zero word with a zero low byte. It has to store 0; testing the whole
            // word would store 1.
            CallParticle<void>(set.c_str(), self, int32_t{0x100});
            EXPECT_EQ(row.stored(*system), 0.0);
            EXPECT_FALSE(CallParticle<bool>(get.c_str(), self));
            // The flag is switched on again so that the living system would answer true. The false
            // results below must then come from the missing system and not from the stored value.
            CallParticle<void>(set.c_str(), self, int32_t{1});
            EXPECT_FALSE(CallParticle<bool>(get.c_str(), dead));
            EXPECT_FALSE(CallParticle<bool>(get.c_str(), ScriptObjectPtr{}));
            break;
        case Kind::Integer:
            // -7 makes no sense for a tile count or a shape limit, yet it is stored as it is:
            // these setters do no range check. As the field is not 0, the zeros read for the
            // missing systems cannot be its value.
            CallParticle<void>(set.c_str(), self, int32_t{-7});
            EXPECT_EQ(row.stored(*system), -7.0);
            EXPECT_EQ(CallParticle<int32_t>(get.c_str(), self), -7);
            EXPECT_EQ(CallParticle<int32_t>(get.c_str(), dead), 0);
            EXPECT_EQ(CallParticle<int32_t>(get.c_str(), ScriptObjectPtr{}), 0);
            break;
        case Kind::Float:
        // A curve's scalar passes as a float just like a plain one, so both kinds share the
        // checks. -2.5 is exact in binary, so it compares equal as float and as double.
        case Kind::CurveScalar:
            CallParticle<void>(set.c_str(), self, -2.5f);
            EXPECT_EQ(row.stored(*system), -2.5);
            EXPECT_EQ(CallParticle<float>(get.c_str(), self), -2.5f);
            EXPECT_EQ(CallParticle<float>(get.c_str(), dead), 0.0f);
            EXPECT_EQ(CallParticle<float>(get.c_str(), ScriptObjectPtr{}), 0.0f);
            break;
        }
        // The getter calls on the destroyed and the null system are covered too: had one of them
        // raised, the text would not be empty.
        EXPECT_EQ(Raised(), "");
        EXPECT_TRUE(TakeChanged());

        // Both forms of a missing system are tried: a wrapper whose native object is gone, and no
        // wrapper at all.
        for (ScriptObjectPtr missing : {dead, ScriptObjectPtr{}}) {
            // The argument has to have the type the setter expects, so the kind decides between a
            // whole number and a float here as well.
            if (row.kind == Kind::Flag || row.kind == Kind::Integer)
                CallParticle<void>(set.c_str(), missing, int32_t{1});
            else
                CallParticle<void>(set.c_str(), missing, 1.0f);
            EXPECT_EQ(Raised(), NullSystemRaise);
        }
    }
}

// The two constants are stored as key values relative to the curve's scalar, so writing the scalar
// moves both and keeps their ratio. Mode and keys must come through the write unchanged.
TEST_F(CollisionAndOutputModuleBindingsTest, ACurveScalarWriteRescalesTheTwoConstantsAndKeepsTheModeAndKeys)
{
    MinMaxCurve& bounce = system->collision->bounce;
    bounce.mode = MinMaxCurve::TwoConstants;
    const Keyframe high(0.0f, 1.0f);
    const Keyframe low(0.0f, 0.5f);
    // Assign takes a first and an end pointer, so the address of one key and the address after it
    // form a range of one.
    bounce.maxCurve.Assign(&high, &high + 1);
    bounce.minCurve.Assign(&low, &low + 1);
    // With a scalar of 1 the constants equal the keys, 1.0 and 0.5. This is the state that the
    // write of 3 starts from.
    bounce.SetScalar(1.0f);
    CallParticle<void>("SetCollisionBounceScalar", self, 3.0f);
    EXPECT_EQ(bounce.mode, MinMaxCurve::TwoConstants);
    EXPECT_EQ(bounce.scalar, 3.0f);
    // The key stays at 0.5, and 0.5 times the new scalar 3 is 1.5. The upper constant goes from
    // 1.0 to 3.0 in the same way, so the lower one is still half of it.
    EXPECT_EQ(bounce.minCurve.keys[0].value * bounce.scalar, 1.5f);
    EXPECT_EQ(bounce.maxCurve.keys[0].value * bounce.scalar, 3.0f);
    EXPECT_EQ(bounce.isOptimized, bounce.RebuildOptimized()) << "the cache follows the new scalar";
}

// The held geometry object stands for pending particle work: only a job sync hands it back.
TEST_F(CollisionAndOutputModuleBindingsTest, EveryWriterCompletesTheJobsFirstAndNoReaderDoes)
{
    ParticleSystem* child = MakeSystem("child");
    const ScriptObjectPtr childWrapper = WrapperOf(child);
    // This gives the system an entry at index 0 before the cases run, which the entry calls in the
    // table then use.
    CallParticle<void>("SubEmittersAdd", self, childWrapper, 0, 0);
    ScriptMinMaxGradient gradient{};
    struct Case {
        const char* call;
        std::function<void()> run;
        // True for calls that must finish pending particle work before they touch the modules,
        // false for those that only read.
        bool syncs;
    };
    // The order of the rows matters: "add" comes before "remove", which takes index 1 and needs
    // the second entry to exist by then.
    const Case cases[] = {
        {"plane", [&] { CallParticle<void>("SetCollisionPlane", self, 1, childWrapper); }, true},
        {"collider", [&] { CallParticle<void>("SetTriggerCollider", self, 1, childWrapper); }, true},
        {"light", [&] { CallParticle<void>("SetLightsLight", self, childWrapper); }, true},
        {"cycle count", [&] { CallParticle<void>("SetTextureSheetCycleCount", self, 2); }, true},
        {"texture mode", [&] { CallParticle<void>("SetTrailsTextureMode", self, 1.0f); }, true},
        {"gradient set", [&] { CallParticle<void>("SetTrailsColorOverTrailGradient", self, &gradient); }, true},
        {"birth emitter", [&] { CallParticle<void>("SetSubEmittersBirthEmitter", self, 0, childWrapper); }, true},
        {"add", [&] { CallParticle<void>("SubEmittersAdd", self, childWrapper, 2, 0); }, true},
        {"entry kind", [&] { CallParticle<void>("SetSubEmittersEntryKind", self, 0, 1); }, true},
        {"entry emitter", [&] { CallParticle<void>("SetSubEmittersEntryEmitter", self, 0, childWrapper); }, true},
        {"remove", [&] { CallParticle<void>("SubEmittersRemove", self, 1); }, true},
        {"count", [&] { CallParticle<int32_t>("GetSubEmittersCount", self); }, false},
        {"entry kind read", [&] { CallParticle<int32_t>("GetSubEmittersEntryKind", self, 0); }, false},
        {"entry inherit read", [&] { CallParticle<int32_t>("GetSubEmittersEntryInherit", self, 0); }, false},
        {"cycle count read", [&] { CallParticle<int32_t>("GetTextureSheetCycleCount", self); }, false},
        {"gradient read", [&] { CallParticle<void>("GetTrailsColorOverTrailGradient", self, &gradient); }, false},
    };
    ParticleManager& manager = *ParticleManager::Get();
    for (const Case& entry : cases) {
        // The held object is set again before each call because a call that syncs leaves it at 0.
        // Without this, a later writer would pass without having synced.
        manager.SetHeldObject(7);
        entry.run();
        // An exception could end a call before its sync or its read, so the held object tells
        // something only when nothing was raised.
        EXPECT_EQ(Raised(), "") << entry.call;
        // 0 means that the sync handed the object back, and 7 that the call left the pending work
        // alone. A reader that synced would fail here as surely as a writer that did not.
        EXPECT_EQ(manager.GetHeldObject(), entry.syncs ? 0u : 7u) << entry.call;
    }
}

// ---- Indexed slots -----------------------------------------------------------------------

TEST_F(CollisionAndOutputModuleBindingsTest, SlotIndicesAreClampedToTheSixSlotsAndOnlyAPlaneMarksTheSystem)
{
    Entity* planeEntity = MakeEntity("plane");
    Transform* plane = planeEntity->GetTransform();
    // The same transform goes into the plane and the collider slots. What is compared afterwards
    // is its instance id.
    ScriptObjectPtr planeWrapper = WrapperOf(plane);
    struct Case {
        int32_t index;
        int32_t slot;
    };
    // The valid slots are 0 to 5, so 7 becomes 5, and -1 and the lowest int32 become 0. Index 3 is
    // in range and stays. The lowest int32 would go wrong in a clamp that negates the index,
    // because its negation overflows.
    for (const Case& c : {Case{7, 5}, Case{-1, 0}, Case{3, 3}, Case{std::numeric_limits<int32_t>::min(), 0}}) {
        SCOPED_TRACE(c.index);
        // Both arrays are emptied in each round, so an id found in a wrong slot comes from the
        // current write and not from the round before.
        for (ObjectRef& ref : system->collision->planes)
            ref.instanceId = 0;
        for (ObjectRef& ref : system->trigger->colliders)
            ref.instanceId = 0;

        TakeChanged();
        CallParticle<void>("SetCollisionPlane", self, c.index, planeWrapper);
        EXPECT_EQ(Raised(), "");
        EXPECT_TRUE(TakeChanged());
        // The mark is cleared before the collider is written, so that the false below speaks for
        // that call alone and not for the plane write before it.
        TakeChanged();
        CallParticle<void>("SetTriggerCollider", self, c.index, planeWrapper);
        EXPECT_EQ(Raised(), "");
        EXPECT_FALSE(TakeChanged()) << "a collider leaves the mark as it was";
        // All slots are looked at and not just the target, so a write that also touched a
        // neighbour is noticed. The one count serves both arrays.
        for (int32_t i = 0; i < ParticleCollision::PlaneCount; ++i) {
            const int32_t expected = i == c.slot ? plane->GetInstanceId() : 0;
            EXPECT_EQ(system->collision->planes[i].instanceId, expected) << "plane slot " << i;
            EXPECT_EQ(system->trigger->colliders[i].instanceId, expected) << "collider slot " << i;
        }
    }
    // A null or destroyed object empties the slot.
    CallParticle<void>("SetCollisionPlane", self, 5, ScriptObjectPtr{});
    CallParticle<void>("SetTriggerCollider", self, 5, DeadWrapper(transformClass));
    EXPECT_EQ(system->collision->planes[5].instanceId, 0);
    EXPECT_EQ(system->trigger->colliders[5].instanceId, 0);
    // A null or destroyed plane or collider is a valid argument and raises nothing; only a missing
    // system is an error.
    EXPECT_EQ(Raised(), "");
}

// Slot setters raise the bare exception with nothing after the colon, while the plain setters
// raise the text in NullSystemRaise. The object passed is alive, so the missing system is the only
// possible cause.
TEST_F(CollisionAndOutputModuleBindingsTest, ASlotWriteToAMissingSystemRaisesWithoutMessage)
{
    ScriptObjectPtr planeWrapper = WrapperOf(MakeEntity("plane")->GetTransform());
    for (ScriptObjectPtr missing : {dead, ScriptObjectPtr{}}) {
        CallParticle<void>("SetTriggerCollider", missing, 2, planeWrapper);
        EXPECT_EQ(Raised(), "NullReferenceException: ");
        CallParticle<void>("SetCollisionPlane", missing, 0, planeWrapper);
        EXPECT_EQ(Raised(), "NullReferenceException: ");
    }
}

// ---- Whole numbers as floats ---------------------------------------------------------------

TEST_F(CollisionAndOutputModuleBindingsTest, TheCycleCountIsTheNearestFloatAndReadsBackItsClampedWholePart)
{
    struct Write {
        int32_t written;
        float stored;
        int32_t read;
    };
    // A float holds 24 significant bits, so 16777217, which is 2^24 + 1, lies halfway between two
    // floats and rounds to the even one, 16777216. The largest int32 rounds up to 2^31, which no
    // int32 can hold, so the read has to clamp it back to 2147483647.
    for (const Write& w : {Write{3, 3.0f, 3}, Write{16777217, 16777216.0f, 16777216}, Write{-5, -5.0f, -5},
                           Write{std::numeric_limits<int32_t>::max(), 2147483648.0f,
                                 std::numeric_limits<int32_t>::max()}}) {
        SCOPED_TRACE(w.written);
        CallParticle<void>("SetTextureSheetCycleCount", self, w.written);
        EXPECT_EQ(system->spriteFrame->cycleCount, w.stored);
        EXPECT_EQ(CallParticle<int32_t>("GetTextureSheetCycleCount", self), w.read);
    }
    // Floats a load or the module put there that no int32 holds.
    struct Stored {
        float stored;
        int32_t read;
    };
    // The fraction is cut towards zero: -2.9 gives -2, where rounding down would give -3.
    // Converting a float that is out of range or not a number to int32 is undefined in C++, so the
    // getter has to clamp it, or return 0 for NaN, before it converts.
    for (const Stored& s : {Stored{2.9f, 2}, Stored{-2.9f, -2}, Stored{1.0e10f, std::numeric_limits<int32_t>::max()},
                            Stored{-1.0e10f, std::numeric_limits<int32_t>::min()},
                            Stored{std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()},
                            Stored{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(s.stored);
        // Written straight into the field because the setter takes an int32 and could not produce
        // a fraction, an infinity or a NaN.
        system->spriteFrame->cycleCount = s.stored;
        EXPECT_EQ(CallParticle<int32_t>("GetTextureSheetCycleCount", self), s.read);
    }
    // With a missing system the pair behaves like the plain settings: the getter returns 0 and the
    // setter raises.
    EXPECT_EQ(CallParticle<int32_t>("GetTextureSheetCycleCount", dead), 0);
    CallParticle<void>("SetTextureSheetCycleCount", dead, 2);
    EXPECT_EQ(Raised(), NullSystemRaise);
}

// The conversion runs the other way from the cycle count: the script passes a float and the module
// stores an int32, so the clamping happens on the write.
TEST_F(CollisionAndOutputModuleBindingsTest, TheTrailTextureModeKeepsTheWholePartOfTheFloatClampedToInt32)
{
    struct Write {
        float written;
        int32_t stored;
    };
    // 2147483520 is 2^31 - 128, the largest float below 2^31. It still fits and must be kept
    // exactly, while 3.0e9 and minus infinity go to the nearest int32 limit. -1.9 becomes -1
    // because the fraction is cut towards zero.
    for (const Write& w : {Write{1.9f, 1}, Write{-1.9f, -1}, Write{3.0f, 3}, Write{2147483520.0f, 2147483520},
                           Write{3.0e9f, std::numeric_limits<int32_t>::max()},
                           Write{-3.0e9f, std::numeric_limits<int32_t>::min()},
                           Write{-std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::min()},
                           Write{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(w.written);
        TakeChanged();
        CallParticle<void>("SetTrailsTextureMode", self, w.written);
        EXPECT_EQ(system->trail->textureMode, w.stored);
        // The getter returns a whole number although the setter takes a float. A plain row uses
        // one type for both directions, so this pair is tested apart.
        EXPECT_EQ(CallParticle<int32_t>("GetTrailsTextureMode", self), w.stored);
        // The system is marked for each written value, also for those that were clamped or
        // replaced by 0.
        EXPECT_TRUE(TakeChanged());
    }
    EXPECT_EQ(CallParticle<int32_t>("GetTrailsTextureMode", ScriptObjectPtr{}), 0);
    CallParticle<void>("SetTrailsTextureMode", ScriptObjectPtr{}, 1.0f);
    EXPECT_EQ(Raised(), NullSystemRaise);
}

// ---- The template light and the trail gradients -------------------------------------------

TEST_F(CollisionAndOutputModuleBindingsTest, TheTemplateLightIsStoredByInstanceIdAndANullOrDestroyedOneAsZero)
{
    Entity* lamp = MakeEntity("lamp");
    // A transform stands in for the light: the call stores the instance id of the object it is
    // given, and that id is all the test compares.
    Transform* someObject = lamp->GetTransform();
    CallParticle<void>("SetLightsLight", self, WrapperOf(someObject));
    EXPECT_EQ(system->lights->templateLight.instanceId, someObject->GetInstanceId());
    EXPECT_TRUE(TakeChanged());
    // A real id is in the field at this point, so the 0 read next must have been written by this
    // call.
    CallParticle<void>("SetLightsLight", self, DeadWrapper(transformClass));
    EXPECT_EQ(system->lights->templateLight.instanceId, 0);
    // The id is stored again first, because the destroyed wrapper has just left 0 and the null
    // case would otherwise prove nothing.
    CallParticle<void>("SetLightsLight", self, WrapperOf(someObject));
    CallParticle<void>("SetLightsLight", self, ScriptObjectPtr{});
    EXPECT_EQ(system->lights->templateLight.instanceId, 0);
    EXPECT_EQ(Raised(), "");
    // The object is alive and only the system is missing, so the raise can only be about the
    // system. Unlike the slot setters, this one carries the full message.
    CallParticle<void>("SetLightsLight", dead, WrapperOf(someObject));
    EXPECT_EQ(Raised(), NullSystemRaise);
}

// Each gradient goes through a set, a check of the module's own field, a get into a fresh record,
// and then both calls with a missing system.
TEST_F(CollisionAndOutputModuleBindingsTest, TheTrailGradientsPassAsWholeRecordsAndRaiseWithTheMessageForAMissingSystem)
{
    for (const char* name : {"TrailsColorOverLifetimeGradient", "TrailsColorOverTrailGradient"}) {
        SCOPED_TRACE(name);
        const bool overTrail = std::string(name) == "TrailsColorOverTrailGradient";
        // The reference picks the field that belongs to the name. If the bindings of the two
        // gradients were exchanged, the write would land in the other field and the checks on this
        // one would fail.
        MinMaxGradient& stored = overTrail ? system->trail->colorOverTrail : system->trail->colorOverLifetime;
        ScriptMinMaxGradient written{};
        written.mode = MinMaxGradient::TwoColors;
        // Red is 0 in the low colour and 1 in the high one, and blue is the reverse, so exchanged
        // ends show in either channel.
        const float low[4] = {0.0f, 0.5f, 1.0f, 1.0f};
        const float high[4] = {1.0f, 0.0f, 0.0f, 0.5f};
        std::copy(low, low + 4, written.minColor);
        std::copy(high, high + 4, written.maxColor);
        TakeChanged();
        // The record is passed by address. The joined name is a temporary that lives until the end
        // of the whole statement, so its c_str() stays valid during the call.
        CallParticle<void>((std::string("Set") + name).c_str(), self, &written);
        EXPECT_EQ(Raised(), "");
        EXPECT_TRUE(TakeChanged());
        EXPECT_EQ(stored.mode, MinMaxGradient::TwoColors);
        // The script's colours are floats and the stored ones are bytes: 1.0 becomes 255 and 0.0
        // stays 0.
        EXPECT_EQ(stored.maxColor.r, 255);
        EXPECT_EQ(stored.minColor.r, 0);

        ScriptMinMaxGradient read{};
        CallParticle<void>((std::string("Get") + name).c_str(), self, &read);
        EXPECT_EQ(read.mode, MinMaxGradient::TwoColors);
        // 255 comes back as exactly 1.0. The channels written as 0.5 are not compared: half of 255
        // is 127.5, which a byte cannot hold, so they do not come back as 0.5.
        EXPECT_EQ(read.maxColor[0], 1.0f);
        EXPECT_EQ(read.minColor[2], 1.0f);
        for (ScriptObjectPtr missing : {dead, ScriptObjectPtr{}}) {
            // Here the getter raises for a missing system as well. The plain getters return a zero
            // instead, but this one has no return value and fills a record of the caller.
            CallParticle<void>((std::string("Get") + name).c_str(), missing, &read);
            EXPECT_EQ(Raised(), NullSystemRaise);
            CallParticle<void>((std::string("Set") + name).c_str(), missing, &written);
            EXPECT_EQ(Raised(), NullSystemRaise);
        }
    }
}

}  // namespace
