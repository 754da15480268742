#pragma once
// The fixture of the legacy animation tests: the object model with the render, clip and
// legacy animation classes and their transfers, the binding cache around each test, a
// three-node hierarchy (root, root/child, root/child/leaf) whose root holds an Animation
// component, legacy clips made from curves, and a counter of fired events in place of the
// script dispatch.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "math/curves/animation_curve.h"
#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/binding/binding_cache.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/legacy/animation_binding.h"
#include "modules/animation/legacy/animation_component.h"
#include "modules/animation/legacy/animation_manager.h"
#include "modules/animation/legacy/animation_state.h"
#include "objects/entity.h"
#include "objects/native_object_internal.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "core/startup/global_run_flag.h"
#include "tests/support/engine_test_libraries.h"

// The stored culling mode as a read leaves it, for tests of the read.
struct AnimationTestAccess {
    static int32_t& CullingMode(Animation& animation) { return animation.cullingMode; }
};
inline int32_t& AnimationTestAccessCullingMode(Animation& animation) { return AnimationTestAccess::CullingMode(animation); }

inline EngineTestLibrary LegacyAnimationTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = [] {
        AnimationAsset::RegisterClass();
        AnimationClip::RegisterClass();
        Animation::RegisterClass();
    };
    library.registerTransfers = [] {
        AnimationClip::RegisterTransfers();
        Animation::RegisterTransfers();
    };
    library.shutdown = [] { ClearLegacyFieldTreeCache(); };
    return library;
}

// One fired event: its time and the state's wrapped time when it fired.
struct FiredEvent {
    float time;
    std::string name;
};

class LegacyAnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), RenderTestLibrary(), LegacyAnimationTestLibrary()};
        options.registerClasses = [this] { RegisterTestClasses(); };
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        BindingCache::Create();
        Fired().clear();
        Handler() = nullptr;
        AnimationClip::SetEventDispatch(&RecordEvent);
        Clock() = 0.0;
        SetLegacyAnimationClock([] { return Clock(); });
        SetGlobalFlag(true);
    }
    void TearDown() override
    {
        SetGlobalFlag(false);
        SetLegacyAnimationClock(nullptr);
        AnimationClip::SetEventDispatch(nullptr);
        Handler() = nullptr;
        BindingCache::Shutdown();
        startup.Stop();
    }
    virtual void RegisterTestClasses() {}

    // The time the states read when they start; Update moves it.
    static double& Clock()
    {
        static double now = 0.0;
        return now;
    }
    static void Update(Animation& animation, double now)
    {
        Clock() = now;
        animation.UpdateAnimation(now);
    }

    static std::vector<FiredEvent>& Fired()
    {
        static std::vector<FiredEvent> fired;
        return fired;
    }
    // Called for each fired event with the state that fired it.
    using EventHandler = void (*)(AnimationEvent& event, AnimationState& state);
    static EventHandler& Handler()
    {
        static EventHandler handler = nullptr;
        return handler;
    }
    static bool RecordEvent(AnimationEvent& event, Component*, AnimationState* state, const void*, const void*)
    {
        Fired().push_back(FiredEvent{event.time, event.functionName.c_str()});
        if (Handler() != nullptr && state != nullptr)
            Handler()(event, *state);
        return true;
    }
    std::vector<float> FiredTimes() const
    {
        std::vector<float> times;
        for (const FiredEvent& event : Fired())
            times.push_back(event.time);
        return times;
    }

    template <class T>
    static T* Produce(MemoryLabel label = LabelCoreRecords)
    {
        return static_cast<T*>(ProduceObject(&T::typeRecord, 0, label, CreateMode::Normal));
    }

    static Entity* MakeEntity(const char* name, Transform* parent)
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform"});
        if (parent != nullptr)
            Transform::SetParent(entity->GetTransform(), parent, 0);
        return entity;
    }

    // root, root/child and root/child/leaf; the root holds an Animation.
    Animation* MakeHierarchy()
    {
        root = MakeEntity("root", nullptr);
        child = MakeEntity("child", root->GetTransform());
        leaf = MakeEntity("leaf", child->GetTransform());
        Entity::AddComponentsByName(root, {"Animation"});
        return static_cast<Animation*>(root->QueryComponentByTypeRange(Animation::typeRecord));
    }

    static Vector3CurveRecord VectorCurve(const char* path, std::initializer_list<std::pair<float, Vector3f>> keys)
    {
        Vector3CurveRecord record;
        record.path = path;
        std::vector<KeyframeVector3> list;
        for (const auto& [time, value] : keys)
            list.push_back(KeyframeVector3{time, value, Vector3f(), Vector3f()});
        record.curve.Assign(list.data(), list.data() + list.size());
        return record;
    }
    static QuaternionCurveRecord RotationCurve(const char* path,
                                               std::initializer_list<std::pair<float, Quaternionf>> keys)
    {
        QuaternionCurveRecord record;
        record.path = path;
        std::vector<KeyframeQuaternion> list;
        for (const auto& [time, value] : keys)
            list.push_back(KeyframeQuaternion{time, value, Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)});
        record.curve.Assign(list.data(), list.data() + list.size());
        return record;
    }
    static FloatCurveRecord FloatCurve(const char* path, int32_t classId, const char* attribute,
                                       std::initializer_list<std::pair<float, float>> keys)
    {
        FloatCurveRecord record;
        record.path = path;
        record.classId = classId;
        record.attribute = attribute;
        for (const auto& [time, value] : keys)
            record.curve.AddKey(Keyframe(time, value, 0.0f, 0.0f));
        return record;
    }
    static AnimationEvent EventAt(float time, const char* name = "OnEvent")
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = name;
        return event;
    }

    // A legacy clip over [0, length] whose child moves along x from 0 to length (its second
    // curve is a scale curve of the leaf), with events at the given times.
    AnimationClip* MakeClip(const char* name, float length, std::vector<float> events = {}, int32_t wrapMode = 0)
    {
        auto* clip = Produce<AnimationClip>();
        clip->SetName(name);
        clip->SetLegacy(true);
        clip->wrapMode = wrapMode;
        clip->positionCurves.push_back(VectorCurve("child", {{0.0f, Vector3f(0, 0, 0)}, {length, Vector3f(length, 0, 0)}}));
        clip->scaleCurves.push_back(VectorCurve("child/leaf", {{0.0f, Vector3f(1, 1, 1)}, {length, Vector3f(2, 2, 2)}}));
        std::vector<AnimationEvent> list;
        for (float time : events)
            list.push_back(EventAt(time));
        if (!list.empty())
            clip->SetEvents(list.data(), uint32_t(list.size()));
        return clip;
    }

    static void Add(Animation& animation, AnimationClip* clip) { animation.AddClip(clip, CoreString(clip->GetName())); }

    EngineTestStartup startup;
    Entity* root = nullptr;
    Entity* child = nullptr;
    Entity* leaf = nullptr;
};
