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

namespace EngineTests.Animation
{
    // What the animation bindings show scripts: the engine assembly's internal calls, the calls
    // on a controller whose object is gone, the human tables, and lists filled in place.
    public static class AnimationBindingCases
    {
        // "Namespace.Class::Method" of every internal call of the engine assembly's animation and
        // playback classes, one per line, in no set order.
        public static string InternalCalls()
        {
            var names = new System.Text.StringBuilder();
            const System.Reflection.BindingFlags all = System.Reflection.BindingFlags.Public |
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance |
                System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.DeclaredOnly;
            foreach (System.Type type in typeof(AnimationController).Assembly.GetTypes()) {
                if (type.Namespace != "Engine.Core.Animation" && type.Namespace != "Engine.Core.Playback")
                    continue;
                foreach (System.Reflection.MethodInfo method in type.GetMethods(all)) {
                    if ((method.GetMethodImplementationFlags() & System.Reflection.MethodImplAttributes.InternalCall) != 0)
                        names.Append(type.FullName).Append("::").Append(method.Name).Append('\n');
                }
            }
            return names.ToString();
        }

        // Each instance internal call of the controller, made with default arguments: the names
        // of those that did not raise NullReferenceException, and how many were made.
        public static string CallsThatDidNotRaise(AnimationController controller)
        {
            string missed = "";
            int made = 0;
            const System.Reflection.BindingFlags instance = System.Reflection.BindingFlags.Public |
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance |
                System.Reflection.BindingFlags.DeclaredOnly;
            for (System.Type type = typeof(AnimationController); type != typeof(Behaviour); type = type.BaseType) {
                foreach (System.Reflection.MethodInfo method in type.GetMethods(instance)) {
                    if ((method.GetMethodImplementationFlags() & System.Reflection.MethodImplAttributes.InternalCall) == 0)
                        continue;
                    System.Reflection.ParameterInfo[] parameters = method.GetParameters();
                    object[] arguments = new object[parameters.Length];
                    for (int i = 0; i < parameters.Length; ++i) {
                        System.Type parameter = parameters[i].ParameterType;
                        if (parameter.IsByRef)
                            parameter = parameter.GetElementType();
                        // A type argument is checked before the receiver: a real one lets the call reach it.
                        if (parameter == typeof(System.Type))
                            arguments[i] = typeof(StateMachineBehaviour);
                        else
                            arguments[i] = parameter.IsValueType ? System.Activator.CreateInstance(parameter) : null;
                    }
                    ++made;
                    try {
                        method.Invoke(controller, arguments);
                        missed += method.Name + " ";
                    } catch (System.Reflection.TargetInvocationException raised) {
                        if (!(raised.InnerException is System.NullReferenceException))
                            missed += method.Name + ":" + raised.InnerException.GetType().Name + " ";
                    }
                }
            }
            return made + " [" + missed + "]";
        }

        public static string Tables()
        {
            return HumanTables.boneCount + " " + HumanTables.dofCount + " " + HumanTables.boneNames.Length + " " +
                   HumanTables.dofNames.Length + " " + HumanTables.DofOfBone(54, 0) + " " + HumanTables.DofOfBone(0, 3) +
                   " " + HumanTables.BoneOfDof(92) + " " + HumanTables.IsRequired(-1) + " " + HumanTables.Parent(54) + " " +
                   HumanTables.DefaultMin(-1).ToString(CultureInfo.InvariantCulture) + " " +
                   HumanTables.DefaultMax(92).ToString(CultureInfo.InvariantCulture);
        }

        static object Items(System.Collections.Generic.List<AnimationClipInformation> list)
        {
            return typeof(System.Collections.Generic.List<AnimationClipInformation>)
                .GetField("_items", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                .GetValue(list);
        }
        static int Version(System.Collections.Generic.List<AnimationClipInformation> list)
        {
            return (int)typeof(System.Collections.Generic.List<AnimationClipInformation>)
                .GetField("_version", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                .GetValue(list);
        }

        // A roomy list keeps its array; an empty one gets an array of exactly the count; both
        // versions move on.
        public static string Lists(AnimationController controller)
        {
            var roomy = new System.Collections.Generic.List<AnimationClipInformation>(8);
            object roomyItems = Items(roomy);
            int roomyVersion = Version(roomy);
            int written = controller.GetCurrentClipInformation(0, roomy);
            var tight = new System.Collections.Generic.List<AnimationClipInformation>();
            int tightVersion = Version(tight);
            controller.GetCurrentClipInformation(0, tight);
            string nullList = "none";
            try {
                controller.GetCurrentClipInformation(0, (System.Collections.Generic.List<AnimationClipInformation>)null);
            } catch (System.ArgumentNullException) {
                nullList = "ArgumentNullException";
            }
            return written + " " + roomy.Count + " " + (Items(roomy) == roomyItems) + " " + (Version(roomy) > roomyVersion) +
                   " " + tight.Count + " " + ((System.Array)Items(tight)).Length + " " + (Version(tight) > tightVersion) + " " +
                   (tight[0].weight > 0.0f) + " " + nullList;
        }

        // Without a playing asset: the neutral answers, and a parameter call that returns.
        public static string Neutral(AnimationController controller)
        {
            controller.SetFloat("Speed", 2.0f);
            return controller.layerCount + " " + controller.GetLayerIndex("Base") + " [" + controller.GetLayerName(0) + "] " +
                   controller.GetCurrentStateInformation(0).fullPathHash + " " +
                   controller.GetFloat(AnimationController.HashName("Speed")).ToString(CultureInfo.InvariantCulture) + " " +
                   controller.IsParameterControlledByCurve("Speed") + " " + controller.parameterCount;
        }

        // A null type, a script class without a script asset, then a curve of the transform.
        public static string Curves(AnimationClip clip)
        {
            string nullType = "none";
            try {
                clip.SetCurve("", null, "x", null);
            } catch (System.ArgumentNullException) {
                nullType = "ArgumentNullException";
            }
            clip.legacy = true;
            var curve = new AnimationCurve(new Keyframe(0, 1), new Keyframe(1, 2));
            clip.SetCurve("", typeof(EventRecorder), "speed", curve);
            clip.SetCurve("arm", typeof(Transform), "localPosition.x", curve);
            return nullType + " " + clip.length.ToString(CultureInfo.InvariantCulture);
        }

        static string Names(AnimationEvent[] events)
        {
            string names = "";
            foreach (AnimationEvent value in events)
                names += (names.Length > 0 ? "," : "") + value.functionName + "@" + value.time.ToString(CultureInfo.InvariantCulture);
            return names;
        }

        // Events added one at a time read back in time order; an array with a null element raises
        // naming its index and leaves the events as they were; a whole array replaces them.
        public static string Events(AnimationClip clip)
        {
            var late = new AnimationEvent();
            late.time = 0.75f;
            late.functionName = "Late";
            late.intParameter = 3;
            var early = new AnimationEvent();
            early.time = 0.25f;
            early.functionName = "Early";
            early.stringParameter = "go";
            clip.AddEvent(late);
            clip.AddEvent(early);
            string result = Names(clip.events) + " " + clip.events[0].stringParameter;
            string raised = "none";
            try {
                clip.events = new AnimationEvent[] { early, null, late };
            } catch (System.NullReferenceException e) {
                raised = e.Message;
            }
            result += " [" + raised + "] " + Names(clip.events);
            clip.events = new AnimationEvent[] { late };
            return result + " " + Names(clip.events) + " " + clip.events[0].intParameter;
        }

        static string Raised(System.Action call)
        {
            try {
                call();
            } catch (System.Exception e) {
                return e.GetType().Name + ":" + e.Message;
            }
            return "none";
        }

        // The component's default clip added as two states: found by name and by index as the
        // same script object, read and set, refused past either end, queued, and gone once removed.
        public static string States(Engine.Core.Animation.Animation animation)
        {
            AnimationClip clip = animation.clip;
            clip.legacy = true;
            clip.SetCurve("", typeof(Transform), "localPosition.x", new AnimationCurve(new Keyframe(0, 0), new Keyframe(2, 1)));
            animation.AddClip(clip, "walk");
            animation.AddClip(clip, "run");
            AnimationState walk = animation["walk"];
            int index = 0;
            while (index < animation.stateCount && animation.GetState(index).name != "walk")
                ++index;
            string result = ReferenceEquals(walk, animation["walk"]) + " " + ReferenceEquals(walk, animation.GetState(index)) +
                            " " + walk.name + " " + walk.length.ToString(CultureInfo.InvariantCulture) + " " +
                            walk.clip.name + " " + (animation["missing"] == null);
            walk.normalizedTime = 0.5f;
            walk.speed = 4;
            walk.layer = 2;
            result += " " + walk.time.ToString(CultureInfo.InvariantCulture) + " " +
                      walk.normalizedSpeed.ToString(CultureInfo.InvariantCulture) + " " + walk.layer;
            result += " " + Raised(() => animation.GetState(-1)).Split(':')[0] + " " +
                      Raised(() => animation.GetState(animation.stateCount)).Split(':')[0];
            AnimationState queued = animation.CrossFadeQueued("run", 0.5f, 0, 0);
            result += " " + (queued != null) + " " + (queued != null ? queued.name.StartsWith("run") : false);
            animation.RemoveClip("walk");
            return result + " " + Raised(() => System.GC.KeepAlive(walk.time)) + " " + Raised(() => walk.enabled = true).Split(':')[0];
        }

        // The plain count, the count that builds the states, the plain count again and a refresh
        // of a component whose clips have no states yet; then a refresh and the plain count of
        // another such component.
        public static string StateCounts(Engine.Core.Animation.Animation animation, Engine.Core.Animation.Animation other)
        {
            string counts = animation.builtStateCount + " " + animation.stateCount + " " + animation.builtStateCount + " " +
                            animation.RefreshStates();
            return counts + " " + other.RefreshStates() + " " + other.builtStateCount;
        }

        // Two clip nodes under a mixer that weighs only the second, played as the controller's graph
        // through the graph player's calls: what it made, whether it plays the mixer, its inputs.
        public static string MixerGraph(AnimationController controller, AnimationClip still, AnimationClip turn)
        {
            Engine.Core.Playback.MixerPlaybackNode mixer = Engine.Core.Playback.MixerPlaybackNode.Create();
            Engine.Core.Playback.ClipPlaybackNode first = Engine.Core.Playback.ClipPlaybackNode.Create(still);
            Engine.Core.Playback.ClipPlaybackNode second = Engine.Core.Playback.ClipPlaybackNode.Create(turn);
            Engine.Core.Playback.PlaybackHandle.Connect(first.GetHandle(), 0, mixer.GetHandle(), -1);
            Engine.Core.Playback.PlaybackHandle.Connect(second.GetHandle(), 0, mixer.GetHandle(), -1);
            mixer.GetHandle().SetInputWeight(0, 0.0f);
            mixer.GetHandle().SetInputWeight(1, 1.0f);
            int made = controller.SetPlaybackNode(mixer.GetHandle());
            return made + " " + controller.GetPlaybackNode().Equals(mixer.GetHandle()) + " " + mixer.GetHandle().inputCount;
        }

        // The rig's scale is 1 without a rig; the humanoid's, before the controller made its pose, 0.
        public static string Scales(AnimationController controller)
        {
            return controller.humanScale.ToString(CultureInfo.InvariantCulture) + " " +
                   controller.humanoidScale.ToString(CultureInfo.InvariantCulture);
        }

        // The culling types 0 to 3 as the component keeps them, and a state that is not there.
        public static string Culling(Engine.Core.Animation.Animation animation)
        {
            string kept = "";
            for (int type = 0; type < 4; ++type) {
                animation.cullingType = type;
                kept += animation.cullingType + " ";
            }
            return kept + animation.IsPlaying("missing") + " " + animation.stateCount;
        }

        // A clip the script makes, given a rotation and a position curve and then rid of its
        // rotation curves.
        public static AnimationClip ScriptClip()
        {
            var clip = new AnimationClip();
            clip.legacy = true;
            var curve = new AnimationCurve(new Keyframe(0, 0), new Keyframe(2, 1));
            clip.SetCurve("arm", typeof(Transform), "localRotation.x", curve);
            clip.SetCurve("arm", typeof(Transform), "localPosition.x", curve);
            clip.RemoveRotationCurves();
            return clip;
        }

        public static string NativeClassId(AnimationClip clip) { return clip.nativeClassId.ToString(); }

        // Whether the component made the clips of the two ids and the id 0; whether it culls with
        // culling types 0 and 2 (kept as 1); then its fixed bounds. It no longer plays on start.
        public static string CreatedClips(Engine.Core.Animation.Animation animation, int made, int given)
        {
            AABB bounds = animation.localBounds;
            animation.playAutomatically = false;
            animation.cullingType = 0;
            string culls = animation.cullsWhileUnseen + " ";
            animation.cullingType = 2;
            culls += animation.cullsWhileUnseen + " ";
            return culls + animation.HasCreatedClip(made) + " " + animation.HasCreatedClip(given) + " " +
                   animation.HasCreatedClip(0) + " " + bounds.center.x + " " + bounds.center.y + " " +
                   bounds.center.z + " " + bounds.extent.x + " " + bounds.extent.y + " " + bounds.extent.z;
        }

        // Whether the controller plays a clip of its asset, another clip, no clip.
        public static string UsedClips(AnimationController controller, AnimationClip played, AnimationClip other)
        {
            return controller.UsesClip(played) + " " + controller.UsesClip(other) + " " + controller.UsesClip(null);
        }

        // A humanoid without bones cannot be built: the rig comes back all the same.
        public static string FailedRig(Entity root)
        {
            RigAsset rig = RigBuilder.BuildHumanoid(root, new HumanBone[0], new SkeletonBone[0]);
            return (rig != null) + " " + (rig != null && rig.isValid);
        }

        public static HumanBone[] HumanBones()
        {
            var bones = new HumanBone[2];
            bones[0].boneName = "hips";
            bones[0].humanName = "Hips";
            bones[0].useDefaultValues = 1;
            bones[1].boneName = "spine";
            bones[1].humanName = "Spine";
            bones[1].limitMin = new Vector3f(-10, -20, -30);
            bones[1].axisLength = 0.25f;
            bones[1].useDefaultValues = 7;
            return bones;
        }

        public static SkeletonBone[] SkeletonBones()
        {
            var bones = new SkeletonBone[1];
            bones[0].name = "hips";
            bones[0].parentName = "root";
            bones[0].position = new Vector3f(1, 2, 3);
            bones[0].rotation = new Quaternionf(0, 0, 0, 1);
            bones[0].scale = new Vector3f(1, 1, 2);
            return bones;
        }
    }
}
