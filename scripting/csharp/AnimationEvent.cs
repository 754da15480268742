// The script side of an animation event: the object an event method that takes an
// AnimationEvent receives, and the object scripts build to add events to clips. The engine
// finds every field by name and writes it in place, so the names are its contract; the two
// information records are copied byte for byte from what the animation controller hands
// through (36 and 8 bytes).
using System.Runtime.InteropServices;

namespace Engine.Core.Animation
{
    // A state of a controller layer as scripts see it: its name, path and full path hashes, its
    // normalised time, length in seconds, speed and speed multiplier, its tag hash and whether
    // it loops (1) — the layout of the controller's state record.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationStateInformation
    {
        public int nameHash;
        public int pathHash;
        public int fullPathHash;
        public float normalizedTime;
        public float length;
        public float speed;
        public float speedMultiplier;
        public int tagHash;
        public int loop;
    }

    // A clip a state plays: the clip's instance id and its weight in the layer.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationClipInformation
    {
        public int clipInstanceId;
        public float weight;
    }

    // A class, so that each firing hands a method an event of its own and a clip's event list
    // can be read and written as objects.
    public sealed class AnimationEvent
    {
        public float time;
        public string functionName;
        public string stringParameter;
        public Engine.Core.EngineObject objectReferenceParameter;
        public float floatParameter;
        public int intParameter;
        public int messageOptions;
        // 1 fired by a legacy state, 2 by the animation controller with a clip, 0 otherwise.
        public int source;
        public object state;
        public AnimationStateInformation stateInformation;
        public AnimationClipInformation clipInformation;
    }
}
