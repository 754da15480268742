// The main settings and start values through their registered calls: curve scalars over each
// curve form, playOnStart over the connected group of systems, values stored unchecked, and
// the custom simulation space taken from a transform's wrapper.

#include <gtest/gtest.h>

#include <cmath>

#include "modules/particles/scripting/particle_min_max_conversions.h"
#include "tests/modules/particles/scripting/module_bindings_fixture.h"

namespace {

using MainModuleBindingsTest = ModuleBindingsTest;

// The two constants of a two-constants curve: its keys' values times the scalar.
float MinConstant(const MinMaxCurve& curve) { return curve.minCurve.keys[0].value * curve.scalar; }
float MaxConstant(const MinMaxCurve& curve) { return curve.maxCurve.keys[0].value * curve.scalar; }

TEST_F(MainModuleBindingsTest, ACurveScalarWriteScalesTheCurveInItsOwnModeAndRebuildsItsCache)
{
    MinMaxCurve& lifetime = system->initial->lifetime;

    // The constant form: the scalar is the constant.
    lifetime.mode = MinMaxCurve::Constant;
    Property<void>("SetInitialStartLifetimeScalar", self, 3.0f);
    EXPECT_EQ(lifetime.mode, MinMaxCurve::Constant);
    EXPECT_EQ(lifetime.scalar, 3.0f);
    EXPECT_EQ(lifetime.isOptimized, lifetime.RebuildOptimized());

    // The two-constants form keeps its keys: both constants scale.
    lifetime.mode = MinMaxCurve::TwoConstants;
    SetCurveToSingleKey(lifetime.minCurve, 0.5f);
    SetCurveToSingleKey(lifetime.maxCurve, 1.0f);
    Property<void>("SetInitialStartLifetimeScalar", self, 3.0f);
    EXPECT_EQ(lifetime.mode, MinMaxCurve::TwoConstants);
    EXPECT_EQ(MinConstant(lifetime), 1.5f);
    EXPECT_EQ(MaxConstant(lifetime), 3.0f);
    EXPECT_TRUE(lifetime.isOptimized);
    EXPECT_EQ(lifetime.isOptimized, lifetime.RebuildOptimized());

    // A whole-curve write of the constants 2 and 4 keeps 4 as the scale the scalar reads.
    ScriptMinMaxCurve written{};
    written.mode = MinMaxCurve::TwoConstants;
    written.minConstant = 2.0f;
    written.maxConstant = 4.0f;
    ParticleMinMaxCurve::FromScript(written, lifetime);
    EXPECT_EQ(Property<float>("GetInitialStartLifetimeScalar", self), 4.0f);
    EXPECT_EQ(Raised(), "");
}

TEST_F(MainModuleBindingsTest, EachCurveScalarRowWritesItsOwnCurveOnly)
{
    InitialModule& initial = *system->initial;
    struct Row {
        const char* name;
        MinMaxCurve* curve;
    };
    const Row rows[] = {
        {"MainStartDelayScalar", &system->GetMain().startDelay}, {"InitialStartLifetimeScalar", &initial.lifetime},
        {"InitialStartSpeedScalar", &initial.speed},             {"InitialStartSizeXScalar", &initial.sizeX},
        {"InitialStartSizeYScalar", &initial.sizeY},             {"InitialStartSizeZScalar", &initial.sizeZ},
        {"InitialStartRotationXScalar", &initial.rotationX},     {"InitialStartRotationYScalar", &initial.rotationY},
        {"InitialStartRotationZScalar", &initial.rotationZ},     {"InitialGravityModifierScalar", &initial.gravityScale},
    };
    float value = 0.25f;
    for (const Row& row : rows) {
        value += 1.0f;
        Property<void>(std::string("Set") + row.name, self, value);
        EXPECT_EQ(row.curve->scalar, value) << row.name;
        EXPECT_EQ(Property<float>(std::string("Get") + row.name, self), value) << row.name;
        for (const Row& other : rows) {
            if (other.curve != row.curve) {
                EXPECT_NE(other.curve->scalar, value) << row.name << " changed " << other.name;
            }
        }
    }
    EXPECT_EQ(Raised(), "");
}

// The main settings' property and the component's shortcut change the same group.
TEST_F(MainModuleBindingsTest, PlayOnStartChangesTheConnectedGroupAndStopsBelowAChildWithoutASystem)
{
    ParticleSystem* parent = MakeSystem("parent");
    Entity* parentEntity = parent->GetEntity();
    ParticleSystem* called = MakeSystem("called", parentEntity);
    ParticleSystem* child = MakeSystem("child", called->GetEntity());
    Entity* plain = MakeEntityBelow("plain", called->GetEntity());
    ParticleSystem* grandchild = MakeSystem("grandchild", plain);
    ParticleSystem* group[] = {parent, called, child, grandchild};
    struct Row {
        const char* set;
        const char* get;
        // Only the property write marks a system changed, and only the called one.
        bool marksCalled;
    };
    const Row rows[] = {{"SetMainPlayOnStart", "GetMainPlayOnStart", true}, {"SetPlayOnStart", "GetPlayOnStart", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.set);
        for (ParticleSystem* member : group) {
            member->GetMain().playOnLoad = 1;
            TakeChanged(*member);
        }

        CallParticle<void>(row.set, WrapperOf(called), int32_t(0x100));
        EXPECT_EQ(Raised(), "");
        EXPECT_EQ(parent->GetMain().playOnLoad, 0);
        EXPECT_EQ(called->GetMain().playOnLoad, 0);
        EXPECT_EQ(child->GetMain().playOnLoad, 0);
        EXPECT_EQ(grandchild->GetMain().playOnLoad, 1);
        EXPECT_FALSE(CallParticle<bool>(row.get, WrapperOf(child)));
        EXPECT_FALSE(TakeChanged(*parent));
        EXPECT_EQ(TakeChanged(*called), row.marksCalled);
        EXPECT_FALSE(TakeChanged(*child));
        EXPECT_FALSE(TakeChanged(*grandchild));

        CallParticle<void>(row.set, WrapperOf(child), int32_t(1));
        for (ParticleSystem* member : {parent, called, child})
            EXPECT_EQ(member->GetMain().playOnLoad, 1);
    }
}

TEST_F(MainModuleBindingsTest, PlainSettingsAreStoredAsGivenAndReadBack)
{
    MainModule& main = system->GetMain();

    Property<void>("SetMainSimulationSpeed", self, -2.5f);
    EXPECT_EQ(main.simulationSpeed, -2.5f);
    Property<void>("SetMainSimulationSpace", self, int32_t(7));
    EXPECT_EQ(Property<int32_t>("GetMainSimulationSpace", self), 7);
    Property<void>("SetMainScalingMode", self, int32_t(-1));
    EXPECT_EQ(main.scalingMode, -1);
    Property<void>("SetInitialMaxParticles", self, int32_t(-5));
    EXPECT_EQ(Property<int32_t>("GetInitialMaxParticles", self), -5);
    Property<void>("SetInitialRotationFlipFraction", self, 4.0f);
    EXPECT_EQ(system->initial->flipChance, 4.0f);

    // A flag takes the low byte of the word alone; prewarm is stored without looping.
    struct FlagCase {
        int32_t word;
        uint8_t stored;
    };
    for (const FlagCase& test : {FlagCase{2, 1}, FlagCase{0x100, 0}, FlagCase{-1, 1}, FlagCase{0, 0}}) {
        Property<void>("SetMainLooping", self, int32_t(0));
        Property<void>("SetMainPrewarm", self, test.word);
        EXPECT_EQ(main.prewarm, test.stored) << test.word;
        EXPECT_EQ(Property<bool>("GetMainPrewarm", self), test.stored != 0);
        Property<void>("SetInitialStartSizePerAxis", self, test.word);
        EXPECT_EQ(system->initial->sizePerAxis, test.stored) << test.word;
    }
    EXPECT_EQ(main.looping, 0);
    // The next load's checks take prewarm off a system that does not loop.
    Property<void>("SetMainPrewarm", self, int32_t(1));
    ParticleSystem* loaded = MakeSystem("loaded");
    ASSERT_TRUE(ReadStream(*loaded, Write(*system)));
    EXPECT_EQ(loaded->GetMain().prewarm, 0);
    EXPECT_EQ(main.prewarm, 1);

    // The duration keeps the stored form's bounds: 0 would divide the cycle times by zero.
    Property<void>("SetMainDuration", self, 0.0f);
    EXPECT_EQ(Property<float>("GetMainDuration", self), MainModule::MinDuration);
    Property<void>("SetMainDuration", self, 12.0f);
    EXPECT_EQ(main.duration, 12.0f);
    EXPECT_EQ(Raised(), "");
}

TEST_F(MainModuleBindingsTest, TheCustomSimulationSpaceIsTheTransformOfItsWrapperUntilThatIsDestroyed)
{
    MainModule& main = system->GetMain();
    Entity* other = Entity::CreateWithComponents("space", {"Transform"});
    Transform* space = other->GetTransform();
    space->SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    Property<void>("SetMainCustomSimulationSpace", self, WrapperOf(space));
    EXPECT_EQ(main.customSpace.instanceId, space->GetInstanceId());
    EXPECT_EQ(main.CustomSpaceTransform(), space);
    // A wrapper of something else, or a destroyed one, stores none.
    Property<void>("SetMainCustomSimulationSpace", self, WrapperOf(system));
    EXPECT_EQ(main.customSpace.instanceId, 0);
    Property<void>("SetMainCustomSimulationSpace", self, WrapperOf(space));
    Property<void>("SetMainCustomSimulationSpace", self, DeadWrapper(transformClass));
    EXPECT_EQ(main.customSpace.instanceId, 0);
    EXPECT_EQ(Raised(), "");

    // The system simulates in the space while it lives, and in its own once it is destroyed
    // (the address was once kept, and read after the transform was freed).
    Property<void>("SetMainCustomSimulationSpace", self, WrapperOf(space));
    Property<void>("SetMainSimulationSpace", self, int32_t(MainModule::CustomSpace));
    system->ComputeMatrices();
    EXPECT_EQ(system->GetState().localToWorld.Get(0, 3), 4.0f);
    DestroyEntityHierarchy(other);
    EXPECT_EQ(main.CustomSpaceTransform(), nullptr);
    system->ComputeMatrices();
    EXPECT_EQ(system->GetState().localToWorld.Get(0, 3), 0.0f);
}

}  // namespace
