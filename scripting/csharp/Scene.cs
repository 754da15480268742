// A scene, as scripts hold it: the engine's handle of the scene (0 is no scene). Every query
// goes to the engine's scene manager; a scene that was unloaded answers as no scene.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace Engine.Core.Scenes
{
    public struct Scene
    {
        internal int handle;

        public Scene(int handle) { this.handle = handle; }

        public int Handle { get { return handle; } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsValid(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsLoaded(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetLoadingState(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetBuildIndex(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetRootCount(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRootEntities(int handle, object list);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetPath(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetName(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetName(int handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetActiveScene(out int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool UnloadSceneNow(ref int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void MergeScenes(ref int source, ref int destination);

        public bool isValid { get { return IsValid(handle); } }
        public bool isLoaded { get { return IsLoaded(handle); } }
        // 0 not loaded, 1 loading, 2 loaded, 3 unloading.
        public int loadingState { get { return GetLoadingState(handle); } }
        // -1 when the scene is not in the build list.
        public int buildIndex { get { return GetBuildIndex(handle); } }
        public int rootCount { get { return GetRootCount(handle); } }
        public string path { get { return GetPath(handle); } }
        // A saved scene (one with a path) cannot be renamed.
        public string name { get { return GetName(handle); } set { SetName(handle, value); } }

        // The root entities in the scene's order.
        public Entity[] GetRootEntities()
        {
            List<Entity> roots = new List<Entity>(rootCount);
            GetRootEntities(handle, roots);
            return roots.ToArray();
        }

        public void GetRootEntities(List<Entity> roots)
        {
            GetRootEntities(handle, roots);
        }

        public static Scene Active { get { int h; GetActiveScene(out h); return new Scene(h); } }

        public bool UnloadNow() { int h = handle; return UnloadSceneNow(ref h); }

        // Moves the source's roots into the destination and unloads the source.
        public static void Merge(Scene source, Scene destination)
        {
            MergeScenes(ref source.handle, ref destination.handle);
        }

        public override bool Equals(object other) { return other is Scene && ((Scene)other).handle == handle; }
        public override int GetHashCode() { return handle; }
    }
}
