// Sampling and blending of the legacy component: the weights per property, the blended
// transforms, materials and fields, the additive states on top, and the transform-changed
// messages of the animated hierarchies.

#include "modules/animation/legacy/animation_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/containers/dynamic_array.h"
#include "math/curves/animation_curve.h"
#include "math/curves/animation_curve_quaternion.h"
#include "math/curves/animation_curve_vector3.h"
#include "math/quaternion.h"
#include "modules/animation/binding/bound_property.h"
#include "modules/animation/legacy/animation_binding.h"
#include "modules/animation/legacy/animation_component.h"
#include "modules/animation/legacy/legacy_constants.h"
#include "objects/transform/transform.h"

using namespace LegacyAnimation;

namespace {

// Scratch arrays of the weight computation: on the stack below 2000 bytes of entries,
// else temporary memory.
template <class T>
class Scratch {
public:
    // Up to 499 int32_t or 249 doubles stay inside the object; from 500 or 250 on, the entries
    // live in the heap array. The inline entries start uninitialised, so a user has to write an
    // entry before reading it.
    explicit Scratch(uint32_t count) : heap(LabelTempThread)
    {
        if (size_t(count) * sizeof(T) < 2000) {
            data = inlineData;
        } else {
            heap.Resize(count);
            data = heap.Data();
        }
    }
    T& operator[](uint32_t index) { return data[index]; }
    T* Data() { return data; }

private:
    T inlineData[2000 / sizeof(T)];
    DynamicArray<T> heap;
    // Points into inlineData or at the heap's entries. In the first case it refers to this very
    // object, so a Scratch has to stay where it was built.
    T* data = nullptr;
};

// The weighting of selected states; selected(i) decides each state.
template <class Selected>
void ComputeWeights(AnimationState* const* states, uint32_t count, Selected&& selected, float* weights)
{
    // Sizing by count is enough, as a selected state opens at most one layer group. Groups are
    // numbered by first appearance and lower numbers take their share first, so the caller's list
    // must have the highest layer in front.
    Scratch<int32_t> groupOf(count);
    Scratch<int32_t> groupLayer(count);
    Scratch<double> groupSum(count);
    uint32_t groups = 0;
    for (uint32_t i = 0; i < count; ++i) {
        groupOf[i] = -1;
        if (!selected(i))
            continue;
        const int32_t layer = states[i]->GetLayer();
        uint32_t g = 0;
        while (g < groups && groupLayer[g] != layer)
            ++g;
        if (g == groups) {
            groupLayer[g] = layer;
            groupSum[g] = 0.0;
            ++groups;
        }
        groupOf[i] = int32_t(g);
        groupSum[g] += states[i]->GetWeight();
    }
    Scratch<double> groupScale(groups == 0 ? 1 : groups);
    double remaining = FullWeight;
    for (uint32_t g = 0; g < groups; ++g) {
        const double sum = groupSum[g];
        // A layer whose sum stays within the unit keeps its weights as they are; a heavier one is
        // scaled down to it. With both unit constants at 1, weights 1 and 1 give the divisor 2 and
        // become 0.5 each, while 0.25 and 0.25 are left alone.
        const double divisor = sum > WeightUnit ? sum : double(FullWeight);
        groupScale[g] = (divisor > WeightEpsilon ? WeightUnit / divisor : 0.0) * remaining;
        // What this layer leaves for the ones below. With FullWeight at 1, a top layer summing to
        // 0.25 leaves 0.75, and a full-weight layer under it gets 0.75. A sum above 1 would turn
        // the rest negative, which the test below brings back to 0; written as a negation, it
        // catches NaN too.
        remaining = remaining - sum * remaining;
        if (!(remaining > 0.0))
            remaining = 0.0;
    }
    double total = 0.0;
    Scratch<double> result(count);
    for (uint32_t i = 0; i < count; ++i) {
        result[i] = groupOf[i] < 0 ? 0.0 : double(states[i]->GetWeight()) * groupScale[uint32_t(groupOf[i])];
        total += result[i];
    }
    // The final normalisation makes the blend independent of how far the states are faded in: a
    // lone state at 0.3 ends at the full unit. When next to nothing is selected the factor is 0,
    // so the output is zeros instead of a division by a tiny total.
    const double factor = total > WeightEpsilon ? WeightUnit / total : 0.0;
    for (uint32_t i = 0; i < count; ++i)
        weights[i] = float(result[i] * factor);
}

// Decides who takes part in the normalised blend. States with blend mode 1 are left out here and
// picked up by ApplyAdditive, so they take no share of the weight from the others.
bool Takes(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > WeightEpsilon &&
           state.GetBlendMode() == 0;
}

// A slot carries no type of its own: the property kind tells which curve it points at. Kinds 1, 3
// and 4 hold vector curves, kind 2 a quaternion curve, and the kinds outside 1 to 4 a float curve.
// Casting with the wrong kind would read one curve type as another.
AnimationCurveVector3& VectorCurve(const void* slot)
{
    return *static_cast<AnimationCurveVector3*>(const_cast<void*>(slot));
}

// Kind 2 is evaluated as a quaternion directly. The other rotation kind holds Euler angles in a
// vector curve, which are interpolated as angles first and turned into a quaternion afterwards.
Quaternionf RotationOf(const void* slot, int32_t kind, float time)
{
    if (kind == 2)
        return static_cast<AnimationCurveQuaternion*>(const_cast<void*>(slot))->EvaluateClamp(time);
    Quaternionf q;
    Quaternionf::FromEulerOrdered(VectorCurve(slot).EvaluateClamp(time) * EulerCurveFactor,
                                  RotationOrder(EulerCurveRotationOrder), q);
    return q;
}

// The reference rotation that ApplyAdditive measures against, converted the same way as in
// RotationOf so that the two can be compared. It reads the first key directly, so the curve must
// have at least one.
Quaternionf FirstKeyRotation(const void* slot, int32_t kind)
{
    if (kind == 2)
        return static_cast<AnimationCurveQuaternion*>(const_cast<void*>(slot))->keys[0].value;
    Quaternionf q;
    Quaternionf::FromEulerOrdered(VectorCurve(slot).keys[0].value * EulerCurveFactor,
                                  RotationOrder(EulerCurveRotationOrder), q);
    return q;
}

float FloatOf(const void* slot, float time)
{
    return static_cast<AnimationCurve*>(const_cast<void*>(slot))->Evaluate(time);
}

Quaternionf Scaled(const Quaternionf& q, float s) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
Quaternionf Added(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}

// A weighted sum of rotations can cancel out to almost nothing, and dividing by that length would
// blow up. Such a sum becomes the identity, and the negated comparison sends a NaN length the same
// way.
Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(Dot(q, q));
    if (!(length >= RotationLengthEpsilon))
        return Quaternionf(0.0f, 0.0f, 0.0f, FullWeight);
    return Scaled(q, 1.0f / length);
}

// Kind 1 is the local position, 2 the rotation as a quaternion, 3 the scale and 4 the rotation as
// Euler angles. For these four the bound target is a Transform, which the casts in the blending
// code rely on.
bool IsTransformKind(int32_t kind) { return kind >= 1 && kind <= 4; }

// Remembers the last field target written and notifies it once its run of writes ends.
class TargetNotifier {
public:
    // Merges neighbouring writes to one target. Writes to A, A, B notify A once, when B is first
    // written, and B from the destructor; A, B, A would notify A twice. Kinds other than Float and
    // Boolean are ignored here.
    void Wrote(const AnimationBoundProperty& property)
    {
        const int32_t kind = property.property.kind;
        if (kind != BoundPropertyKind::Float && kind != BoundPropertyKind::Boolean)
            return;
        if (property.property.target != remembered) {
            if (remembered != nullptr)
                BoundProperties::NotifyAnimatedTarget(remembered);
            remembered = property.property.target;
        }
    }
    // The last run has no following write to end it, so the end of the blend function's scope
    // does. That is before the additive pass and the transform messages.
    ~TargetNotifier()
    {
        if (remembered != nullptr)
            BoundProperties::NotifyAnimatedTarget(remembered);
    }

private:
    NativeObject* remembered = nullptr;
};

// One weighted blend of a property over the states for which weightOf answers above 0.
template <class WeightOf>
bool BlendProperty(const AnimationBoundProperty& entry, uint32_t k, AnimationState* const* states, uint32_t count,
                   WeightOf&& weightOf, bool negateWeight, TargetNotifier& notifier)
{
    // The index k must be the entry's own position in boundProperties, because the curve slots of
    // the states are indexed the same way. The weights are taken as already normalised, so the
    // sums below are not divided again.
    const int32_t kind = entry.property.kind;
    bool contributed = false;
    if (kind == 1 || kind == 3) {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        for (uint32_t i = 0; i < count; ++i) {
            const float w = weightOf(i);
            const void* slot = states[i]->GetCurveSlots()[k];
            if (!(w > 0.0f) || slot == nullptr)
                continue;
            sum += VectorCurve(slot).EvaluateClamp(states[i]->GetWrappedTime()) * w;
            contributed = true;
        }
        // With no contributing curve the target keeps its present value; writing the empty sum
        // would move the transform to zero or scale it to nothing.
        if (!contributed)
            return false;
        auto* transform = static_cast<Transform*>(entry.property.target);
        if (kind == 1)
            transform->SetLocalPositionDeferred(sum);
        else
            transform->SetLocalScaleDeferred(sum);
        return true;
    }
    if (kind == 2 || kind == 4) {
        Quaternionf accumulator(0.0f, 0.0f, 0.0f, 0.0f);
        for (uint32_t i = 0; i < count; ++i) {
            const float w = weightOf(i);
            const void* slot = states[i]->GetCurveSlots()[k];
            if (!(w > 0.0f) || slot == nullptr)
                continue;
            const Quaternionf q = RotationOf(slot, kind, states[i]->GetWrappedTime());
            // q and -q are the same rotation, but adding them cancels. A rotation pointing away
            // from the sum so far is therefore added with its sign flipped. The first one meets a
            // zero accumulator, gets the dot product 0 and keeps its sign.
            const bool opposite = Dot(accumulator, q) < 0.0f;
            const float factor = opposite ? (negateWeight ? -w : NegativeUnit * w) : FullWeight * w;
            accumulator = Added(accumulator, Scaled(q, factor));
            contributed = true;
        }
        if (!contributed)
            return false;
        static_cast<Transform*>(entry.property.target)->SetLocalRotationDeferred(NormalizedOrIdentity(accumulator));
        return true;
    }
    float value = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const float w = weightOf(i);
        const void* slot = states[i]->GetCurveSlots()[k];
        if (!(w > 0.0f) || slot == nullptr)
            continue;
        value += w * FloatOf(slot, states[i]->GetWrappedTime());
        contributed = true;
    }
    if (!contributed)
        return false;
    SetBoundFloat(entry, value);
    notifier.Wrote(entry);
    return true;
}

}  // namespace

void ComputeMaskedWeights(AnimationState* const* states, uint32_t count, uint32_t mask, float* weights)
{
    // The mask has 32 bits and a shift by 32 or more is undefined, which is where the limit on
    // count comes from.
    ComputeWeights(states, count, [mask](uint32_t i) { return (mask >> i & 1u) != 0; }, weights);
}

void ComputePropertyWeights(AnimationState* const* states, uint32_t count, uint32_t property, float* weights)
{
    ComputeWeights(
        states, count,
        [states, property](uint32_t i) {
            // The order of the tests matters: the slot array has to be known to exist before it is
            // indexed.
            return Takes(*states[i]) && states[i]->GetCurveSlots() != nullptr &&
                   states[i]->GetCurveSlots()[property] != nullptr;
        },
        weights);
}

// ---- The pass ----------------------------------------------------------------------------------

void Animation::SortStates()
{
    // ComputeWeights hands out shares in list order, so higher layers must come first. The name
    // settles the order inside a layer, which keeps it independent of the order in which states
    // were added.
    std::sort(states.begin(), states.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        // Names descending, by bytes and then length.
        return a->GetName().compare(b->GetName()) > 0;
    });
}

void Animation::SampleAndApply()
{
    CheckBindingsAlive();
    if ((dirtyFlags & AnimationDirty::Bindings) != 0)
        RebuildBindings();
    if ((dirtyFlags & AnimationDirty::Sort) != 0) {
        SortStates();
        dirtyFlags &= ~AnimationDirty::Sort;
        // Forces UpdateTrackedStates to rebuild the property masks if a state takes part, even
        // when the same states come out in the same order.
        trackedCount = 0;
    }
    if (boundProperties.Empty())
        return;
    // A false answer means more states take part than a mask has bits for, so the weights are
    // worked out per property instead. With true and a count of 0 there is nothing to blend, but
    // additive states may still apply.
    if (!UpdateTrackedStates())
        BlendAll();
    else if (trackedCount > 0)
        BlendTracked();
    // Runs after the blend because it reads the local values back from the transforms and adds to
    // them. The messages go last, so that receivers see the finished pose.
    ApplyAdditive();
    SendTransformChanges();
}

bool Animation::UpdateTrackedStates()
{
    uint32_t taken = 0;
    bool changed = false;
    uint32_t i = 0;
    for (; i < states.Size() && taken < MaximumTrackedStates; ++i) {
        AnimationState* state = states[i];
        if (!Takes(*state) || state->GetCurveSlots() == nullptr)
            continue;
        // Position counts as well as membership: bit s of a mask stands for trackedStates[s], so
        // two states swapping places also makes the masks stale.
        if (trackedStates[taken] != state)
            changed = true;
        trackedStates[taken++] = state;
    }
    // Thirty-two taken with states left unexamined: more may take part than a mask holds.
    if (taken == MaximumTrackedStates) {
        for (; i < states.Size(); ++i)
            if (Takes(*states[i]) && states[i]->GetCurveSlots() != nullptr)
                return false;
    }
    if (int32_t(taken) == trackedCount && !changed)
        return true;
    trackedCount = int32_t(taken);
    // The loop below only sets bits, so the old ones have to go first. A property with curves in
    // tracked states 0 and 2 ends with the mask 5.
    for (AnimationBoundProperty& entry : boundProperties)
        entry.stateMask = 0;
    for (uint32_t s = 0; s < taken; ++s) {
        AnimationState::CurveSlot* slots = trackedStates[s]->GetCurveSlots();
        for (uint32_t k = 0; k < boundProperties.Size(); ++k)
            if (slots[k] != nullptr)
                boundProperties[k].stateMask |= 1u << s;
    }
    return true;
}

void Animation::BlendTracked()
{
    const uint32_t count = uint32_t(trackedCount);
    float weights[MaximumTrackedStates];
    uint32_t lastMask = 0;
    bool computed = false;
    TargetNotifier notifier;
    for (uint32_t k = 0; k < boundProperties.Size(); ++k) {
        const AnimationBoundProperty& entry = boundProperties[k];
        if (entry.stateMask == 0 || entry.property.kind == BoundPropertyKind::Unbound)
            continue;
        // Within one pass the weights depend on nothing but the mask, so neighbouring properties
        // animated by the same states share one computation.
        if (!computed || entry.stateMask != lastMask) {
            ComputeMaskedWeights(trackedStates, count, entry.stateMask, weights);
            lastMask = entry.stateMask;
            computed = true;
        }
        BlendProperty(entry, k, trackedStates, count, [&](uint32_t i) { return weights[i]; }, false, notifier);
    }
}

void Animation::BlendAll()
{
    const uint32_t count = states.Size();
    Scratch<float> weights(count);
    TargetNotifier notifier;
    for (uint32_t k = 0; k < boundProperties.Size(); ++k) {
        const AnimationBoundProperty& entry = boundProperties[k];
        if (entry.property.kind == BoundPropertyKind::Unbound)
            continue;
        // There are no masks to compare on this path, so the weights are computed anew for each
        // bound property.
        ComputePropertyWeights(states.Data(), count, k, weights.Data());
        BlendProperty(
            entry, k, states.Data(), count,
            [&](uint32_t i) {
                return weights[i] > WeightEpsilon && states[i]->GetCurveSlots() != nullptr ? weights[i] : 0.0f;
            },
            true, notifier);
    }
}

void Animation::ApplyAdditive()
{
    // The first eight additive states stay on the stack and the rest spill over; the accessor
    // below maps index 8 to entry 0 of additiveMore.
    AnimationState* additiveInline[8];
    DynamicArray<AnimationState*> additiveMore(LabelTempThread);
    uint32_t additiveCount = 0;
    for (AnimationState* state : states) {
        if (state->GetBlendMode() != 1 || state->GetClip() == nullptr || !state->IsEnabled() ||
            !(state->GetWeight() > WeightEpsilon) || state->GetCurveSlots() == nullptr)
            continue;
        if (additiveCount < 8)
            additiveInline[additiveCount] = state;
        else
            additiveMore.PushBack(state);
        ++additiveCount;
    }
    if (additiveCount == 0)
        return;
    const auto additive = [&](uint32_t i) { return i < 8 ? additiveInline[i] : additiveMore[i - 8]; };
    for (uint32_t k = 0; k < boundProperties.Size(); ++k) {
        const AnimationBoundProperty& entry = boundProperties[k];
        const int32_t kind = entry.property.kind;
        if (!IsTransformKind(kind))
            continue;
        auto* transform = static_cast<Transform*>(entry.property.target);
        bool contributed = false;
        if (kind == 1 || kind == 3) {
            Vector3f value = kind == 1 ? transform->GetLocalPosition() : transform->GetLocalScale();
            for (uint32_t i = 0; i < additiveCount; ++i) {
                AnimationState* state = additive(i);
                const void* slot = state->GetCurveSlots()[k];
                if (slot == nullptr)
                    continue;
                // Additive weights are clamped one by one and not normalised against each other,
                // so two states at full weight both add their whole difference.
                const float w = std::clamp(state->GetWeight(), 0.0f, FullWeight);
                AnimationCurveVector3& curve = VectorCurve(slot);
                // What is added is the movement since the first key, not the value itself. A first
                // key of 2, a present value of 5 and a weight of 0.5 add 1.5.
                value += (curve.EvaluateClamp(state->GetWrappedTime()) - curve.keys[0].value) * w;
                contributed = true;
            }
            if (contributed) {
                if (kind == 1)
                    transform->SetLocalPositionDeferred(value);
                else
                    transform->SetLocalScaleDeferred(value);
            }
            continue;
        }
        Quaternionf value = transform->GetLocalRotation();
        const Quaternionf unit(0.0f, 0.0f, 0.0f, float(WeightUnit));
        for (uint32_t i = 0; i < additiveCount; ++i) {
            AnimationState* state = additive(i);
            const void* slot = state->GetCurveSlots()[k];
            if (slot == nullptr)
                continue;
            const float w = std::clamp(state->GetWeight(), 0.0f, FullWeight);
            const Quaternionf r = RotationOf(slot, kind, state->GetWrappedTime());
            const Quaternionf r0 = FirstKeyRotation(slot, kind);
            // The rotation from the first key to the present one, expressed in the frame of the
            // first key. At the first key it is the identity and changes nothing.
            Quaternionf d = Conjugate(r0) * r;
            // Of the two signs for the same rotation this picks the one nearer the identity, so
            // that the weighting below goes the short way round.
            if (d.w < 0.0f)
                d = Scaled(d, -1.0f);
            const Quaternionf difference(d.x - unit.x, d.y - unit.y, d.z - unit.z, d.w - unit.w);
            // A normalised linear step from the unit rotation towards d: weight 0 gives the unit,
            // weight 1 gives d.
            d = NormalizedOrIdentity(Added(unit, Scaled(difference, w)));
            // Quaternion products do not commute, so with several additive states the result
            // depends on their order in the list.
            value = value * d;
            contributed = true;
        }
        if (contributed)
            transform->SetLocalRotationDeferred(NormalizedOrIdentity(value));
    }
}

void Animation::SendTransformChanges()
{
    // The fixed-step bit is added per send and not stored, so transformChangeFlags stays as it
    // was.
    const uint32_t flags = transformChangeFlags | (animateInFixedStep != 0 ? TransformChange::FixedStep : 0u);
    for (Transform* root : animatedRoots)
        Transform::SendTransformChanged(root, flags);
}
