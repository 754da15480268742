#pragma once
// AnimationNetworkAdapter: the legacy Animation component's states as network views read and
// apply them (the core's AnimationNetworkInterface slot). Each record is a state's enabled bit,
// its weight and its time, in the component's state order; the states are built first if the
// component has not built them yet.
//
// Main thread only.

#include "core/services/animation_network_interface.h"

class AnimationNetworkAdapter : public AnimationNetworkInterface {
public:
    bool IsAnimation(const Component& component) const override;
    int32_t StateCount(const Component& animation) const override;
    void GetStates(const Component& animation, AnimationNetworkState* states, int32_t count) const override;
    void SetStates(Component& animation, const AnimationNetworkState* states, int32_t count) override;
};
