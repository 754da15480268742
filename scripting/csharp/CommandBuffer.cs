// A recorded list of render commands shared with the engine, which cameras and lights replay
// at their events or Graphics.ExecuteCommandBuffer runs at once. Each wrapper holds one
// reference on the native buffer, which its finaliser or Release drops. The native address stays
// the first field, at the offset of EngineObject's native pointer.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    // A render target named by a texture, a temporary's property id or a built-in kind.
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderTargetIdentifier
    {
        internal int kind;
        internal int nameId;
        internal int instanceId;

        public RenderTargetIdentifier(int nameId) { kind = 0; this.nameId = nameId; instanceId = 0; }
        public RenderTargetIdentifier(Texture texture)
        {
            kind = 16;
            nameId = -1;
            instanceId = Graphics.InstanceIdOf(texture);
        }
        public static implicit operator RenderTargetIdentifier(int nameId) { return new RenderTargetIdentifier(nameId); }
        public static implicit operator RenderTargetIdentifier(Texture texture) { return new RenderTargetIdentifier(texture); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class CommandBuffer : IDisposable
    {
        internal IntPtr nativePointer;

        public CommandBuffer() { Init(); }

        ~CommandBuffer() { ReleaseNative(); }

        public void Dispose() { ReleaseNative(); GC.SuppressFinalize(this); }
        public void Release() { Dispose(); }

        public string name { get { return GetName(); } set { SetName(value); } }
        public int sizeInBytes { get { return GetSizeInBytes(); } }

        public void DrawMesh(Mesh mesh, Matrix4x4f matrix, Material material, int submeshIndex, int shaderPass, MaterialPropertyBlock properties)
        {
            DrawMesh(mesh, ref matrix, material, submeshIndex, shaderPass, properties);
        }
        public void DrawMesh(Mesh mesh, Matrix4x4f matrix, Material material)
        {
            DrawMesh(mesh, ref matrix, material, 0, -1, null);
        }
        public void DrawProcedural(Matrix4x4f matrix, Material material, int shaderPass, int topology, int vertexCount, int instanceCount, MaterialPropertyBlock properties)
        {
            DrawProcedural(ref matrix, material, shaderPass, topology, vertexCount, instanceCount, properties);
        }
        public void DrawProceduralIndirect(Matrix4x4f matrix, Material material, int shaderPass, int topology, ComputeBuffer bufferWithArgs, int argsOffset, MaterialPropertyBlock properties)
        {
            DrawProceduralIndirect(ref matrix, material, shaderPass, topology, bufferWithArgs, argsOffset, properties);
        }
        public void SetRenderTarget(RenderTargetIdentifier target) { SetRenderTargetWithLevel(ref target, 0, -1, 0); }
        public void SetRenderTarget(RenderTargetIdentifier target, int mipLevel, int cubeFace, int depthSlice)
        {
            SetRenderTargetWithLevel(ref target, mipLevel, cubeFace, depthSlice);
        }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth)
        {
            SetRenderTargetWithDepth(ref color, ref depth, 0, -1, 0);
        }
        public void SetRenderTarget(RenderTargetIdentifier[] colors, RenderTargetIdentifier depth) { SetRenderTargets(colors, ref depth); }
        public void Blit(Texture source, RenderTargetIdentifier destination, Material material, int pass)
        {
            BlitTexture(source, ref destination, material, pass);
        }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier destination, Material material, int pass)
        {
            BlitIdentifier(ref source, ref destination, material, pass);
        }
        public void ClearRenderTarget(bool clearDepth, bool clearColor, ColorRGBAf backgroundColor, float depth)
        {
            ClearRenderTarget(clearDepth, clearColor, ref backgroundColor, depth);
        }
        public void SetGlobalVector(int nameId, Vector4f value) { SetGlobalVector(nameId, ref value); }
        public void SetGlobalMatrix(int nameId, Matrix4x4f value) { SetGlobalMatrix(nameId, ref value); }
        public void SetGlobalTexture(int nameId, RenderTargetIdentifier value) { SetGlobalTexture(nameId, ref value); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ReleaseNative();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetName();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetSizeInBytes();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void DrawMesh(Mesh mesh, ref Matrix4x4f matrix, Material material, int submeshIndex, int shaderPass, MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DrawRenderer(Renderer renderer, Material material, int submeshIndex, int shaderPass);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void DrawProcedural(ref Matrix4x4f matrix, Material material, int shaderPass, int topology, int vertexCount, int instanceCount, MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void DrawProceduralIndirect(ref Matrix4x4f matrix, Material material, int shaderPass, int topology, ComputeBuffer bufferWithArgs, int argsOffset, MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4f[] matrices, int count, MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderTargetWithLevel(ref RenderTargetIdentifier target, int mipLevel, int cubeFace, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderTargetWithDepth(ref RenderTargetIdentifier color, ref RenderTargetIdentifier depth, int mipLevel, int cubeFace, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderTargets(RenderTargetIdentifier[] colors, ref RenderTargetIdentifier depth);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void BlitTexture(Texture source, ref RenderTargetIdentifier destination, Material material, int pass);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void BlitIdentifier(ref RenderTargetIdentifier source, ref RenderTargetIdentifier destination, Material material, int pass);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetTemporaryTarget(int nameId, int width, int height, int depthBuffer, int filter, int format, int readWrite, int antiAliasing);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ReleaseTemporaryTarget(int nameId);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ClearRenderTarget(bool clearDepth, bool clearColor, ref ColorRGBAf color, float depth);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalFloat(int nameId, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGlobalVector(int nameId, ref Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGlobalMatrix(int nameId, ref Matrix4x4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalFloatArray(int nameId, List<float> values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalVectorArray(int nameId, List<Vector4f> values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalMatrixArray(int nameId, List<Matrix4x4f> values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGlobalTexture(int nameId, ref RenderTargetIdentifier value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalBuffer(int nameId, ComputeBuffer value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RecordTargetCommand(ref RenderTargetIdentifier target, int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RecordTwoWordCommand(int first, int second);

        public void SetShadowSamplingMode(RenderTargetIdentifier shadowmap, int mode) { RecordTargetCommand(ref shadowmap, mode); }
    }
}
