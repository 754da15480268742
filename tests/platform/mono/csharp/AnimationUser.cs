// A behaviour whose methods animation events call: each notes its call and argument in calls,
// which the test reads back through the field.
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
