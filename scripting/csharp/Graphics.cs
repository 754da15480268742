// Drawing outside the render loops: render targets, random-write targets, meshes drawn at once
// or instanced for the frame, blits, texture copies and command buffers run at once.
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    // What DrawTexture hands the native call: 64 bytes of fixed-width fields, the texture and the
    // material by instance id.
    [StructLayout(LayoutKind.Sequential)]
    struct TextureDrawRecord
    {
        public Rectf screenRect;
        public int texture;
        public Rectf sourceRect;
        public int leftBorder;
        public int rightBorder;
        public int topBorder;
        public int bottomBorder;
        public ColorRGBA32 color;
        public int material;
        public int pass;
    }

    // What DrawMesh hands the native call: 88 bytes, the probe anchor by instance id.
    [StructLayout(LayoutKind.Sequential)]
    struct MeshDrawRecord
    {
        public int layer;
        public int submeshIndex;
        public Matrix4x4f matrix;
        public int castShadows;
        public int receiveShadows;
        public int probeAnchor;
        public byte useLightProbes;
    }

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
        // Queued for this frame: drawn by the camera's next render, or by every camera's without one.
        public static void DrawMesh(Mesh mesh, Matrix4x4f matrix, Material material, int layer, Camera camera, int submeshIndex,
                                    MaterialPropertyBlock properties, int castShadows, bool receiveShadows, Transform probeAnchor,
                                    bool useLightProbes)
        {
            MeshDrawRecord record = new MeshDrawRecord();
            record.layer = layer;
            record.submeshIndex = submeshIndex;
            record.matrix = matrix;
            record.castShadows = castShadows;
            record.receiveShadows = receiveShadows ? 1 : 0;
            record.probeAnchor = InstanceIdOf(probeAnchor);
            record.useLightProbes = (byte)(useLightProbes ? 1 : 0);
            DrawMesh(ref record, properties, material, mesh, camera);
        }
        public static void DrawMesh(Mesh mesh, Matrix4x4f matrix, Material material, int layer)
        {
            DrawMesh(mesh, matrix, material, layer, null, 0, null, 1, true, null, true);
        }
        // The source rectangle spans the texture from 0 to 1; borders are in pixels and keep their
        // size while the middle stretches. Pass -1 draws every pass.
        public static void DrawTexture(Rectf screenRect, Texture texture, Rectf sourceRect, int leftBorder, int rightBorder,
                                       int topBorder, int bottomBorder, ColorRGBA32 color, Material material, int pass)
        {
            TextureDrawRecord record = new TextureDrawRecord();
            record.screenRect = screenRect;
            record.texture = InstanceIdOf(texture);
            record.sourceRect = sourceRect;
            record.leftBorder = leftBorder;
            record.rightBorder = rightBorder;
            record.topBorder = topBorder;
            record.bottomBorder = bottomBorder;
            record.color = color;
            record.material = InstanceIdOf(material);
            record.pass = pass;
            DrawTexture(ref record);
        }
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
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DrawMesh(ref MeshDrawRecord record, MaterialPropertyBlock properties, Material material, Mesh mesh, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DrawTexture(ref TextureDrawRecord record);
        // Null elements are skipped; at most eight lights are set up.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetupVertexLights(Light[] lights);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Blit(Texture source, Texture destination);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void BlitMaterial(Texture source, Texture destination, Material material, int pass, bool flags);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BlitMultiTap(Texture source, Texture destination, Material material, Vector2f[] offsets);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DrawSkybox(bool clearDepth, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ExecuteCommandBuffer(CommandBuffer buffer);
    }
}
