// The manifest of a build's archives: each archive's hash and the archives it depends on. Name
// lists come back sorted.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public sealed class DependencyManifest : EngineObject
    {
        DependencyManifest() { }

        // An archive the manifest does not list is warned about and answers the zero hash.
        public Hash128 GetArchiveHash(string archiveName) { Hash128 hash; GetArchiveHash(archiveName, out hash); return hash; }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllArchives();
        // The archives that come in variants.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllArchivesWithVariant();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetDirectDependencies(string archiveName);
        // Every archive it depends on, directly or not, without itself.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllDependencies(string archiveName);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetArchiveHash(string archiveName, out Hash128 hash);
    }
}
