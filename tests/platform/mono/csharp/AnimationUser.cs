// Behaviours that animation events and state-machine messages call: each notes its calls and
// arguments in calls, which the tests read back through the field.
using System.Globalization;
using Engine.Core;
using Engine.Core.Animation;

namespace EngineTests.Animation
{
    public class EventRecorder : ScriptBehaviour
    {
        public string calls = "";

        void OnBegin() { calls += "begin;"; }
        void OnSpeed(float speed) { calls += "speed " + speed.ToString(CultureInfo.InvariantCulture) + ";"; }
        void OnSay(string text) { calls += "say " + text + ";"; }
        void OnEvent(AnimationEvent value)
        {
            calls += "event " + value.functionName + " " + value.intParameter + " " + value.source + " " +
                     value.time.ToString(CultureInfo.InvariantCulture) + ";";
        }
    }
}

namespace EngineTests.Animation
{
    // State-machine behaviours that note each message they receive in calls.
    public class StateRecorder : StateMachineBehaviour
    {
        public string calls = "";

        public override void OnStateEnter(AnimationController controller, AnimationStateInformation state, int layer)
        {
            calls += "enter " + state.fullPathHash + " " + layer + (controller != null ? " controller" : " none") + ";";
        }
        // With the node: the controller's handle comes last.
        public void OnStateUpdate(AnimationController controller, AnimationStateInformation state, int layer,
                                  Engine.Core.Playback.ControllerPlaybackNode node)
        {
            calls += "update " + (node.GetHandle().Equals(Engine.Core.Playback.PlaybackHandle.Null) ? "null" : "node") + ";";
        }
    }

    public class StateThrower : StateMachineBehaviour
    {
        public override void OnStateEnter(AnimationController controller, AnimationStateInformation state, int layer)
        {
            throw new System.InvalidOperationException("thrown on enter");
        }
    }

    public class SharedStateRecorder : SharedStateMachineBehaviour
    {
        public string calls = "";

        public override void OnStateEnter(AnimationController controller, AnimationStateInformation state, int layer)
        {
            calls += "enter;";
        }
    }

    // Receives the enter message only: the move stays the controller's.
    public class EnterOnly : StateMachineBehaviour
    {
        public string calls = "";

        public override void OnStateEnter(AnimationController controller, AnimationStateInformation state, int layer)
        {
            calls += "enter;";
        }
    }

    // Takes the move, leaving the root where it stands.
    public class MoveKeeper : StateMachineBehaviour
    {
        public string calls = "";

        public override void OnStateMove(AnimationController controller, AnimationStateInformation state, int layer)
        {
            if (calls == "")
                calls = "move;";
        }
    }

    // One method per slot, of signatures the checkers take or refuse.
    public class SignatureCases : StateMachineBehaviour
    {
        public void OnStateUpdate(AnimationController controller, int wrong, int layer) { }
        public void OnStateMove() { }
        public void OnStateIK(AnimationController controller, AnimationStateInformation state, int layer, int wrongNode) { }
        public void OnStateMachineExit(AnimationController controller, float wrong) { }
    }
}
