// Meshes as scripts see them: vertex channels, submesh indices, bounds, skinning data and blend
// shapes, read and written as managed arrays and lists, and meshes combined into one. The device
// buffer handles are the names the device gives its buffers, never memory addresses.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    // The four bone influences of one vertex, laid out as the engine's record: weights, then
    // bone indices.
    [StructLayout(LayoutKind.Sequential)]
    public struct BoneWeight
    {
        public float weight0;
        public float weight1;
        public float weight2;
        public float weight3;
        public int boneIndex0;
        public int boneIndex1;
        public int boneIndex2;
        public int boneIndex3;
    }

    // One source of a combination: a mesh by instance id, its submesh and its transform.
    [StructLayout(LayoutKind.Sequential)]
    public struct CombineInstance
    {
        internal int meshInstanceId;
        public int subMeshIndex;
        public Matrix4x4f transform;

        public Mesh mesh
        {
            set { meshInstanceId = value != null ? value.GetInstanceId() : 0; }
        }
    }

    public enum MeshTopology { Triangles = 0, TriangleStrip = 1, Quads = 2, Lines = 3, LineStrip = 4, Points = 5 }

    public sealed class Mesh : EngineObject
    {
        // The engine's channel numbers.
        const int PositionChannel = 0;
        const int NormalChannel = 1;
        const int ColorChannel = 2;
        const int TexCoord0Channel = 3;
        const int TangentChannel = 7;

        public Mesh() { Construct(); }

        public int vertexCount { get { return GetVertexCount(); } }
        public int subMeshCount { get { return GetSubMeshCount(); } set { SetSubMeshCount(value); } }
        public bool isReadable { get { return IsReadable(); } }
        public int blendShapeCount { get { return GetBlendShapeCount(); } }
        public AABB bounds
        {
            get { AABB box; GetBounds(out box); return box; }
            set { SetBounds(ref value); }
        }

        public Vector3f[] vertices
        {
            get { return (Vector3f[])GetChannelArray(PositionChannel, false, 3); }
            set { SetChannel(PositionChannel, false, 3, value, value != null ? value.Length : 0); }
        }
        public Vector3f[] normals
        {
            get { return (Vector3f[])GetChannelArray(NormalChannel, false, 3); }
            set { SetChannel(NormalChannel, false, 3, value, value != null ? value.Length : 0); }
        }
        public Vector4f[] tangents
        {
            get { return (Vector4f[])GetChannelArray(TangentChannel, false, 4); }
            set { SetChannel(TangentChannel, false, 4, value, value != null ? value.Length : 0); }
        }
        public ColorRGBAf[] colors
        {
            get { return (ColorRGBAf[])GetChannelArray(ColorChannel, false, 4); }
            set { SetChannel(ColorChannel, false, 4, value, value != null ? value.Length : 0); }
        }
        public ColorRGBA32[] colors32
        {
            get { return (ColorRGBA32[])GetChannelArray(ColorChannel, true, 4); }
            set { SetChannel(ColorChannel, true, 4, value, value != null ? value.Length : 0); }
        }
        public Vector2f[] uv
        {
            get { return (Vector2f[])GetChannelArray(TexCoord0Channel, false, 2); }
            set { SetChannel(TexCoord0Channel, false, 2, value, value != null ? value.Length : 0); }
        }
        public int[] triangles
        {
            get { return GetTriangles(-1); }
            set { SetTriangles(-1, value, value != null ? value.Length : 0, true); }
        }
        public BoneWeight[] boneWeights { get { return GetBoneWeights(); } set { SetBoneWeights(value); } }
        public Matrix4x4f[] bindposes { get { return GetBindPoses(); } set { SetBindPoses(value); } }

        public void SetVertices(List<Vector3f> values) { SetListChannel(PositionChannel, false, 3, values); }
        public void SetNormals(List<Vector3f> values) { SetListChannel(NormalChannel, false, 3, values); }
        public void SetUVs(int set, List<Vector2f> values) { SetListChannel(TexCoord0Channel + set, false, 2, values); }
        public void SetUVs(int set, List<Vector4f> values) { SetListChannel(TexCoord0Channel + set, false, 4, values); }
        public void SetTriangles(int[] indices, int subMesh) { SetTriangles(subMesh, indices, indices != null ? indices.Length : 0, true); }
        public void SetIndices(int[] indices, MeshTopology topology, int subMesh)
        {
            SetIndices(subMesh, (int)topology, indices, indices != null ? indices.Length : 0, true);
        }
        public void GetTriangles(List<int> list, int subMesh) { GetTrianglesIntoList(list, subMesh); }
        public void GetIndices(List<int> list, int subMesh) { GetIndicesIntoList(list, subMesh); }
        public void GetBoneWeights(List<BoneWeight> list) { GetBoneWeightsIntoList(list); }
        public void GetBindposes(List<Matrix4x4f> list) { GetBindPosesIntoList(list); }
        public void Clear() { Clear(true); }
        public void CombineMeshes(CombineInstance[] combine) { CombineMeshes(combine, true, true); }

        void SetListChannel<T>(int channel, bool colors32, int dimension, List<T> values)
        {
            T[] items = values != null ? values.ToArray() : null;
            SetChannel(channel, colors32, dimension, items, items != null ? items.Length : 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Construct();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern int GetInstanceId();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear(bool keepVertexLayout);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsReadable();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetVertexCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetSubMeshCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSubMeshCount(int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBounds(out AABB box);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBounds(ref AABB box);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetTopology(int subMesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RecalculateBounds();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RecalculateNormals();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UploadMeshData(bool markNoLongerReadable);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasChannel(int channel);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool SetChannel(int channel, bool colors32, int dimension, Array values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Array GetChannelArray(int channel, bool colors32, int dimension);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CopyChannelInto(int channel, bool colors32, int dimension, Array values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool SetTriangles(int subMesh, int[] indices, int count, bool recalculateBounds);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool SetIndices(int subMesh, int topology, int[] indices, int count, bool recalculateBounds);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int[] GetTriangles(int subMesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int[] GetIndices(int subMesh);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTrianglesIntoList(List<int> list, int subMesh);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetIndicesIntoList(List<int> list, int subMesh);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void ReportBadTriangleSubmesh();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void ReportBadIndexSubmesh();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void ReportChannelNotAccessible(int channel);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void ReportIndicesNotAccessible();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetVertexBufferCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern IntPtr GetNativeVertexBufferPointer(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern IntPtr GetNativeIndexBufferPointer();
        [MethodImpl(MethodImplOptions.InternalCall)] extern BoneWeight[] GetBoneWeights();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool SetBoneWeights(BoneWeight[] weights);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBoneWeightsIntoList(List<BoneWeight> list);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetBindPoseCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Matrix4x4f[] GetBindPoses();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBindPoses(Matrix4x4f[] poses);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBindPosesIntoList(List<Matrix4x4f> list);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetBlendShapeCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ClearBlendShapes();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetBlendShapeIndex(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetBlendShapeName(int shape);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetBlendShapeFrameCount(int shape);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetBlendShapeFrameWeight(int shape, int frame);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetBlendShapeFrameVertices(int shape, int frame, Vector3f[] deltaVertices, Vector3f[] deltaNormals, Vector3f[] deltaTangents);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void AddBlendShapeFrame(string name, float weight, Vector3f[] deltaVertices, Vector3f[] deltaNormals, Vector3f[] deltaTangents);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices);
    }

    // A source of a combination into a new mesh: the mesh, the mesh whose channels take
    // precedence, the transform and the two lightmap scale-offsets.
    [StructLayout(LayoutKind.Sequential)]
    public struct MeshCombineSource
    {
        internal int meshInstanceId;
        internal int unused;
        internal int extraStreamsMeshInstanceId;
        public Matrix4x4f transform;
        public Vector4f lightmapScaleOffset;
        public Vector4f realtimeLightmapScaleOffset;

        public Mesh mesh { set { meshInstanceId = value != null ? value.GetInstanceId() : 0; } }
        public Mesh extraStreamsMesh { set { extraStreamsMeshInstanceId = value != null ? value.GetInstanceId() : 0; } }
    }

    // A source of a combination into a given mesh: the mesh, its first vertex in the result, the
    // submesh and the transform.
    [StructLayout(LayoutKind.Sequential)]
    public struct MeshCombineTarget
    {
        internal int meshInstanceId;
        public int vertexOffset;
        internal int unused;
        public int subMeshIndex;
        public Matrix4x4f transform;

        public Mesh mesh { set { meshInstanceId = value != null ? value.GetInstanceId() : 0; } }
    }

    public static class MeshCombiner
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Mesh CombineIntoNewMesh(MeshCombineSource[] sources, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CombineIntoMesh(MeshCombineTarget[] sources, Mesh mesh);
    }
}
