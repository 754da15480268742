// The stream a behaviour's OnSerializeNetworkView reads its state from or writes it to. It is
// valid only during that call: a stream kept afterwards raises NullReferenceException.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class NetworkBitStream
    {
        // The engine's serializer while the serialize callback runs; zero afterwards.
        internal System.IntPtr nativePointer;

        internal NetworkBitStream() { }

        public bool isReading { get { return IsReading(); } }
        public bool isWriting { get { return IsWriting(); } }

        public void Serialize(ref bool value) { SerializeBool(ref value); }
        public void Serialize(ref byte value) { SerializeByte(ref value); }
        public void Serialize(ref short value) { SerializeShort(ref value); }
        public void Serialize(ref int value) { SerializeInt(ref value); }
        public void Serialize(ref float value) { SerializeFloat(ref value, 0.00001f); }
        public void Serialize(ref float value, float maxDelta) { SerializeFloat(ref value, maxDelta); }
        public void Serialize(ref Vector3f value) { SerializeVector3(ref value, 0.00001f); }
        public void Serialize(ref Vector3f value, float maxDelta) { SerializeVector3(ref value, maxDelta); }
        public void Serialize(ref Quaternionf value) { SerializeQuaternion(ref value, 0.00001f); }
        public void Serialize(ref Quaternionf value, float maxDelta) { SerializeQuaternion(ref value, maxDelta); }
        public void Serialize(ref NetworkViewID value) { SerializeViewId(ref value); }
        public void Serialize(ref string value) { value = SerializeString(value); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SerializeBool(ref bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SerializeByte(ref byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SerializeShort(ref short value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SerializeInt(ref int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SerializeFloat(ref float value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SerializeVector3(ref Vector3f value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SerializeQuaternion(ref Quaternionf value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SerializeViewId(ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern string SerializeString(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsReading();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsWriting();
    }
}
