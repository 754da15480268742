#include "modules/animation/legacy/animation_network_adapter.h"

#include <algorithm>
#include <cmath>

#include "modules/animation/legacy/animation_component.h"
#include "modules/animation/legacy/animation_state.h"

namespace {

// Building the states on demand is the component's lazy set-up, not a change a reader sees,
// so the read-only operations may trigger it.
Animation& Built(const Component& component)
{
    Animation& animation = const_cast<Animation&>(static_cast<const Animation&>(component));
    animation.BuildStatesIfNeeded();
    return animation;
}

uint32_t Clamped(int32_t count) { return count > 0 ? static_cast<uint32_t>(count) : 0u; }

}  // namespace

bool AnimationNetworkAdapter::IsAnimation(const Component& component) const
{
    return Animation::typeRecord.HasClassIndex() && component.IsDerivedFrom(Animation::typeRecord);
}

int32_t AnimationNetworkAdapter::StateCount(const Component& animation) const
{
    if (!IsAnimation(animation))
        return 0;
    return static_cast<int32_t>(std::min<uint32_t>(Built(animation).GetStateCount(), INT32_MAX));
}

void AnimationNetworkAdapter::GetStates(const Component& animation, AnimationNetworkState* states,
                                        int32_t count) const
{
    if (!IsAnimation(animation) || states == nullptr)
        return;
    Animation& component = Built(animation);
    const uint32_t n = std::min(Clamped(count), component.GetStateCount());
    for (uint32_t i = 0; i < n; ++i) {
        const AnimationState& state = *component.GetStateAt(i);
        states[i].enabled = state.IsEnabled() ? 1 : 0;
        states[i].first = state.GetWeight();
        states[i].second = float(state.GetTime());
    }
}

void AnimationNetworkAdapter::SetStates(Component& animation, const AnimationNetworkState* states, int32_t count)
{
    if (!IsAnimation(animation) || states == nullptr)
        return;
    Animation& component = Built(animation);
    const uint32_t n = std::min(Clamped(count), component.GetStateCount());
    for (uint32_t i = 0; i < n; ++i) {
        // The records come from a peer: a weight or time that is not finite would poison the
        // state's blending and wrapping, so such a record leaves its state as it is.
        if (!std::isfinite(states[i].first) || !std::isfinite(states[i].second))
            continue;
        AnimationState& state = *component.GetStateAt(i);
        state.SetEnabled(states[i].enabled != 0);
        state.SetWeight(states[i].first);
        state.SetTime(states[i].second);
    }
}
