// Assets the built content made loadable by path, the built-in resources, unloading and object
// searches. Paths use '/' or '\'; folders match whatever the letter case.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class Resources
    {
        public static T Load<T>(string path) where T : EngineObject { return (T)Load(path, typeof(T)); }
        public static EngineObject[] LoadAll(string path) { return LoadAll(path, typeof(EngineObject)); }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern EngineObject Load(string path, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern EngineObject[] LoadAll(string path, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern EngineObject GetBuiltinResource(Type type, string path);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnloadAsset(EngineObject asset);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern EngineObject[] FindAllObjectsOfType(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IgnorePath(string path);
    }
}
