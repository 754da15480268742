// The script-facing JSON calls on Mono: one class per case and one method per case that drives
// the calls the way a script does and describes the outcome as text.
using System;
using System.Runtime.CompilerServices;
using Engine.Core;

namespace EngineTests.CoreTypes
{
    // Wrappers of the native test object, and a wrapper class unrelated to it.
    public class Marker : EngineObject { }
    public class OtherMarker : EngineObject { }

    [Serializable] public class Empty { }
    [Serializable] public class Flag { public bool on; }
    [Serializable] public class Letter { public char letter = 'A'; }
    [Serializable] public class Arrays
    {
        public bool[] flags = { true, false };
        public byte[] bytes = { 1, 2, 255 };
    }
    [Serializable] public class Text { public string text; }
    [Serializable] public class Inner { public int value = 7; }
    [Serializable] public class Outer { public Inner inner; }
    [Serializable] public class Defaults
    {
        public int kept = 5;
        public int other = 1;
    }
    [Serializable] public class MarkerField { public Marker target; }
    [Serializable] public class OtherMarkerField { public OtherMarker target; }
    public enum Wide : long { Small = 1, Large = 1L << 40 }
    [Serializable] public class WideField
    {
        public Wide wide = Wide.Large;
        public int after = 3;
    }
    [Serializable] public class CurveField { public AnimationCurve curve; }

    public static class JsonCases
    {
        // The exception's class and message, or what the call gave back.
        private static string Outcome(Func<string> call)
        {
            try {
                return call();
            } catch (Exception e) {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string NullObject() { return "[" + ScriptJson.ToJson(null) + "]"; }

        public static string ClassWithoutFields() { return ScriptJson.ToJson(new Empty()); }

        public static string BoolWritten()
        {
            Flag on = new Flag();
            on.on = true;
            return ScriptJson.ToJson(on) + " " + ScriptJson.ToJson(new Flag());
        }

        // A number reads as a boolean; a string is no boolean and reads as false.
        public static string BoolRead()
        {
            return ScriptJson.FromJson<Flag>("{\"on\":1}").on + " " + ScriptJson.FromJson<Flag>("{\"on\":\"true\"}").on;
        }

        public static string CharWritten() { return ScriptJson.ToJson(new Letter()); }

        public static string ArraysWritten() { return ScriptJson.ToJson(new Arrays()); }

        public static string NullStringWritten() { return ScriptJson.ToJson(new Text()); }

        public static string JsonNullIntoString()
        {
            Text text = ScriptJson.FromJson<Text>("{\"text\":null}");
            return text.text == null ? "null" : "[" + text.text + "]";
        }

        public static string NullNestedClass()
        {
            Outer outer = new Outer();
            string json = ScriptJson.ToJson(outer);
            return json + (outer.inner != null ? " held " + outer.inner.value : " still null");
        }

        public static string OverwriteKeepsMissingMember()
        {
            Defaults target = new Defaults();
            target.kept = 9;
            ScriptJson.FromJsonOverwrite("{\"other\":2}", target);
            return target.kept + " " + target.other;
        }

        public static string CreateKeepsConstructorValue()
        {
            Defaults made = (Defaults)ScriptJson.FromJson("{\"other\":2}", typeof(Defaults));
            return made.kept + " " + made.other;
        }

        public static string PrettyText()
        {
            return ScriptJson.ToJson(new Defaults(), true);
        }

        // The text of a field holding the marker read into a field of the marker's class and into
        // one of an unrelated class.
        public static string ReferenceOfAnotherClass(Marker marker)
        {
            MarkerField holder = new MarkerField();
            holder.target = marker;
            string json = ScriptJson.ToJson(holder);
            MarkerField same = ScriptJson.FromJson<MarkerField>(json);
            OtherMarkerField other = ScriptJson.FromJson<OtherMarkerField>(json);
            return (same.target == marker ? "same" : "lost") + " " + (other.target == null ? "null" : "kept");
        }

        public static string SingleNumber()
        {
            return Outcome(() => ScriptJson.FromJson("5", typeof(Defaults)).ToString());
        }

        // The failed overwrite changes nothing.
        public static string MemberWithoutValue()
        {
            Defaults target = new Defaults();
            string outcome = Outcome(() => { ScriptJson.FromJsonOverwrite("{\"kept\":}", target); return "read"; });
            return outcome + " " + target.kept;
        }

        public static string WideEnumLeftOut() { return ScriptJson.ToJson(new WideField()); }

        public static string MissingArguments()
        {
            return Outcome(() => ScriptJson.FromJson(null, typeof(Defaults)) == null ? "null" : "object") + "|" +
                   Outcome(() => ScriptJson.FromJson("", typeof(Defaults)) == null ? "null" : "object") + "|" +
                   Outcome(() => ScriptJson.FromJson("{}", null).ToString()) + "|" +
                   Outcome(() => { ScriptJson.FromJsonOverwrite("{}", null); return "read"; }) + "|" +
                   Outcome(() => ScriptJson.FromJson("{}", typeof(EngineObjectHolderBase)).ToString());
        }

        // The curve of a field read from an object with only the curve's keys.
        public static AnimationCurve CurveWithOnlyKeys()
        {
            CurveField field = ScriptJson.FromJson<CurveField>(
                "{\"curve\":{\"keys\":[{\"time\":1,\"value\":2,\"inSlope\":0,\"outSlope\":0}]}}");
            return field.curve;
        }
    }

    public abstract class EngineObjectHolderBase { }
}
