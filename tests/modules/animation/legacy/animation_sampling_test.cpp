// Sampling and blending of the legacy component: the masked weights, the switch to the
// unbounded pass past 32 states, rotations from opposite hemispheres and additive states.

#include <cmath>

#include "modules/animation/legacy/animation_sampling.h"
#include "tests/modules/animation/legacy/legacy_animation_test_support.h"

namespace {

// Samples legacy animation states onto a child transform and compares the resulting position or
// rotation with blends worked out by hand. States are enabled and weighted directly through
// PlayAt, and SampleNow applies them without the clock moving, so a result depends only on the
// clips, weights, layers, blend modes and times the test sets. The weight arithmetic is also
// tested by itself, on bare states passed to ComputeMaskedWeights. Constant clips keep the sums
// simple, since their value is the same at whatever time a state stands.
class AnimationSamplingTest : public LegacyAnimationTest {
protected:
    // A clip whose one curve holds the child's position at x.
    AnimationClip* ConstantClip(const std::string& name, float x)
    {
        auto* clip = Produce<AnimationClip>();
        clip->SetName(name.c_str());
        clip->SetLegacy(true);
        clip->wrapMode = 2;
        clip->positionCurves.push_back(VectorCurve("child", {{0.0f, Vector3f(x, 0, 0)}, {1.0f, Vector3f(x, 0, 0)}}));
        return clip;
    }
    static void PlayAt(AnimationState& state, float weight, int32_t layer = 0)
    {
        state.SetEnabled(true);
        state.SetWeight(weight);
        state.SetLayer(layer);
    }
};

}  // namespace

TEST_F(AnimationSamplingTest, MaskedWeightsByLayer)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, float>> states;  // layer, weight
        uint32_t mask;
        std::vector<float> weights;
    };
    // The expected weights add up to 1 in each case. A lone 0.5 is scaled up to 1, and a layer at
    // 0.25 leaves 0.75 for the one after it. Once a layer has used up the whole weight, as 0.5 and
    // 0.5 on layer 0 do in the last case, the other gets 0.
    const Case cases[] = {
        {"one state below full weight", {{0, 0.5f}}, 0x1, {1.0f}},
        {"layer 1 and layer 0 at full weight", {{1, 1.0f}, {0, 1.0f}}, 0x3, {1.0f, 0.0f}},
        {"layer 1 at a quarter", {{1, 0.25f}, {0, 1.0f}}, 0x3, {0.25f, 0.75f}},
        {"two equal states on one layer", {{0, 1.0f}, {0, 1.0f}}, 0x3, {0.5f, 0.5f}},
        {"an unselected state between two of a layer", {{0, 1.0f}, {1, 1.0f}, {0, 1.0f}}, 0x5, {0.5f, 0.0f, 0.5f}},
        {"a state of another layer between two of a layer", {{0, 0.5f}, {1, 0.5f}, {0, 0.5f}}, 0x7,
         {0.5f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<AnimationState> storage(c.states.size());
        std::vector<AnimationState*> states;
        for (size_t i = 0; i < c.states.size(); ++i) {
            storage[i].SetLayer(c.states[i].first);
            storage[i].SetWeight(c.states[i].second);
            states.push_back(&storage[i]);
        }
        // Filled with -1, which no case expects, so an entry the function leaves unwritten shows
        // up, including that of an unselected state.
        std::vector<float> weights(states.size(), -1.0f);
        ComputeMaskedWeights(states.data(), uint32_t(states.size()), c.mask, weights.data());
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(weights[i], c.weights[i], 1e-6f) << "state " << i;
    }
}

TEST_F(AnimationSamplingTest, AThirtyThirdStateSwitchesToTheUnboundedPassWithTheSameArithmetic)
{
    // The mask has 32 bits, one per state, so 32 is the last count it can hold and 33 the first
    // that needs the other pass.
    for (uint32_t count : {32u, 33u}) {
        SCOPED_TRACE(count);
        Animation* animation = MakeHierarchy();
        for (uint32_t i = 0; i < count; ++i)
            Add(*animation, ConstantClip("s" + std::to_string(100 + i), float(i)));
        ASSERT_EQ(animation->GetStateCount(), count);
        for (uint32_t i = 0; i < count; ++i)
            PlayAt(*animation->GetStateAt(i), 1.0f);
        animation->SampleNow();
        // Equal weights give the mean of 0 to count - 1: 15.5 for 32 states and 16 for 33.
        EXPECT_NEAR(child->GetTransform()->GetLocalPosition().x, float(count - 1) / 2.0f, 1e-4f);
        EXPECT_EQ(animation->GetTrackedCount(), count == 32 ? 32 : 0);
        DestroyObjectChecked(root, true);
    }
}

TEST_F(AnimationSamplingTest, RotationsFromOppositeHemispheresBlendWithoutCollapsing)
{
    Animation* animation = MakeHierarchy();
    const float s = std::sqrt(0.5f);
    for (const auto& [name, sign] : {std::pair{"p", 1.0f}, std::pair{"n", -1.0f}}) {
        auto* clip = Produce<AnimationClip>();
        clip->SetName(name);
        clip->SetLegacy(true);
        // q and -q are the same rotation, a quarter turn about y. Added as they stand they cancel
        // to zero, so the blend has to flip one of them first.
        const Quaternionf q(0.0f, sign * s, 0.0f, sign * s);
        clip->rotationCurves.push_back(RotationCurve("child", {{0.0f, q}, {1.0f, q}}));
        Add(*animation, clip);
    }
    PlayAt(*animation->GetState(CoreString("p")), 1.0f);
    PlayAt(*animation->GetState(CoreString("n")), 1.0f);
    animation->SampleNow();
    const Quaternionf result = child->GetTransform()->GetLocalRotation();
    EXPECT_NEAR(std::fabs(result.y), s, 1e-5f) << "a quarter turn about y, not the identity";
    EXPECT_NEAR(std::fabs(result.w), s, 1e-5f);
}

TEST_F(AnimationSamplingTest, AdditiveStatesAddTheirChangeSinceTheFirstKey)
{
    Animation* animation = MakeHierarchy();
    Add(*animation, ConstantClip("base", 3.0f));
    auto* moving = Produce<AnimationClip>();
    moving->SetName("moving");
    moving->SetLegacy(true);
    moving->positionCurves.push_back(VectorCurve("child", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(2, 0, 0)}}));
    Add(*animation, moving);
    Add(*animation, ConstantClip("still", 5.0f));
    PlayAt(*animation->GetState(CoreString("base")), 1.0f);

    AnimationState* additive = animation->GetState(CoreString("moving"));
    additive->SetBlendMode(1);
    PlayAt(*additive, 0.5f);
    additive->SetTime(1.0f);
    animation->SampleNow();
    EXPECT_NEAR(child->GetTransform()->GetLocalPosition().x, 4.0f, 1e-5f) << "3 plus half of 2";

    // The first additive state is turned off, so only the next one could move the child away from
    // 3. Its curve holds 5 throughout, and 5 - 5 adds 0.
    additive->SetEnabled(false);
    AnimationState* still = animation->GetState(CoreString("still"));
    still->SetBlendMode(1);
    PlayAt(*still, 1.0f);
    animation->SampleNow();
    EXPECT_NEAR(child->GetTransform()->GetLocalPosition().x, 3.0f, 1e-5f) << "a curve at its first key adds nothing";
}
