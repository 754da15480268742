// A text file imported as an asset. A destroyed asset raises NullReferenceException.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public class TextAsset : EngineObject
    {
        // The text up to its first zero byte.
        public string text { get { return GetText(); } }
        // Every byte of the text.
        public byte[] bytes { get { return GetBytes(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetText();
        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] GetBytes();
    }
}
