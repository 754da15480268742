// The legacy binding: key hashes, shared keys and slots, curves that get no slot, material
// attribute texts and the material writes, and the rebuild after a target is destroyed.

#include <cmath>
#include <limits>

#include "core/log/report_once.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/shader_property_id.h"
#include "math/vector2.h"
#include "modules/animation/binding/bound_property.h"
#include "render/renderers/mesh_renderer.h"
#include "tests/modules/animation/legacy/legacy_animation_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Works on the hierarchy the base fixture makes, with child and leaf as the animated targets.
// Bindings are made lazily, so the tests that need them add clips, call Play and then SampleNow,
// and only after that read GetBoundProperties and the slots.
class AnimationBindingTest : public LegacyAnimationTest {};

}  // namespace

// The two text hashes are XORed together and with 4, so two empty texts give 4 and "a" with "b"
// gives 0x61 ^ 0x62 ^ 4 = 7. For the single byte 0xE9 the running value is 0xFFFFFFE9; its top
// nibble, moved down 24 bits, is 0xF0, 0xE9 ^ 0xF0 is 0x19, and clearing the nibble leaves
// 0x0FFFFF19.
TEST_F(AnimationBindingTest, KeyHashesArePjwOverBothTexts)
{
    EXPECT_EQ(AnimationBindingKey::ComputeHash("", ""), 4u);
    EXPECT_EQ(AnimationBindingKey::ComputeHash("a", "b"), 7u);
    // Over signed bytes: 0xE9 adds 0xFFFFFFE9, whose top nibble folds back (unsigned: 0xE9).
    EXPECT_EQ(AnimationBindingKey::ElfHash("\xE9"), 0x0FFFFF19u);
    // h("a") ^ h("e") ^ 4 = 0x61 ^ 0x65 ^ 4 = 0: the empty key's hash moves to 2.
    EXPECT_EQ(AnimationBindingKey::ComputeHash("a", "e"), 2u);
}

// Both clips animate the same two properties, so their keys coincide, and the broken Euler curve
// of run is the only source of a third.
TEST_F(AnimationBindingTest, TwoClipsShareOneKeyAndEachStateHoldsItsOwnCurve)
{
    Animation* animation = MakeHierarchy();
    AnimationClip* walk = MakeClip("walk", 1.0f);
    AnimationClip* run = MakeClip("run", 2.0f);
    // A key time that is not finite gives the curve no slot.
    Vector3CurveRecord broken;
    broken.path = "child";
    broken.curve.keys.PushBack(KeyframeVector3{0.0f, Vector3f(), Vector3f(), Vector3f()});
    broken.curve.keys.PushBack(
        KeyframeVector3{std::numeric_limits<float>::infinity(), Vector3f(), Vector3f(), Vector3f()});
    run->eulerCurves.push_back(broken);
    Add(*animation, walk);
    Add(*animation, run);
    animation->Play(CoreString("walk"), 0);
    animation->SampleNow();
    // child position, leaf scale, child Euler rotation.
    ASSERT_EQ(animation->GetBoundProperties().Size(), 3u);
    // A state's slots run parallel to the component's bound properties: slot k of a state holds
    // that state's curve for property k, or null when it has none.
    AnimationState* walkState = animation->GetState(CoreString("walk"));
    AnimationState* runState = animation->GetState(CoreString("run"));
    uint32_t shared = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        // The index is found by curve address, so the test does not depend on the order of the
        // properties. When walk's position curve sits at k, run's must sit at the same k.
        if (walkState->GetCurveSlots()[k] == &walk->positionCurves[0].curve) {
            EXPECT_EQ(runState->GetCurveSlots()[k], &run->positionCurves[0].curve);
            ++shared;
        }
        if (animation->GetBoundProperties()[k].property.kind == BoundPropertyKind::EulerRotation) {
            EXPECT_EQ(runState->GetCurveSlots()[k], nullptr) << "the curve with an infinite key time";
        }
    }
    // Guards against a loop that never found the position curve and so checked nothing.
    EXPECT_EQ(shared, 1u);
    // Rotation is set although its only curve got no slot: the flags follow the bound properties,
    // not the curves that can be evaluated.
    EXPECT_EQ(animation->GetTransformChangeFlags(), TransformChange::Position | TransformChange::Rotation |
                                                        TransformChange::Scale);
    ASSERT_EQ(animation->GetAnimatedRoots().Size(), 1u);
    EXPECT_EQ(animation->GetAnimatedRoots()[0], child->GetTransform()) << "the topmost animated transform";
}

TEST_F(AnimationBindingTest, MaterialAttributeTexts)
{
    struct Case {
        const char* text;
        bool accepted;
        int32_t materialIndex;
        int32_t kind;
        int32_t component;
        const char* property;
    };
    // An optional [n]. prefix picks the material, and the suffix picks kind and component: none
    // gives kind 10, one letter gives 11 with x or r as 0, and two letters give 12 with sx, sy,
    // ox, oy as 0 to 3. An unknown letter, an unclosed bracket or a negative index refuses the
    // whole text.
    const Case cases[] = {
        {"_Glow", true, 0, 10, 0, "_Glow"},
        {"[1]._Glow", true, 1, 10, 0, "_Glow"},
        {"_Color.x", true, 0, 11, 0, "_Color"},
        {"_Color.g", true, 0, 11, 1, "_Color"},
        {"_Color.b", true, 0, 11, 2, "_Color"},
        {"_Color.a", true, 0, 11, 3, "_Color"},
        {"_Color.r", true, 0, 11, 0, "_Color"},
        {"_Color.rx", false, 0, 0, 0, ""},
        {"_MainTex.sx", true, 0, 12, 0, "_MainTex"},
        {"_MainTex.sy", true, 0, 12, 1, "_MainTex"},
        {"_MainTex.ox", true, 0, 12, 2, "_MainTex"},
        {"_MainTex.oy", true, 0, 12, 3, "_MainTex"},
        {"_Color.q", false, 0, 0, 0, ""},
        {"[2_Color", false, 0, 0, 0, ""},
        {"[-1]._Color", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MaterialAttribute parsed;
        ASSERT_EQ(ParseMaterialAttribute(c.text, parsed), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(parsed.materialIndex, c.materialIndex);
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(parsed.component, c.component);
        EXPECT_EQ(std::string(parsed.propertyName.c_str()), c.property);
    }
}

TEST_F(AnimationBindingTest, MaterialCurvesWriteTheRenderersOwnMaterial)
{
    Animation* animation = MakeHierarchy();
    Entity::AddComponentsByName(child, {"MeshRenderer"});
    auto* renderer = static_cast<Renderer*>(child->QueryComponentByTypeRange(Renderer::typeRecord));
    Material* shared = Material::CreateNew();
    renderer->SetMaterialCount(1);
    renderer->SetMaterialRefAt(shared->GetInstanceId(), 0);
    auto* clip = Produce<AnimationClip>();
    clip->SetName("glow");
    clip->SetLegacy(true);
    // Both keys of each curve hold the same value, so the expected numbers do not depend on the
    // time at which the sample falls.
    clip->floatCurves.push_back(FloatCurve("child", 21, "_Glow", {{0.0f, 0.25f}, {1.0f, 0.25f}}));
    clip->floatCurves.push_back(FloatCurve("child", 21, "_Color.g", {{0.0f, 0.5f}, {1.0f, 0.5f}}));
    clip->floatCurves.push_back(FloatCurve("child", 21, "_MainTex.oy", {{0.0f, 0.75f}, {1.0f, 0.75f}}));
    clip->floatCurves.push_back(FloatCurve("child", 21, "[3]._Glow", {{0.0f, 9.0f}, {1.0f, 9.0f}}));
    Add(*animation, clip);
    animation->Play(CoreString("glow"), 0);
    animation->SampleNow();

    // The reference is read again after the sample, because the first write puts the renderer's
    // own material in place of the shared one.
    Material* own = Material::FromInstanceId(renderer->GetMaterialRefAt(0).instanceId);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared) << "the renderer's own instance";
    EXPECT_FLOAT_EQ(own->GetFloat(ShaderPropertyNameToID("_Glow")), 0.25f);
    float color[4] = {};
    own->GetVector(ShaderPropertyNameToID("_Color"), color);
    EXPECT_FLOAT_EQ(color[1], 0.5f);
    Vector2f scale;
    Vector2f offset;
    own->GetTextureScaleAndOffset(ShaderPropertyNameToID("_MainTex"), scale, offset);
    // The suffix .oy is component 3 of the scale and offset group, which is offset.y.
    EXPECT_FLOAT_EQ(offset.y, 0.75f);
    EXPECT_EQ(renderer->GetMaterialCount(), 1u) << "material 3 is past the count: nothing is written";
    EXPECT_FALSE(shared->HasProperty(ShaderPropertyNameToID("_Glow"))) << "the shared material is untouched";
}

TEST_F(AnimationBindingTest, DestroyingAnAnimatedChildRebuildsTheBindings)
{
    Animation* animation = MakeHierarchy();
    Add(*animation, MakeClip("walk", 1.0f));
    animation->Play(CoreString("walk"), 0);
    animation->SampleNow();
    ASSERT_EQ(animation->GetBoundProperties().Size(), 2u);
    // A second sample finds every target alive and checks no more until an object goes.
    animation->SampleNow();
    DestroyObjectChecked(leaf, true);
    animation->SampleNow();
    uint32_t bound = 0;
    // An entry whose target is gone may stay in the list as Unbound, so entries are counted by
    // kind and not by the list's size.
    for (const AnimationBoundProperty& entry : animation->GetBoundProperties())
        bound += entry.property.kind != BoundPropertyKind::Unbound ? 1 : 0;
    EXPECT_EQ(bound, 1u) << "the leaf's path names nothing now";
    // The rebuild ran inside the sample and took the bit with it.
    EXPECT_EQ(animation->GetDirtyFlags() & AnimationDirty::Bindings, 0u);
}

TEST_F(AnimationBindingTest, APropertyIdThatDoesNotFitTheKindWordIsRefused)
{
    // A built-in's tagged id would overwrite the component bits of the kind.
    ASSERT_GE(uint32_t(ShaderPropertyNameToID("eg_Time")), LegacyBindingKind::PropertyIdLimit);
    Animation* animation = MakeHierarchy();
    Entity::AddComponentsByName(child, {"MeshRenderer"});
    auto* clip = Produce<AnimationClip>();
    clip->SetName("builtin");
    clip->SetLegacy(true);
    clip->floatCurves.push_back(FloatCurve("child", 21, "eg_Time", {{0.0f, 1.0f}, {1.0f, 1.0f}}));
    // A text the parser refuses is used next to the built-in one, to show that both end as Unbound
    // entries and neither is dropped from the list.
    clip->floatCurves.push_back(FloatCurve("child", 21, "[-1]._Glow", {{0.0f, 1.0f}, {1.0f, 1.0f}}));
    Add(*animation, clip);
    animation->Play(CoreString("builtin"), 0);
    // The refusal is reported once per animation: a run of this case earlier in the process
    // (a repeat) made an animation of the same instance id.
    ReportOnce::Clear();
    ReportCapture reports;
    animation->SampleNow();
    ASSERT_EQ(animation->GetBoundProperties().Size(), 2u);
    for (const AnimationBoundProperty& entry : animation->GetBoundProperties())
        EXPECT_EQ(entry.property.kind, BoundPropertyKind::Unbound);
    EXPECT_EQ(reports.CountContaining({"'eg_Time'"}), 1u);
}
