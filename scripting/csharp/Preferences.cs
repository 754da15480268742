// Values kept by text key between runs of the program, in the user's preference store.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class Preferences
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SetInt(string key, int value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SetFloat(string key, float value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SetString(string key, string value);

        // The stored value, or the default when the key is absent (or holds no whole number).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetInt(string key, int defaultValue);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetFloat(string key, float defaultValue);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetString(string key, string defaultValue);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasKey(string key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DeleteKey(string key);

        // Removes every key; the engine's listeners are told just before and just after.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DeleteAll();
    }
}
