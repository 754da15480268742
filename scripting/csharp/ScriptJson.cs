// Script objects to and from JSON text: one member per serialized field, in field order (base
// class fields first). Text that does not parse, or whose root is not an object, raises an
// ArgumentException with the parse message and changes nothing.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class ScriptJson
    {
        // The object's serialized fields as JSON; pretty puts one member on a line. A null object
        // gives the empty text.
        public static string ToJson(object value) { return ToJson(value, false); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ToJson(object value, bool pretty);

        // A new object of the type (its parameterless constructor run) with the text's fields
        // read into it; fields the text lacks keep the constructor's values.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern object FromJson(string json, Type type);

        public static T FromJson<T>(string json) { return (T)FromJson(json, typeof(T)); }

        // The text's fields read into the object; fields the text lacks keep their values.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FromJsonOverwrite(string json, object target);
    }
}
