// The local cache of downloaded archives: switches, the current folder's space, size limit and
// expiration delay, clearing and the list of cache folders. Refusals are reported as errors.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    // One cache folder, laid out as the engine's record.
    [StructLayout(LayoutKind.Sequential)]
    public struct CacheFolderInfo
    {
        public string path;
        // Seconds an unused entry is kept.
        public int expirationDelay;
        // 1 once the folder's entries are all known.
        public int ready;
    }

    public static class Caching
    {
        public static bool enabled { get { return GetEnabled(); } set { SetEnabled(value); } }
        public static bool compressionEnabled { get { return GetCompressionEnabled(); } set { SetCompressionEnabled(value); } }
        public static bool ready { get { return GetReady(); } }
        // Bytes left under the size limit; never negative.
        public static long spaceFree { get { return GetSpaceFree(); } }
        // A limit above the largest allowed (the size of the cache's disk) is reported and the
        // limit kept.
        public static long maximumAvailableDiskSpace { get { return GetMaximumBytes(); } set { SetMaximumBytes(value); } }
        public static long spaceOccupied { get { return GetSpaceOccupied(); } }
        public static int expirationDelay { get { return GetExpirationDelay(); } set { SetExpirationDelay(value); } }
        // Null, with an error, until the cache is ready.
        public static CacheFolderInfo[] cacheFolders { get { return GetCacheFolders(); } }

        // False, with an error, while the cache is not set up or an entry is in use.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool ClearCache();
        // The folder below the cache root (the root itself for an empty name).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CleanCacheFolder(string name);
        public static bool IsVersionCached(string address, Hash128 hash) { return IsVersionCached(address, ref hash); }
        public static bool MarkAsUsed(string address, Hash128 hash) { return MarkAsUsed(address, ref hash); }
        // Whether the cached download of (address, hash) in the cache folder (empty: the current
        // one) lists the file and the file has the size and, unless crc is 0, that CRC-32.
        public static bool CheckCachedFile(string folder, string address, string file, Hash128 hash, uint size, uint crc)
        {
            return CheckCachedFile(folder, address, file, ref hash, size, crc);
        }
        // Versions by a plain number are not kept by this platform's cache: false and -1.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsVersionCachedByName(string address);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCachedVersionByName(string address);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool SetEnabled(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetCompressionEnabled();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool SetCompressionEnabled(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetReady();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern long GetSpaceFree();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern long GetMaximumBytes();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMaximumBytes(long bytes);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern long GetSpaceOccupied();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetExpirationDelay();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetExpirationDelay(int seconds);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern CacheFolderInfo[] GetCacheFolders();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsVersionCached(string address, ref Hash128 hash);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool MarkAsUsed(string address, ref Hash128 hash);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CheckCachedFile(string folder, string address, string file, ref Hash128 hash, uint size, uint crc);
    }
}
