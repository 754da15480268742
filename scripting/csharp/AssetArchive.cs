// A block archive of assets: opened from bytes or a file, at once or in the background; its
// assets load by name and type. Loads from an unloaded archive raise InvalidOperationException.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public sealed class AssetArchive : EngineObject
    {
        AssetArchive() { }

        // Null for a null array, or when the bytes are no usable archive (the engine reports why).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AssetArchiveOpenRequest OpenFromMemoryAsync(byte[] binary, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AssetArchive OpenFromMemory(byte[] binary, uint crc);
        // The archive starts offset bytes into the file.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AssetArchiveOpenRequest OpenFromFileAsync(string path, uint crc, ulong offset);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AssetArchive OpenFromFile(string path, uint crc, ulong offset);
        // This platform packs no archives beside the program: always null.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AssetArchive OpenFromPlatformPackage(string path);

        public EngineObject mainAsset { get { return GetMainAsset(); } }
        public bool isUnloaded { get { return IsUnloaded(); } }

        // The first asset of the name whose class is the type or derives from it; null when none.
        public EngineObject LoadAsset(string name, Type type) { return LoadAsset(name, HandleOf(type)); }
        public AssetArchiveAssetRequest LoadAssetAsync(string name, Type type) { return LoadAssetAsync(name, HandleOf(type)); }
        // Every matching asset of the name, or of the whole archive for an empty name.
        public EngineObject[] LoadAssetWithSubAssets(string name, Type type) { return LoadAssetWithSubAssets(name, HandleOf(type)); }
        public AssetArchiveAssetRequest LoadAssetWithSubAssetsAsync(string name, Type type) { return LoadAssetWithSubAssetsAsync(name, HandleOf(type)); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Unload(bool unloadAllLoadedObjects);
        // Names match in any letter case.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Contains(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllAssetNames();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllScenePaths();

        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject GetMainAsset();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsUnloaded();

        // The engine finds the class from the type's handle. A null type goes as a zero handle,
        // which the engine refuses after its own checks of the archive.
        static IntPtr HandleOf(Type type) { return ReferenceEquals(type, null) ? IntPtr.Zero : type.TypeHandle.Value; }
        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject LoadAsset(string name, IntPtr type);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AssetArchiveAssetRequest LoadAssetAsync(string name, IntPtr type);
        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject[] LoadAssetWithSubAssets(string name, IntPtr type);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AssetArchiveAssetRequest LoadAssetWithSubAssetsAsync(string name, IntPtr type);
    }

    // A background open. Reading the archive before the open is done waits for it on the main
    // thread (elsewhere, and inside a background job's completion, it raises
    // InvalidOperationException); a failed open reads null.
    public sealed class AssetArchiveOpenRequest : AsyncOperation
    {
        AssetArchiveOpenRequest() { }

        public AssetArchive archive { get { return GetArchive(); } }

        // Opens the archive even when its classes were built for another engine; it acts only
        // before the open reaches the main thread.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SkipClassChecks();

        [MethodImpl(MethodImplOptions.InternalCall)] extern AssetArchive GetArchive();
    }

    // A background load of assets out of an archive.
    public sealed class AssetArchiveAssetRequest : AsyncOperation
    {
        AssetArchiveAssetRequest() { }

        public EngineObject asset { get { return GetAsset(); } }
        public EngineObject[] allAssets { get { return GetAllAssets(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject GetAsset();
        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject[] GetAllAssets();
    }
}
