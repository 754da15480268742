// Materials as scripts see them: a shader with property values, keywords, tags and a render
// queue. Copies share their data until one of them changes it.
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public class Material : EngineObject
    {
        public Material(string contents) { ConstructFromText(contents); }
        public Material(Shader shader) { ConstructWithShader(shader); }
        public Material(Material source) { ConstructCopy(source); }

        public Shader shader { get { return GetShader(); } set { SetShader(value); } }
        public int renderQueue { get { return GetRenderQueue(); } set { SetRenderQueue(value); } }
        public int passCount { get { return GetPassCount(); } }
        public int globalIlluminationFlags { get { return GetGiFlags(); } set { SetGiFlags(value); } }
        public string[] shaderKeywords { get { return GetShaderKeywords(); } set { SetShaderKeywords(value); } }
        public ColorRGBAf color { get { return GetColor(Shader.PropertyToId("_Color")); } set { SetColor(Shader.PropertyToId("_Color"), value); } }

        public void SetColor(int id, ColorRGBAf value)
        {
            Vector4f vector = new Vector4f(value.r, value.g, value.b, value.a);
            SetVector(id, ref vector);
        }
        public void SetColor(string name, ColorRGBAf value) { SetColor(Shader.PropertyToId(name), value); }
        public ColorRGBAf GetColor(int id)
        {
            Vector4f vector;
            GetVector(id, out vector);
            return new ColorRGBAf(vector.x, vector.y, vector.z, vector.w);
        }
        public void SetVector(int id, Vector4f value) { SetVector(id, ref value); }
        public Vector4f GetVector(int id) { Vector4f value; GetVector(id, out value); return value; }
        public void SetMatrix(int id, Matrix4x4f value) { SetMatrix(id, ref value); }
        public Matrix4x4f GetMatrix(int id) { Matrix4x4f value; GetMatrix(id, out value); return value; }
        public void SetFloat(string name, float value) { SetFloat(Shader.PropertyToId(name), value); }
        public float GetFloat(string name) { return GetFloat(Shader.PropertyToId(name)); }
        public void SetBuffer(string name, ComputeBuffer buffer) { SetBuffer(Shader.PropertyToId(name), buffer); }
        public string GetTag(string tag, bool searchFallbacks) { return GetTag(tag, searchFallbacks, ""); }
        public Vector2f GetTextureOffset(string name)
        {
            Vector4f scaleOffset;
            GetTextureScaleOffset(name, out scaleOffset);
            return new Vector2f(scaleOffset.z, scaleOffset.w);
        }
        public Vector2f GetTextureScale(string name)
        {
            Vector4f scaleOffset;
            GetTextureScaleOffset(name, out scaleOffset);
            return new Vector2f(scaleOffset.x, scaleOffset.y);
        }
        public void SetTextureOffset(string name, Vector2f offset) { SetTextureOffset(name, offset.x, offset.y); }
        public void SetTextureScale(string name, Vector2f scale) { SetTextureScale(name, scale.x, scale.y); }
        public void SetFloatArray(int id, List<float> values) { SetFloatArrayFromList(id, values); }
        public void SetVectorArray(int id, List<Vector4f> values) { SetVectorArrayFromList(id, values); }
        public void SetMatrixArray(int id, List<Matrix4x4f> values) { SetMatrixArrayFromList(id, values); }
        public void GetFloatArray(int id, List<float> values) { GetFloatArrayIntoList(id, values); }
        public void GetVectorArray(int id, List<Vector4f> values) { GetVectorArrayIntoList(id, values); }
        public void GetColorArray(int id, List<ColorRGBAf> values) { GetColorArrayIntoList(id, values); }
        public void GetMatrixArray(int id, List<Matrix4x4f> values) { GetMatrixArrayIntoList(id, values); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void ConstructFromText(string contents);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ConstructWithShader(Shader shader);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ConstructCopy(Material source);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Shader GetShader();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetShader(Shader shader);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetRenderQueue();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderQueue(int queue);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetPassCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetPassName(int pass);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int FindPass(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetTag(string tag, bool searchFallbacks, string defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetOverrideTag(string tag, string value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetGiFlags();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int SetGiFlags(int flags);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetPass(int pass);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void EnableKeyword(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DisableKeyword(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsKeywordEnabled(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern string[] GetShaderKeywords();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetShaderKeywords(string[] names);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasProperty(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetFloat(int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetFloat(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVector(int id, ref Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVector(int id, out Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrix(int id, ref Matrix4x4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMatrix(int id, out Matrix4x4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(int id, EngineObject texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBuffer(int id, ComputeBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern EngineObject GetTexture(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTextureScaleOffset(string name, out Vector4f scaleOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTextureOffset(string name, float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTextureScale(string name, float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Lerp(Material start, Material end, float factor);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetFloatArray(int id, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetVectorArray(int id, Vector4f[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMatrixArray(int id, Matrix4x4f[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatArrayFromList(int id, List<float> values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVectorArrayFromList(int id, List<Vector4f> values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrixArrayFromList(int id, List<Matrix4x4f> values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float[] GetFloatArray(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector4f[] GetVectorArray(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern ColorRGBAf[] GetColorArray(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Matrix4x4f[] GetMatrixArray(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetFloatArrayIntoList(int id, List<float> values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVectorArrayIntoList(int id, List<Vector4f> values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColorArrayIntoList(int id, List<ColorRGBAf> values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMatrixArrayIntoList(int id, List<Matrix4x4f> values);
    }
}
