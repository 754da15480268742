// Drawing outside the render loops: render targets, random-write targets, meshes drawn at once
// or instanced for the frame, blits, texture copies and command buffers run at once.
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class Graphics
    {
        public static RenderBuffer activeColorBuffer { get { RenderBuffer b; GetActiveColorBuffer(out b); return b; } }
        public static RenderBuffer activeDepthBuffer { get { RenderBuffer b; GetActiveDepthBuffer(out b); return b; } }

        public static void SetRenderTarget(Texture texture)
        {
            if (texture == null) { SetRenderTargetBackBuffer(); return; }
            RenderBuffer color = RenderBuffer.Of(texture, false);
            RenderBuffer depth = RenderBuffer.Of(texture, true);
            SetRenderTarget(ref color, ref depth, 0, -1, 0);
        }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel, int face, int depthSlice)
        {
            SetRenderTarget(ref colorBuffer, ref depthBuffer, mipLevel, face, depthSlice);
        }
        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer)
        {
            SetRenderTargets(colorBuffers, ref depthBuffer, 0, -1, 0);
        }

        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer, int[] loadActions, int[] storeActions,
                                           int depthLoadAction, int depthStoreAction)
        {
            SetRenderTargetsWithActions(colorBuffers, ref depthBuffer, 0, -1, 0, loadActions, storeActions, depthLoadAction, depthStoreAction);
        }
        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, List<Matrix4x4f> matrices,
                                             MaterialPropertyBlock properties, int castShadows, bool receiveShadows, int layer, Camera camera)
        {
            Matrix4x4f[] items = matrices.ToArray();
            DrawMeshInstancedList(mesh, submeshIndex, material, items, items.Length, properties, castShadows, receiveShadows, layer, camera);
        }
        public static void DrawMeshNow(Mesh mesh, Vector3f position, Quaternionf rotation, int submesh)
        {
            DrawMeshNow(mesh, ref position, ref rotation, submesh);
        }
        public static void DrawMeshNow(Mesh mesh, Matrix4x4f matrix, int submesh) { DrawMeshNowMatrix(mesh, ref matrix, submesh); }
        public static void DrawMeshNow(Mesh mesh, Matrix4x4f matrix) { DrawMeshNowMatrix(mesh, ref matrix, -1); }
        public static void Blit(Texture source, Texture destination, Material material, int pass)
        {
            BlitMaterial(source, destination, material, pass, true);
        }

        // The instance id of an engine object, 0 for null or a destroyed one.
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int InstanceIdOf(EngineObject target);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetActiveColorBuffer(out RenderBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetActiveDepthBuffer(out RenderBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRenderTargetBackBuffer();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRenderTarget(ref RenderBuffer color, ref RenderBuffer depth, int mipLevel, int face, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRenderTargets(RenderBuffer[] colors, ref RenderBuffer depth, int mipLevel, int face, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetRandomWriteTexture(int index, Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetRandomWriteBuffer(int index, ComputeBuffer buffer, bool preserveCounterValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DrawProcedural(int topology, int vertexCount, int instanceCount);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DrawProceduralIndirect(int topology, ComputeBuffer bufferWithArgs, int argsOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CopyTexture(Texture source, Texture destination);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CopyTextureElement(Texture source, int sourceElement, int sourceMip, Texture destination, int destinationElement, int destinationMip);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CopyTextureRegion(Texture source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height, Texture destination, int destinationElement, int destinationMip, int destinationX, int destinationY);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetFixedLimit();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int QueryDeviceValue(int query, out int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetDeviceValue();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCapabilityValue();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetDeviceOption(int option);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRenderTargetsWithActions(RenderBuffer[] colors, ref RenderBuffer depth, int mipLevel, int face, int depthSlice, int[] loadActions, int[] storeActions, int depthLoadAction, int depthStoreAction);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DrawMeshInstancedList(Mesh mesh, int submeshIndex, Material material, Matrix4x4f[] items, int count, MaterialPropertyBlock properties, int castShadows, bool receiveShadows, int layer, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DrawMeshNow(Mesh mesh, ref Vector3f position, ref Quaternionf rotation, int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DrawMeshNowMatrix(Mesh mesh, ref Matrix4x4f matrix, int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4f[] matrices, int count, MaterialPropertyBlock properties, int castShadows, bool receiveShadows, int layer, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Blit(Texture source, Texture destination);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void BlitMaterial(Texture source, Texture destination, Material material, int pass, bool flags);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BlitMultiTap(Texture source, Texture destination, Material material, Vector2f[] offsets);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DrawSkybox(bool clearDepth, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ExecuteCommandBuffer(CommandBuffer buffer);
    }
}
