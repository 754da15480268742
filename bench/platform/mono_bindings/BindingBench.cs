// The script loops of the binding benchmarks: an entity's active-in-hierarchy state read through
// the engine's native call and through a bare one registered by the benchmark, and component
// queries for the transform, and an archive's assets loaded by name. The active-state loops answer
// -1 when a generation-0 collection ran during them.
using System;
using System.Runtime.CompilerServices;
using Engine.Core;

namespace EngineBench.Bindings
{
    public static class Loops
    {
        static Entity target;
        static Transform deep;

        public static void SetTarget(Entity entity) { target = entity; }
        public static void SetDeepTransform(Transform transform) { deep = transform; }

        static AssetArchive archive;
        static string[] assetNames;

        // The archive of the load loop and its asset names asset0000 onwards, made once.
        public static void SetArchive(AssetArchive loaded, int count)
        {
            archive = loaded;
            assetNames = new string[count];
            for (int i = 0; i < count; ++i)
                assetNames[i] = "asset" + i.ToString("D4");
        }

        // Every asset of the archive loaded by name as an entity; answers how many were found.
        public static int LoadArchiveAssets(int count)
        {
            Type type = typeof(Entity);
            int found = 0;
            for (int i = 0; i < count; ++i)
                if (!ReferenceEquals(archive.LoadAsset(assetNames[i], type), null))
                    ++found;
            return found;
        }

        // Registered by the benchmark without the boundary: it reads the same native flag.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool IsActiveBare(Entity entity);

        public static int ReadActive(int count)
        {
            Entity entity = target;
            int before = GC.CollectionCount(0);
            int active = 0;
            for (int i = 0; i < count; ++i)
                if (entity.activeInHierarchy)
                    ++active;
            return GC.CollectionCount(0) == before ? active : -1;
        }

        public static int ReadActiveBare(int count)
        {
            Entity entity = target;
            int before = GC.CollectionCount(0);
            int active = 0;
            for (int i = 0; i < count; ++i)
                if (IsActiveBare(entity))
                    ++active;
            return GC.CollectionCount(0) == before ? active : -1;
        }

        public static int QueryTransform(int count)
        {
            Entity entity = target;
            Type type = typeof(Transform);
            int found = 0;
            for (int i = 0; i < count; ++i)
                if (!ReferenceEquals(entity.GetComponent(type), null))
                    ++found;
            return found;
        }

        // count plain log lines through the engine's script log call; answers count.
        public static int LogLines(int count)
        {
            for (int i = 0; i < count; ++i)
                Debug.LogFromScript(3, LogMessage, null);
            return count;
        }

        const string LogMessage = "a benchmark log line";

        // The world position of the deep transform, read count times; answers count when every
        // read gave a number.
        public static int ReadDeepPositions(int count)
        {
            Transform transform = deep;
            int read = 0;
            for (int i = 0; i < count; ++i)
                if (!float.IsNaN(transform.position.x))
                    ++read;
            return read;
        }
    }
}
