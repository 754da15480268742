// The options of the connect call this platform does not offer: four integers and a factor.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Networking
{
    public sealed class NetOptionRecord : IDisposable
    {
        internal IntPtr nativePointer;

        public NetOptionRecord(int a, int b, int c, int d, float factor) { OptionRecordCreate(a, b, c, d, factor); }
        ~NetOptionRecord() { OptionRecordDestroy(); }
        public void Dispose() { OptionRecordDestroy(); GC.SuppressFinalize(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void OptionRecordCreate(int a, int b, int c, int d, float factor);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void OptionRecordDestroy();
    }
}
