// Shader variants listed so that their device programs are made before the first draw needs
// them: each a shader, a pass type (0 to 12) and keyword names.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public sealed class ShaderVariantSet : EngineObject
    {
        public ShaderVariantSet() { Construct(); }

        public int variantCount { get { return GetVariantCount(); } }
        public bool isWarmedUp { get { return IsWarmedUp(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Construct();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetVariantCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Add(Shader shader, int passType, string[] keywords);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Remove(Shader shader, int passType, string[] keywords);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Contains(Shader shader, int passType, string[] keywords);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsWarmedUp();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void WarmUp();
    }
}
