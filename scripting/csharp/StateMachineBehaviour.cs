// State-machine behaviours: script data objects that a controller asset attaches to states and
// state machines. Every controller that plays the asset gets its own copy of each, except those
// of a class derived from SharedStateMachineBehaviour, which all controllers share. The
// controller calls the methods a subclass overrides as its states are entered, updated and left,
// as it moves its root and runs inverse kinematics, and as its state machines are entered and
// left. A method may take the controller's node as one more last parameter.
using System.Runtime.InteropServices;

namespace Engine.Core.Animation
{
    public class StateMachineBehaviour : Engine.Core.ScriptableAsset
    {
        public virtual void OnStateEnter(AnimationController controller, AnimationStateInformation state, int layer) { }
        public virtual void OnStateExit(AnimationController controller, AnimationStateInformation state, int layer) { }
        public virtual void OnStateUpdate(AnimationController controller, AnimationStateInformation state, int layer) { }
        public virtual void OnStateMove(AnimationController controller, AnimationStateInformation state, int layer) { }
        public virtual void OnStateIK(AnimationController controller, AnimationStateInformation state, int layer) { }
        public virtual void OnStateMachineEnter(AnimationController controller, int stateMachinePathHash) { }
        public virtual void OnStateMachineExit(AnimationController controller, int stateMachinePathHash) { }
    }
}

namespace Engine.Core.Playback
{
    // The node through which a controller plays its asset, as a behaviour method receives it
    // (and as scripts make one: AnimationPlaybackNodes.cs).
    [StructLayout(LayoutKind.Sequential)]
    public partial struct ControllerPlaybackNode
    {
        internal PlaybackHandle handle;

        public PlaybackHandle GetHandle() { return handle; }
    }
}

namespace Engine.Core
{
    // The behaviours of a class derived from it are one object for every controller.
    public class SharedStateMachineBehaviour : Engine.Core.Animation.StateMachineBehaviour { }
}
