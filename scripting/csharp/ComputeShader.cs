// Compute shaders and the GPU buffers their kernels read and write. A kernel is found by name
// once and then addressed by its index; values and buffers are set by property id or name. A
// buffer holds device memory and must be disposed: it has no finaliser, for the runtime runs
// finalisers on a thread of its own, where the device may not be touched. A disposed buffer
// raises NullReferenceException from every call. Its transfers move the whole array given, at most
// what the buffer holds, in whole elements.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    // Bits 1 and 2 give the buffer a hidden counter.
    [Flags]
    public enum ComputeBufferType
    {
        Default = 0,
        Raw = 1,
        Append = 2,
        Counter = 4,
        IndirectArguments = 256,
    }

    public sealed class ComputeShader : EngineObject
    {
        // A float passes as its 32 bits.
        [StructLayout(LayoutKind.Explicit)]
        struct ScalarBits
        {
            [FieldOffset(0)] public float single;
            [FieldOffset(0)] public int word;
        }

        public void SetFloat(int nameID, float value)
        {
            ScalarBits bits = new ScalarBits();
            bits.single = value;
            SetScalar(nameID, bits.word);
        }
        public void SetFloat(string name, float value) { SetFloat(Shader.PropertyToId(name), value); }
        public void SetInt(int nameID, int value) { SetScalar(nameID, value); }
        public void SetInt(string name, int value) { SetScalar(Shader.PropertyToId(name), value); }
        public void SetBool(int nameID, bool value) { SetScalar(nameID, value ? 1 : 0); }
        public void SetBool(string name, bool value) { SetBool(Shader.PropertyToId(name), value); }
        public void SetVector(int nameID, Vector4f value) { SetVector(nameID, ref value); }
        public void SetVector(string name, Vector4f value) { SetVector(Shader.PropertyToId(name), ref value); }
        public void SetFloats(int nameID, params float[] values) { SetArray(nameID, values); }
        public void SetFloats(string name, params float[] values) { SetArray(Shader.PropertyToId(name), values); }
        public void SetInts(int nameID, params int[] values) { SetArray(nameID, values); }
        public void SetInts(string name, params int[] values) { SetArray(Shader.PropertyToId(name), values); }
        public void SetBuffer(int kernelIndex, string name, ComputeBuffer buffer)
        {
            SetBuffer(kernelIndex, Shader.PropertyToId(name), buffer);
        }

        // Raises EngineException for a name no kernel has.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int FindKernel(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasKernel(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetKernelThreadGroupSizes(int kernelIndex, out uint x, out uint y, out uint z);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetBuffer(int kernelIndex, int nameID, ComputeBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool SetScalar(int nameID, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool SetVector(int nameID, ref Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool SetArray(int nameID, Array values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Dispatch(int kernelIndex, int threadGroupsX, int threadGroupsY, int threadGroupsZ);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer, int argsOffset);
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class ComputeBuffer : IDisposable
    {
        internal IntPtr nativePointer;

        public ComputeBuffer(int count, int stride) { Construct(count, stride, (int)ComputeBufferType.Default); }
        public ComputeBuffer(int count, int stride, ComputeBufferType type) { Construct(count, stride, (int)type); }
        public void Dispose() { Release(); GC.SuppressFinalize(this); }

        public int stride { get { return GetStride(); } }

        // The element size passed is the one the runtime lays the array out with; the engine
        // checks it against the array's class.
        public void SetData(Array data) { SetData(data, ElementSize(data)); }
        public void GetData(Array data) { GetData(data, ElementSize(data)); }
        public IntPtr GetNativeBufferPtr() { IntPtr pointer; GetNativeBufferPtr(out pointer); return pointer; }

        static int ElementSize(Array data)
        {
            return data == null ? 0 : Marshal.SizeOf(data.GetType().GetElementType());
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Construct(int count, int stride, int type);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Release();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CopyCount(ComputeBuffer src, ComputeBuffer dst, int dstOffsetBytes);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetStride();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetData(Array data, int elementSize);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetData(Array data, int elementSize);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetCounterValue(uint counterValue);
        [MethodImpl(MethodImplOptions.InternalCall)] extern IntPtr GetNativeBufferPtr(out IntPtr pointer);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int UnavailableQuery(string name, out long value);
    }
}
