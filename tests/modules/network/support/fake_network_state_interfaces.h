/*
 * Answers network state queries from maps keyed by component address. A test claims a component by
 * inserting an entry, and code that goes through the interface slots then reads and writes that
 * same table, which the test can inspect along with a counter of writes. Destruction empties the
 * slot whoever filled it, so two fakes of one kind should not overlap in lifetime.
 */
#pragma once
// Test helper: stand-ins for the physics and animation modules' network state interfaces.
// Each claims the components it was given and keeps their states in a table, installs itself
// in its slot on construction and empties the slot on destruction.

#include <map>
#include <vector>

#include "core/services/animation_network_interface.h"
#include "core/services/module_interface_slots.h"
#include "core/services/physics_network_interface.h"

class FakePhysicsNetwork : public PhysicsNetworkInterface {
public:
    FakePhysicsNetwork() { SetPhysicsNetworkInterface(this); }
    ~FakePhysicsNetwork() override { SetPhysicsNetworkInterface(nullptr); }
    // A copy would not install itself, yet its destructor would still empty the slot.
    FakePhysicsNetwork(const FakePhysicsNetwork&) = delete;
    FakePhysicsNetwork& operator=(const FakePhysicsNetwork&) = delete;

    bool IsRigidBody(const Component& component) const override { return bodies.count(&component) != 0; }
    bool GetState(const Component& body, RigidBodyNetworkState& state) const override
    {
        const auto found = bodies.find(&body);
        if (found == bodies.end())
            return false;
        state = found->second;
        return true;
    }
    void SetState(Component& body, const RigidBodyNetworkState& state) override
    {
        // operator[] also inserts, so applying a state to an unclaimed component makes IsRigidBody
        // true for it from then on.
        bodies[&body] = state;
        ++applied;
    }

    std::map<const Component*, RigidBodyNetworkState> bodies;
    int applied = 0;
};

class FakeAnimationNetwork : public AnimationNetworkInterface {
public:
    FakeAnimationNetwork() { SetAnimationNetworkInterface(this); }
    ~FakeAnimationNetwork() override { SetAnimationNetworkInterface(nullptr); }
    FakeAnimationNetwork(const FakeAnimationNetwork&) = delete;
    FakeAnimationNetwork& operator=(const FakeAnimationNetwork&) = delete;

    bool IsAnimation(const Component& component) const override { return animations.count(&component) != 0; }
    int32_t StateCount(const Component& animation) const override
    {
        const auto found = animations.find(&animation);
        return found != animations.end() ? static_cast<int32_t>(found->second.size()) : 0;
    }
    void GetStates(const Component& animation, AnimationNetworkState* states, int32_t count) const override
    {
        // at() throws std::out_of_range for an unclaimed component, where StateCount returns 0.
        // The copy stops at the shorter length: with count 4 and two stored states, states[2] and
        // states[3] stay as the caller left them.
        const std::vector<AnimationNetworkState>& own = animations.at(&animation);
        for (int32_t i = 0; i < count && i < static_cast<int32_t>(own.size()); ++i)
            states[i] = own[static_cast<size_t>(i)];
    }
    void SetStates(Component& animation, const AnimationNetworkState* states, int32_t count) override
    {
        std::vector<AnimationNetworkState>& own = animations[&animation];
        // Replaces the whole list: two states applied over five leave two, and StateCount then
        // returns 2.
        own.assign(states, states + count);
        ++applied;
    }

    std::map<const Component*, std::vector<AnimationNetworkState>> animations;
    int applied = 0;
};
