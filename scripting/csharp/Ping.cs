// An ICMP ping of an address, answered on the network manager's ping thread: time is -1 until
// isDone. Dispose (or the finaliser) releases the engine's request.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public sealed class Ping : IDisposable
    {
        internal IntPtr nativePointer;

        public Ping(string address) { Init(address); }
        ~Ping() { Release(); }
        public void Dispose() { Release(); GC.SuppressFinalize(this); }

        public bool isDone { get { return IsDone(); } }
        public int time { get { return GetTime(); } }
        public string ip { get { return GetAddress(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init(string address);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Release();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsDone();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetTime();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetAddress();
    }
}
