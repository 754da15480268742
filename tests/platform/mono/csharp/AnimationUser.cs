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

    // What scripts read and ask of a playing controller, written out for the test to compare.
    public static class ControllerQueryCases
    {
        public static string Describe(AnimationController controller, int stateId)
        {
            AnimationStateInformation state = controller.GetCurrentStateInformation(0);
            AnimationStateInformation next = controller.GetNextStateInformation(0);
            AnimationClipInformation[] clips = controller.GetCurrentClipInformation(0);
            return controller.layerCount + " " + controller.GetLayerName(0) + " " +
                   controller.GetLayerIndex(controller.GetLayerName(0)) + " " + controller.GetLayerIndex("none") + " " +
                   (state.fullPathHash == stateId) + " " + next.fullPathHash + " " + controller.IsInTransition(0) + " " +
                   controller.HasState(0, stateId) + " " + controller.HasState(1, stateId) + " " +
                   controller.GetCurrentClipInformationCount(0) + " " + clips.Length + " " +
                   clips[0].weight.ToString(CultureInfo.InvariantCulture) + " [" + controller.GetLayerName(7) + "]";
        }

        public static string Weighted(AnimationController controller)
        {
            controller.SetLayerWeight(0, 0.25f);
            return controller.GetLayerWeight(0).ToString(CultureInfo.InvariantCulture) + " " +
                   controller.GetLayerWeight(3).ToString(CultureInfo.InvariantCulture);
        }

        public static void Request(AnimationController controller, int stateId) { controller.CrossFade(stateId, 0.5f); }

        public static string Transition(AnimationController controller)
        {
            AnimationTransitionInformation transition = controller.GetTransitionInformation(0);
            return controller.IsInTransition(0) + " " + (transition.normalizedTime >= 0.0f) + " " +
                   controller.GetNextStateInformation(0).fullPathHash;
        }

        public static string Behaviours(AnimationController controller)
        {
            StateRecorder recorder = controller.GetBehaviour<StateRecorder>();
            StateMachineBehaviour[] all = controller.GetBehaviours<StateMachineBehaviour>();
            MoveKeeper none = controller.GetBehaviour<MoveKeeper>();
            string missing;
            try {
                controller.GetType().GetMethod("GetBehaviourInternal",
                    System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                    .Invoke(controller, new object[] { null });
                missing = "no exception";
            } catch (System.Reflection.TargetInvocationException e) {
                missing = e.InnerException.GetType().Name;
            }
            return (recorder != null ? "recorder" : "none") + " " + all.Length + " " + (none == null) + " " +
                   (all.Length > 0 && all[0] == recorder) + " " + missing;
        }

        public static string Sample(AnimationClip clip, Entity entity)
        {
            clip.SampleAnimation(entity, 0.5f);
            try {
                clip.SampleAnimation(null, 0.5f);
                return "no exception";
            } catch (System.NullReferenceException) {
                return "null entity refused";
            }
        }
    }
}
