#pragma once
// What the controller needs of the script side to run state-machine behaviours: whether a
// behaviour object has a script instance, is active and is of the class that marks behaviours
// shared between controllers, whether its instance is of a script class, and the invocation of
// its method for one message. The script bridge's host is installed when the animation module
// starts; without one no object counts as having an instance, so behaviours stay unused.
//
// Main thread only.

#include <cstdint>

#include "platform/script_runtime/script_runtime_handles.h"

class AnimationController;
class ControllerGraphNode;
class NativeObject;
struct StateInfoBlock;

// One message to one behaviour.
struct StateBehaviourMessage {
    // The message's bit (1 to 64) and the behaviour class's method slot for it.
    uint32_t type = 0;
    int32_t slot = 0;
    AnimationController* controller = nullptr;
    // The state a state message is about; null for the state-machine messages, which carry
    // the state machine's path id instead.
    const StateInfoBlock* state = nullptr;
    uint32_t pathId = 0;
    int32_t layer = 0;
    // The node whose handle the methods that take one more parameter receive.
    ControllerGraphNode* node = nullptr;
};

class StateBehaviourHost {
public:
    enum class InvokeResult : uint8_t { NoMethod, Completed, Raised };

    virtual ~StateBehaviourHost() = default;
    virtual bool HasInstance(NativeObject& behaviour) = 0;
    virtual bool IsActive(NativeObject& behaviour) = 0;
    // The instance's class is the one that marks shared behaviours (or derives from it).
    virtual bool IsShared(NativeObject& behaviour) = 0;
    // The instance's class is klass or derives from it.
    virtual bool IsOfClass(NativeObject& behaviour, ScriptClassPtr klass) = 0;
    // Runs the behaviour's method of message.slot; a raised exception has been reported.
    virtual InvokeResult Invoke(NativeObject& behaviour, const StateBehaviourMessage& message) = 0;
};

namespace StateBehaviourHosts {
// Null uninstalls.
void Install(StateBehaviourHost* host);
StateBehaviourHost* Current();
}  // namespace StateBehaviourHosts
