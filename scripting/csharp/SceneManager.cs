// The engine's scene manager as scripts reach it: loaded scenes, the build list, loading,
// unloading, creating scenes and moving root entities between them.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Core.Scenes
{
    public static class SceneManager
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetSceneCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetSceneCountInBuildSettings();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool SetActiveScene(ref int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSceneByBuildIndex(int buildIndex, out int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSceneAt(int index, out int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AsyncOperation LoadSceneAsync(string name, int buildIndex, int mode, bool synchronous);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AsyncOperation UnloadSceneAsync(ref int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void MoveEntityToScene(Entity entity, ref int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSceneByPath(string path, out int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSceneByName(string name, out int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CreateScene(string sceneName, out int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AsyncOperation UnloadScene(string name, int buildIndex, bool immediate, out bool success);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetScenePathByBuildIndex(int buildIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetBuildIndexByScenePath(string path);

        public static bool SetActive(Scene scene) { return SetActiveScene(ref scene.handle); }
        public static Scene ByBuildIndex(int buildIndex) { int h; GetSceneByBuildIndex(buildIndex, out h); return new Scene(h); }
        public static Scene At(int index) { int h; GetSceneAt(index, out h); return new Scene(h); }
        public static Scene ByPath(string path) { int h; GetSceneByPath(path, out h); return new Scene(h); }
        public static Scene ByName(string name) { int h; GetSceneByName(name, out h); return new Scene(h); }
        public static Scene Create(string sceneName) { int h; CreateScene(sceneName, out h); return new Scene(h); }

        // Null when the load did not start (the reason is in the log).
        public static AsyncOperation Load(string name, int mode) { return LoadSceneAsync(name, -1, mode, false); }
        public static AsyncOperation Load(int buildIndex, int mode) { return LoadSceneAsync(null, buildIndex, mode, false); }
        public static AsyncOperation Unload(Scene scene) { return UnloadSceneAsync(ref scene.handle); }

        // By name or "Folder/Name" path (build index -1), else by build index; immediately or not.
        public static AsyncOperation Unload(string name, int buildIndex, bool immediate, out bool success)
        {
            return UnloadScene(name, buildIndex, immediate, out success);
        }

        public static void MoveEntity(Entity entity, Scene scene) { MoveEntityToScene(entity, ref scene.handle); }
    }
}
