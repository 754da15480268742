/*
 * Delivers state-machine messages to script behaviours and answers questions about them. Every
 * entry first casts the object to a Behaviour, so an object of another kind gives false or
 * NoMethod. Invoke finds the method by slot in the behaviour's class info, pushes arguments to
 * suit the message and the method's parameter count, and reports whether the call completed or
 * raised. The host keeps no state of its own, so a single instance serves all callers.
 */
#include "modules/animation/bindings/state_behaviour_script_host.h"

#include "modules/animation/bindings/animation_script_class_cache.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/clip_node.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/playback/handle.h"
#include "scripting/behaviour.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_class_info.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"

namespace {

// The parameter counts of a message method that also takes the node's handle.
constexpr uint32_t StateMethodWithNode = 4;
// Controller, path id and node make three; a state message has the layer as well, hence four.
constexpr uint32_t StateMachineMethodWithNode = 3;

// The base class's message methods are empty: a class that only inherits one does not receive
// that message. Counting it would, for the move, take the root's move from the controller.
bool DeclaredByTheBaseClass(const ScriptMethodHandle& method)
{
    const ScriptClassPtr base = AnimationScriptClassCache::Get().behaviourBaseClass;
    return base != nullptr && ScriptMethod::Class(method.method) == base;
}

class ScriptHost final : public StateBehaviourHost {
public:
    bool HasInstance(NativeObject& object) override
    {
        const Behaviour* behaviour = Behaviour::Cast(&object);
        return behaviour != nullptr && behaviour->Instance() != nullptr;
    }
    bool IsActive(NativeObject& object) override
    {
        const Behaviour* behaviour = Behaviour::Cast(&object);
        return behaviour != nullptr && behaviour->IsEnabled();
    }
    // Without the core script classes nothing counts as shared. Otherwise this is the IsOfClass
    // test, so classes derived from the shared one count too.
    bool IsShared(NativeObject& object) override
    {
        const CoreScriptClasses* core = CoreScriptClasses::Current();
        return core != nullptr && IsOfClass(object, core->SharedStateMachineBehaviour());
    }
    // The class is read from the script instance, so a behaviour whose instance is missing belongs
    // to no class.
    bool IsOfClass(NativeObject& object, ScriptClassPtr klass) override
    {
        const Behaviour* behaviour = Behaviour::Cast(&object);
        const ScriptObjectPtr instance = behaviour != nullptr ? behaviour->Instance() : nullptr;
        return instance != nullptr && klass != nullptr && ScriptClass::IsSubclassOf(ScriptObject::Class(instance), klass);
    }
    InvokeResult Invoke(NativeObject& object, const StateBehaviourMessage& message) override
    {
        Behaviour* behaviour = Behaviour::Cast(&object);
        const ScriptClassInfo* info = behaviour != nullptr ? behaviour->ClassInfo() : nullptr;
        const ScriptObjectPtr instance = behaviour != nullptr ? behaviour->Instance() : nullptr;
        // The sign is tested before the cast; otherwise a slot of -1 would turn into a huge
        // unsigned number.
        if (info == nullptr || instance == nullptr || message.slot < 0 || uint32_t(message.slot) >= info->methods.Size())
            return InvokeResult::NoMethod;
        const ScriptMethodHandle method = info->methods[uint32_t(message.slot)];
        if (method.IsEmpty() || DeclaredByTheBaseClass(method))
            return InvokeResult::NoMethod;
        ScriptInvocation invocation;
        invocation.InitWithTarget(instance, method);
        invocation.context = behaviour->GetInstanceId();
        invocation.PushObject(message.controller != nullptr ? ScriptObject::GetOrCreateWrapper(message.controller)
                                                            : nullptr);
        // The runtime reads value parameters through their addresses; the state stays the
        // caller's for the call.
        StateInfoBlock state = message.state != nullptr ? *message.state : StateInfoBlock{};
        // The handle is a local because its address may be pushed below, so it must live until
        // Invoke returns.
        Handle node = message.node != nullptr ? Handle::Create(message.node) : Handle::Null();
        uint32_t withNode = StateMachineMethodWithNode;
        // The presence of a state selects the message's form. The push order must follow the
        // method's parameter order: controller, state, layer, or controller, path id.
        if (message.state != nullptr) {
            invocation.PushRawPointer(&state);
            invocation.PushInt(message.layer);
            withNode = StateMethodWithNode;
        } else {
            invocation.PushInt(int32_t(message.pathId));
        }
        // A state method with four parameters gets the node after the three already pushed; one
        // with three gets nothing more, since an extra argument would not match its signature.
        if (ScriptMethod::ParameterCount(method.method) == withNode)
            invocation.PushRawPointer(&node);
        // Catching the exception here turns it into a result, leaving the caller to decide how to
        // go on.
        ScriptObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
        return exception != nullptr ? InvokeResult::Raised : InvokeResult::Completed;
    }
};

ScriptHost host;

}  // namespace

namespace StateBehaviourScriptHost {

StateBehaviourHost& Get() { return host; }

}  // namespace StateBehaviourScriptHost
