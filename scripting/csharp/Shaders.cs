// Shaders as scripts see them, and the global shader state every material reads after its own:
// global values (built-in vector and matrix ids reach the device's values), global keywords, the
// global maximum level of detail and property ids.
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public class Shader : EngineObject
    {
        public int maximumLOD { get { return GetMaximumLod(); } set { SetMaximumLod(value); } }
        public bool isSupported { get { return IsSupported(); } }
        public int renderQueue { get { return GetRenderQueue(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Shader Find(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Shader FindBuiltin(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsSupported();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetMaximumLod();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaximumLod(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetRenderQueue();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetTagMode();

        public static int globalMaximumLOD { get { return GetGlobalMaximumLod(); } set { SetGlobalMaximumLod(value); } }

        public static void SetGlobalFloat(string name, float value) { SetGlobalFloat(PropertyToId(name), value); }
        public static void SetGlobalVector(string name, Vector4f value) { SetGlobalVector(PropertyToId(name), ref value); }
        public static void SetGlobalVector(int id, Vector4f value) { SetGlobalVector(id, ref value); }
        public static void SetGlobalColor(int id, ColorRGBAf value)
        {
            Vector4f vector = new Vector4f(value.r, value.g, value.b, value.a);
            SetGlobalVector(id, ref vector);
        }
        public static void SetGlobalMatrix(int id, Matrix4x4f value) { SetGlobalMatrix(id, ref value); }
        public static Vector4f GetGlobalVector(int id) { Vector4f value; GetGlobalVector(id, out value); return value; }
        public static ColorRGBAf GetGlobalColor(int id) { ColorRGBAf value; GetGlobalColor(id, out value); return value; }
        public static Matrix4x4f GetGlobalMatrix(int id) { Matrix4x4f value; GetGlobalMatrix(id, out value); return value; }
        public static void SetGlobalFloatArray(int id, List<float> values) { SetGlobalFloatArrayFromList(id, values); }
        public static void SetGlobalVectorArray(int id, List<Vector4f> values) { SetGlobalVectorArrayFromList(id, values); }
        public static void SetGlobalMatrixArray(int id, List<Matrix4x4f> values) { SetGlobalMatrixArrayFromList(id, values); }
        public static void GetGlobalFloatArray(int id, List<float> values) { GetGlobalFloatArrayIntoList(id, values); }
        public static void GetGlobalVectorArray(int id, List<Vector4f> values) { GetGlobalVectorArrayIntoList(id, values); }
        public static void GetGlobalMatrixArray(int id, List<Matrix4x4f> values) { GetGlobalMatrixArrayIntoList(id, values); }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalFloat(int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalVector(int id, ref Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalMatrix(int id, ref Matrix4x4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalTexture(int id, EngineObject texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalBuffer(int id, ComputeBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalFloatArray(int id, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalVectorArray(int id, Vector4f[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalMatrixArray(int id, Matrix4x4f[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalFloatArrayFromList(int id, List<float> values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalVectorArrayFromList(int id, List<Vector4f> values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalMatrixArrayFromList(int id, List<Matrix4x4f> values);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetGlobalFloat(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetGlobalInt(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGlobalVector(int id, out Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGlobalColor(int id, out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGlobalMatrix(int id, out Matrix4x4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern EngineObject GetGlobalTexture(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float[] GetGlobalFloatArray(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Vector4f[] GetGlobalVectorArray(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Matrix4x4f[] GetGlobalMatrixArray(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGlobalFloatArrayIntoList(int id, List<float> values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGlobalVectorArrayIntoList(int id, List<Vector4f> values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGlobalMatrixArrayIntoList(int id, List<Matrix4x4f> values);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsKeywordEnabled(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetGlobalMaximumLod();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalMaximumLod(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PropertyToId(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void WarmupAllShaders();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IgnoreStringArgument(int first, int second, string ignored);
    }
}
