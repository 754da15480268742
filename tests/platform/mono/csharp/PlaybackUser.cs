// A script-implemented playback node and the script side of the playback case: the node
// records what the graph tells it, and the cases build, drive and destroy it through handles.
using System;
using System.Collections.Generic;
using Engine.Core.Playback;

namespace EngineTests.Playback
{
    public class RecordingPlayable : ScriptPlayable
    {
        public static List<string> frames = new List<string>();
        public static List<float> times = new List<float>();

        public override void ProcessFrame(ref FrameInfo info, object userObject)
        {
            frames.Add(info.frameId + "@" + info.time.ToString(System.Globalization.CultureInfo.InvariantCulture));
        }

        public override void OnSetTime(float seconds) { times.Add(seconds); }
    }

    public static class PlaybackCases
    {
        static RecordingPlayable node;
        static PlaybackHandle generic;

        // The scripted node with a generic node as its input; answers the node.
        public static object Build()
        {
            node = (RecordingPlayable)PlaybackHandle.Create(typeof(RecordingPlayable));
            generic = PlaybackHandle.CreateGeneric();
            PlaybackHandle.Connect(generic, 0, node.handle, -1);
            return node;
        }

        public static string Frames() { return string.Join(" ", RecordingPlayable.frames); }

        // The time set on the node, as the generic input then reads it, and the node's own call.
        public static string SetTime()
        {
            PlaybackHandle handle = node.handle;
            handle.time = 2.0;
            return generic.time.ToString(System.Globalization.CultureInfo.InvariantCulture) + " " +
                   string.Join(",", RecordingPlayable.times);
        }

        public static string DestroyAndTouch()
        {
            PlaybackHandle handle = node.handle;
            handle.Destroy();
            string result = "valid=" + handle.IsValid();
            try {
                int count = handle.inputCount;
                result += " count=" + count;
            } catch (InvalidOperationException) {
                result += " raised";
            }
            return result;
        }
    }
}
