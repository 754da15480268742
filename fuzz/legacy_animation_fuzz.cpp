// Fuzz target of the legacy Animation component's reader (class 111) and of what plays it: the
// stored component read natively, byte-swapped or by name (against its own tree of version 3,
// or a tree marked version 2, which reads the older visibility flag) on the root of a fixed
// hierarchy (root, root/child, root/child/leaf) with two legacy clips, then 20 updates driven
// by the input's play, cross-fade, blend, queue, stop, rewind and state calls, and the material
// attribute parser over the input's texts.
//
// Input: one byte of options ((options & 3) % 3: native, swapped, by name; bit 2: a version-2
// tree; bit 7: by-name data in the other byte order), a byte n, then n x 4 bytes of the
// component's stored data, then per update three bytes (the call, its argument, the time step
// in 1/100 s), and whatever follows as NUL-separated material attribute texts.
//
// No input may read outside the bytes, leave a by-name frame open, or crash the playback: the
// stored references name instance ids of anything, the clips may be missing, and the times,
// weights and wrap modes are the input's.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/containers/common_string_set.h"
#include "core/startup/global_run_flag.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/object_read_fuzz.h"
#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/binding/binding_cache.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/legacy/animation_binding.h"
#include "modules/animation/legacy/animation_component.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_destruction.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;
constexpr int UpdateCount = 20;

double fuzzClock = 0.0;

bool CountEvent(AnimationEvent&, Component*, AnimationState*, const void*, const void*) { return true; }

void StartOnce()
{
    static const bool started = [] {
        FuzzLog::Capture();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        AnimationAsset::RegisterClass();
        AnimationClip::RegisterClass();
        Animation::RegisterClass();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        AnimationClip::RegisterTransfers();
        Animation::RegisterTransfers();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        BindingCache::Create();
        AnimationClip::SetEventDispatch(&CountEvent);
        SetLegacyAnimationClock([] { return fuzzClock; });
        SetGlobalFlag(true);
        return true;
    }();
    (void)started;
}

FieldTree& TreeAt(bool version2)
{
    static FieldTree* trees[2] = {};
    FieldTree*& tree = trees[version2 ? 1 : 0];
    if (tree == nullptr) {
        tree = new FieldTree(LabelTempThread);
        auto* animation =
            static_cast<Animation*>(ProduceObject(&Animation::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        FieldTree::BuildForObject(*animation, *tree, 0);
        NativeObject::Destroy(animation);
        if (version2)
            tree->Root().Node().version = 2;
    }
    return *tree;
}

Vector3CurveRecord Curve(const char* path, float length)
{
    Vector3CurveRecord record;
    record.path = path;
    const KeyframeVector3 keys[] = {KeyframeVector3{0.0f, Vector3f(), Vector3f(), Vector3f()},
                                    KeyframeVector3{length, Vector3f(1, 2, 3), Vector3f(), Vector3f()}};
    record.curve.Assign(keys, keys + 2);
    return record;
}

AnimationClip* MakeClip(const char* name, float length, int32_t wrapMode)
{
    auto* clip = static_cast<AnimationClip*>(
        ProduceObject(&AnimationClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    clip->SetName(name);
    clip->SetLegacy(true);
    clip->wrapMode = wrapMode;
    clip->positionCurves.push_back(Curve("child", length));
    clip->scaleCurves.push_back(Curve("child/leaf", length));
    FloatCurveRecord active;
    active.path = "child/leaf";
    active.classId = 1;
    active.attribute = LegacyAttribute::EntityActive;
    active.curve.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    clip->floatCurves.push_back(active);
    AnimationEvent events[3];
    for (int i = 0; i < 3; ++i) {
        events[i].time = length * float(i) / 2.0f;
        events[i].functionName = "OnStep";
    }
    clip->SetEvents(events, 3);
    return clip;
}

const CoreString& NameOf(uint8_t choice)
{
    static const CoreString names[4] = {CoreString("walk"), CoreString("run"), CoreString("missing"),
                                        CoreString("walk - Queued Clone")};
    return names[choice & 3];
}

void Call(Animation& animation, uint8_t call, uint8_t argument)
{
    const CoreString& name = NameOf(argument);
    const float fade = float(argument >> 2) / 16.0f;
    switch (call % 10) {
    case 0:
        animation.Play(name, argument >> 6);
        break;
    case 1:
        animation.CrossFadeByName(name, fade, (argument & 0x40) != 0 ? 4 : 0);
        break;
    case 2:
        animation.BlendByName(name, float(argument >> 4) / 8.0f, fade);
        break;
    case 3:
        animation.QueueCrossFadeByName(name, fade, (argument >> 5) & 1, (argument & 0x40) != 0 ? 4 : 0);
        break;
    case 4:
        animation.StopByName(name);
        break;
    case 5:
        animation.RewindByName(name);
        break;
    case 6:
        animation.SetWrapMode(int32_t(argument >> 2) % 10);
        break;
    case 7:
        if (AnimationState* state = animation.GetState(name)) {
            state->SetSpeed(float(int32_t(argument >> 2) - 32) / 8.0f);
            state->SetLayer(argument & 1);
        }
        break;
    case 8:
        if (AnimationState* state = animation.GetState(name)) {
            state->SetTime(float(argument >> 2) / 8.0f);
            state->SetBlendMode(argument & 1);
        }
        break;
    default:
        animation.SynchronizeLayer(argument & 1);
        animation.AddSyncLayer(argument & 1);
        animation.SampleNow();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > MaximumInputSize)
        return 0;
    StartOnce();
    const uint8_t options = data[0];
    const size_t storedSize = std::min(size - 2, size_t(data[1]) * 4);
    const uint8_t* stored = data + 2;
    const uint8_t* rest = stored + storedSize;
    const uint8_t* end = data + size;

    fuzzClock = 0.0;
    Entity* root = Entity::CreateWithComponents("root", {"Transform", "Animation"});
    Entity* child = Entity::CreateWithComponents("child", {"Transform"});
    Entity* leaf = Entity::CreateWithComponents("leaf", {"Transform"});
    Transform::SetParent(child->GetTransform(), root->GetTransform(), 0);
    Transform::SetParent(leaf->GetTransform(), child->GetTransform(), 0);
    AnimationClip* walk = MakeClip("walk", 1.0f, 2);
    AnimationClip* run = MakeClip("run", 0.5f, 1);
    auto* animation = static_cast<Animation*>(root->QueryComponentByTypeRange(Animation::typeRecord));

    const uint32_t contextChoice = (options & 3u) % 3u;
    const FuzzReadContext context = contextChoice == 0   ? FuzzReadContext::Native
                                    : contextChoice == 1 ? FuzzReadContext::Swapped
                                                         : FuzzReadContext::ByName;
    FieldTree* tree = context == FuzzReadContext::ByName ? &TreeAt((options & 4) != 0) : nullptr;
    ReadObjectFromFuzzInput(*animation, context, tree, (options & 0x80) != 0, stored, storedSize);
    animation->OnLoaded(LoadMode::AfterRead);
    animation->AddClip(walk, CoreString("walk"));
    animation->AddClip(run, CoreString("run"));
    animation->SetCullingMode(animation->GetCullingMode());

    for (int update = 0; update < UpdateCount && rest + 3 <= end; ++update, rest += 3) {
        Call(*animation, rest[0], rest[1]);
        fuzzClock += double(rest[2]) / 100.0;
        animation->UpdateAnimation(fuzzClock);
    }

    // The rest as texts, each at most 64 bytes.
    char text[65];
    while (rest < end) {
        size_t length = 0;
        while (rest + length < end && rest[length] != 0 && length < 64)
            ++length;
        std::memcpy(text, rest, length);
        text[length] = 0;
        MaterialAttribute parsed;
        ParseMaterialAttribute(text, parsed);
        rest += length + 1;
    }

    DestroyObjectChecked(root, true);
    NativeObject::Destroy(walk);
    NativeObject::Destroy(run);
    return 0;
}
