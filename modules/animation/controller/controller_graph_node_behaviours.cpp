// The state-machine behaviours of the controller graph node: its instances of the asset's
// behaviours, their lookup by script class, and the state messages of a frame.

#include <utility>

#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/controller/state_behaviour_host.h"
#include "modules/animation/runtime/controller_assembly.h"
#include "modules/animation/runtime/controller_run_state.h"
#include "modules/animation/runtime/state_machine_records.h"
#include "objects/object_destruction.h"
#include "objects/object_ref.h"
#include "serialize/object_cloning.h"

namespace {

// The message bit of a state whose transition completed in this evaluation.
constexpr uint32_t LeftThisEvaluation = 2;

// A copy this node made: it has a script instance that is not shared.
bool IsOwnCopy(StateBehaviourHost* host, NativeObject& object)
{
    // Without a host the answer is false, so SetupBehaviours then keeps the listed ids uncopied
    // and DestroyBehaviours destroys nothing.
    return host != nullptr && host->HasInstance(object) && !host->IsShared(object);
}

}  // namespace

bool ControllerGraphNode::SetupBehaviours(AnimationController& owner)
{
    const DynamicArray<ObjectRef>* list = IsValid() ? controller->GetBehaviourObjects() : nullptr;
    // The test for an empty instance list makes the setup happen once: a later call skips the
    // block and answers true from the ids already held.
    if (list != nullptr && !list->Empty() && behaviourInstances.Empty()) {
        StateBehaviourHost* host = StateBehaviourHosts::Current();
        behaviourInstances.Reserve(list->Size());
        behaviours.Attach(&owner, this);
        for (const ObjectRef& reference : *list) {
            NativeObject* object = reference.Dereference();
            int32_t id = reference.instanceId;
            if (object != nullptr && IsOwnCopy(host, *object)) {
                NativeObject* copy = InstantiateObject(object);
                // The entry is pushed even when the copy failed or is of another type, so index i
                // here stays index i of the asset's list: three behaviours whose second copy fails
                // give a, 0, c.
                id = copy != nullptr && copy->IsDerivedFrom(*object->GetTypeRecord()) ? copy->GetInstanceId() : 0;
                if (copy != nullptr)
                    copy->SetHideFlags(NativeObject::EngineMadeHideFlags);
            }
            behaviourInstances.PushBack(id);
        }
        SetDispatcher(&behaviours);
    }
    return !behaviourInstances.Empty() || AnimGraphNode::SetupBehaviours(owner);
}

void ControllerGraphNode::DestroyBehaviours()
{
    StateBehaviourHost* host = StateBehaviourHosts::Current();
    // The list goes first: a behaviour destroyed here may end the node's use by scripts.
    DynamicArray<int32_t> instances(std::move(behaviourInstances));
    // Only the node's own dispatcher is taken out; one that was set through SetDispatcher from
    // elsewhere stays in place.
    if (dispatcher == &behaviours)
        SetDispatcher(nullptr);
    // Each id is resolved only when its turn comes, so an instance that went away with an earlier
    // one resolves to null and is passed over.
    for (int32_t id : instances) {
        NativeObject* object = ObjectRef::Dereference(id);
        if (object != nullptr && IsOwnCopy(host, *object))
            DestroyObjectChecked(object, true);
    }
}

void ControllerGraphNode::ReleaseBehavioursOf(const AnimationController& owner)
{
    // The owner recorded by SetupBehaviours decides: a controller the instances were not made for
    // changes nothing here.
    if (behaviours.GetOwner() != &owner)
        return;
    DestroyBehaviours();
    behaviours.Attach(nullptr, this);
}

NativeObject* ControllerGraphNode::FindBehaviour(ScriptClassPtr klass) const
{
    StateBehaviourHost* host = StateBehaviourHosts::Current();
    // An id of 0 or of a destroyed object is skipped, and without a host the search ends at once
    // with null.
    for (uint32_t i = 0; host != nullptr && i < behaviourInstances.Size(); ++i) {
        NativeObject* object = ObjectRef::Dereference(behaviourInstances[i]);
        if (object != nullptr && host->HasInstance(*object) && host->IsOfClass(*object, klass))
            return object;
    }
    return nullptr;
}

void ControllerGraphNode::GetBehaviours(ScriptClassPtr klass, DynamicArray<int32_t>& ids) const
{
    StateBehaviourHost* host = StateBehaviourHosts::Current();
    for (uint32_t i = 0; host != nullptr && i < behaviourInstances.Size(); ++i) {
        NativeObject* object = ObjectRef::Dereference(behaviourInstances[i]);
        if (object != nullptr && host->HasInstance(*object) && host->IsOfClass(*object, klass))
            ids.PushBack(behaviourInstances[i]);
    }
}

bool ControllerGraphNode::DispatchStateMessages(uint32_t mask, const AnimationController& owner)
{
    // The owner's test compares the pointer first: a controller destroyed by a script has
    // released this node's behaviours and is not read again.
    const auto ownerBound = [&] { return IsValid() && behaviours.GetOwner() == &owner && owner.IsBound(); };
    if (!IsValid() || GetFirstEvaluation() == StateMachine::FirstEvaluation::NotYet)
        return false;
    bool completed = false;
    for (uint32_t machine = 0; machine < workspace->stateMachineCount && ownerBound(); ++machine) {
        for (uint32_t layer = 0; layer < definition->layers.Size() && ownerBound(); ++layer) {
            // Layers that share a machine each get its messages under their own index. With layers
            // 0, 1, 2 on machines 0, 1, 0 the order is layer 0, 2, 1.
            if (definition->layers[layer]->stateMachineIndex != machine)
                continue;
            const StateMachineOutput& output = *workspace->stateMachineOutputs[machine];
            const StateMachineMemory& run = *memory->stateMachineRunStates[machine];
            // Codes and state indices are copied before any message goes out, because a
            // behaviour's method may change the records before the second message is sent.
            const uint32_t currentCode = output.currentStateCode;
            const uint32_t nextCode = output.nextStateCode;
            int32_t first = run.currentState;
            int32_t second = run.nextState;
            // The run state has already moved on when a transition completes, while the codes
            // still speak of the pair before it. After a transition from state 3 to 5,
            // previousState is 3 and currentState 5, so currentCode goes to 3 and nextCode to 5.
            // The bit is tested on the whole code, not on the masked one, so the choice is the
            // same for every mask.
            if ((currentCode & LeftThisEvaluation) != 0) {
                first = run.previousState;
                second = run.currentState;
            }
            StateInfoBlock state;
            // Only bits in both mask and code are sent: mask 6 with code 3 sends 2. The call
            // stands before "|| completed" so that an earlier success can't short-circuit it away.
            if ((mask & currentCode) != 0 && GetStateInfo(int32_t(layer), first, state))
                completed = behaviours.NotifyState(state, int32_t(layer), mask & currentCode) || completed;
            // The first message may have run a script that released or unbound the controller, so
            // the owner is tested again before GetStateInfo reads the records.
            if (ownerBound() && (mask & nextCode) != 0 && GetStateInfo(int32_t(layer), second, state))
                completed = behaviours.NotifyState(state, int32_t(layer), mask & nextCode) || completed;
        }
    }
    return completed;
}
