// The components that draw meshes, as scripts see them: the holder of an entity's mesh, the
// plain mesh renderer's extra-streams mesh and the skinned mesh renderer.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    // The settings every drawing component shares. Reading material or materials gives the
    // renderer its own copies (once); the shared forms hand out the stored materials.
    public class Renderer : Component
    {
        public bool enabled { set { SetEnabled(value); } }
        // 0 none, 1 on, 2 two-sided, 3 shadows only.
        public int shadowCastingMode { get { return GetShadowCastingMode(); } set { SetShadowCastingMode(value); } }
        public bool castShadows { get { return GetCastShadows(); } set { SetCastShadows(value); } }
        public bool receiveShadows { get { return GetReceiveShadows(); } set { SetReceiveShadows(value); } }
        // 0 never, 1 when moved, 2 always.
        public int motionVectorGenerationMode { get { return GetMotionVectorMode(); } set { SetMotionVectorMode(value); } }
        public bool isVisible { get { return GetIsVisible(); } }
        public Material material { get { return GetMaterial(); } set { SetMaterial(value); } }
        public Material[] materials { get { return GetMaterials(); } set { SetMaterials(value); } }
        public Material[] sharedMaterials { get { return GetSharedMaterials(); } set { SetMaterials(value); } }
        public int lightProbeUsage { get { return GetLightProbeMode(); } set { SetLightProbeMode(value); } }
        public bool useLightProbes { get { return GetUsesLightProbes(); } set { SetUsesLightProbes(value); } }
        public int reflectionProbeUsage { get { return GetReflectionProbeMode(); } set { SetReflectionProbeMode(value); } }
        public int lightmapIndex { get { return GetLightmapIndex(); } set { SetLightmapIndex(value); } }
        public int realtimeLightmapIndex { get { return GetRealtimeLightmapIndex(); } set { SetRealtimeLightmapIndex(value); } }
        public Vector4f lightmapScaleOffset
        {
            get { Vector4f value; GetLightmapScaleOffset(out value); return value; }
            set { SetLightmapScaleOffset(ref value); }
        }
        public Vector4f realtimeLightmapScaleOffset
        {
            get { Vector4f value; GetRealtimeLightmapScaleOffset(out value); return value; }
            set { SetRealtimeLightmapScaleOffset(ref value); }
        }
        public bool isPartOfStaticBatch { get { return IsPartOfStaticBatch(); } }
        public int sortingLayerID { get { return GetSortingLayerId(); } set { SetSortingLayerId(value); } }
        public string sortingLayerName { get { return GetSortingLayerName(); } set { SetSortingLayerName(value); } }
        public int sortingOrder { get { return GetSortingOrder(); } set { SetSortingOrder(value); } }
        public Transform staticBatchRoot { get { return GetStaticBatchRoot(); } set { SetStaticBatchRoot(value); } }
        // Where the light and reflection probes are sampled; null: the renderer's bounds.
        public Transform probeAnchor { get { return GetProbeAnchor(); } set { SetProbeAnchor(value); } }
        public Entity lightProbeProxyVolumeOverride { get { return GetProbeVolumeOverride(); } set { SetProbeVolumeOverride(value); } }
        public Matrix4x4f worldToLocalMatrix { get { Matrix4x4f value; GetWorldToLocalMatrix(out value); return value; } }
        public Matrix4x4f localToWorldMatrix { get { Matrix4x4f value; GetLocalToWorldMatrix(out value); return value; } }
        public AABB bounds { get { AABB box; GetBounds(out box); return box; } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEnabled(bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetShadowCastingMode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetShadowCastingMode(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetCastShadows();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCastShadows(bool casts);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetReceiveShadows();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetReceiveShadows(bool receives);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetMotionVectorMode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMotionVectorMode(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetIsVisible();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Transform GetStaticBatchRoot();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStaticBatchRoot(Transform root);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Transform GetProbeAnchor();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetProbeAnchor(Transform anchor);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Entity GetProbeVolumeOverride();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetProbeVolumeOverride(Entity entity);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetWorldToLocalMatrix(out Matrix4x4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLocalToWorldMatrix(out Matrix4x4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBounds(out AABB box);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetStaticBatchInfo(int firstSubmesh, int submeshCount);

        [MethodImpl(MethodImplOptions.InternalCall)] extern Material GetMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaterial(Material material);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Material[] GetMaterials();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Material[] GetSharedMaterials();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaterials(Material[] materials);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetLightProbeMode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLightProbeMode(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUsesLightProbes();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUsesLightProbes(bool uses);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetReflectionProbeMode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetReflectionProbeMode(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetLightmapIndex();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLightmapIndex(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetRealtimeLightmapIndex();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRealtimeLightmapIndex(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLightmapScaleOffset(out Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLightmapScaleOffset(ref Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRealtimeLightmapScaleOffset(out Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRealtimeLightmapScaleOffset(ref Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsPartOfStaticBatch();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetSortingLayerId();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSortingLayerId(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetSortingLayerName();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSortingLayerName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetSortingOrder();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSortingOrder(int order);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetPropertyBlock(MaterialPropertyBlock block);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPropertyBlock(MaterialPropertyBlock block);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetClosestReflectionProbes(System.Collections.Generic.List<ReflectionProbeBlendInfo> result);
    }

    // A reflection probe that affects a renderer, and its weight.
    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    public struct ReflectionProbeBlendInfo
    {
        public EngineObject probe;
        public float weight;
    }

    public sealed class MeshHolder : Component
    {
        // The holder's own mesh: a shared one is copied on first read and the copy kept.
        public Mesh mesh { get { return GetMesh(); } set { SetMesh(value); } }
        public Mesh sharedMesh { get { return GetSharedMesh(); } set { SetSharedMesh(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern Mesh GetMesh();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMesh(Mesh mesh);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Mesh GetSharedMesh();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSharedMesh(Mesh mesh);
    }

    public sealed class MeshRenderer : Renderer
    {
        public Mesh additionalVertexStreams { get { return GetAdditionalMesh(); } set { SetAdditionalMesh(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern Mesh GetAdditionalMesh();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAdditionalMesh(Mesh mesh);
    }

    public sealed class SkinnedMeshRenderer : Renderer
    {
        public Mesh sharedMesh { get { return GetSharedMesh(); } set { SetSharedMesh(value); } }
        public Transform rootBone { get { return GetRootBone(); } set { SetRootBone(value); } }
        public Transform[] bones { get { return GetBones(); } set { SetBones(value); } }
        public int quality { get { return GetSkinSetting(); } set { SetSkinSetting(value); } }
        public bool updateWhenOffscreen { get { return GetUseComputedBounds(); } set { SetUseComputedBounds(value); } }
        public bool skinnedMotionVectors { get { return GetKeepSkinnedData(); } set { SetKeepSkinnedData(value); } }
        public AABB localBounds
        {
            get { AABB box; GetLocalBounds(out box); return box; }
            set { SetLocalBounds(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern Mesh GetSharedMesh();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSharedMesh(Mesh mesh);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Transform GetRootBone();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRootBone(Transform bone);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Transform[] GetBones();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBones(Transform[] bones);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetSkinSetting();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSkinSetting(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseComputedBounds();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseComputedBounds(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetKeepSkinnedData();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetKeepSkinnedData(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLocalBounds(out AABB box);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLocalBounds(ref AABB box);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void BakeMesh(Mesh mesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetBlendShapeWeight(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBlendShapeWeight(int index, float value);
    }

    // The per-type built-in shader settings: a mode and an optional custom shader that replaces
    // the built-in one. A type outside 0-7 is type 0.
    public static class BuiltinShaderSettings
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetShaderMode(int type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetShaderMode(int type, int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Shader GetCustomShader(int type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetCustomShader(int type, Shader shader);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern EngineObject GetSettingsObject();
    }
}
