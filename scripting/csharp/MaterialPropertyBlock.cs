// A set of shader property values that renderers and draw calls apply on top of their materials.
// The wrapper holds one reference on the native block, which its finaliser or Release drops; a
// renderer given the block keeps its own. The native address stays the first field.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class MaterialPropertyBlock : IDisposable
    {
        internal IntPtr nativePointer;

        public MaterialPropertyBlock() { Create(); }
        ~MaterialPropertyBlock() { Release(); }
        public void Dispose() { Release(); GC.SuppressFinalize(this); }

        public bool isEmpty { get { return IsEmpty(); } }

        public void SetVector(int id, Vector4f value) { SetVector(id, ref value); }
        public void SetColor(int id, ColorRGBAf value) { SetColor(id, ref value); }
        public void SetMatrix(int id, Matrix4x4f value) { SetMatrix(id, ref value); }
        public Vector4f GetVector(int id) { Vector4f value; GetVector(id, out value); return value; }
        public Matrix4x4f GetMatrix(int id) { Matrix4x4f value; GetMatrix(id, out value); return value; }
        public void SetFloatArray(int id, List<float> values) { SetFloatList(id, values); }
        public void SetVectorArray(int id, List<Vector4f> values) { SetVectorList(id, values); }
        public void SetMatrixArray(int id, List<Matrix4x4f> values) { SetMatrixList(id, values); }
        public void GetFloatArray(int id, List<float> values) { GetFloatList(id, values); }
        public void GetVectorArray(int id, List<Vector4f> values) { GetVectorList(id, values); }
        public void GetMatrixArray(int id, List<Matrix4x4f> values) { GetMatrixList(id, values); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Create();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Release();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsEmpty();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetFloat(int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVector(int id, ref Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColor(int id, ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrix(int id, ref Matrix4x4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(int id, EngineObject texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBuffer(int id, ComputeBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetFloat(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVector(int id, out Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMatrix(int id, out Matrix4x4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern EngineObject GetTexture(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetFloatArray(int id, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetVectorArray(int id, Vector4f[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMatrixArray(int id, Matrix4x4f[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatList(int id, List<float> values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVectorList(int id, List<Vector4f> values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrixList(int id, List<Matrix4x4f> values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float[] GetFloatArray(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector4f[] GetVectorArray(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Matrix4x4f[] GetMatrixArray(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetFloatList(int id, List<float> values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVectorList(int id, List<Vector4f> values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMatrixList(int id, List<Matrix4x4f> values);
    }
}
