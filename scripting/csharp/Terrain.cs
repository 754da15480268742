// The terrain component as scripts see it: its data, its drawing settings, its lightmaps and
// material, height queries and tree edits, and the static queries of the active terrains; and
// the tree component of a tree model. A component whose native object is gone raises
// NullReferenceException from every call.
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public enum TerrainMaterialType
    {
        BuiltInStandard = 0,
        BuiltInLegacyDiffuse = 1,
        BuiltInLegacySpecular = 2,
        Custom = 3,
    }

    [System.Flags]
    public enum TerrainRenderFlags
    {
        Heightmap = 1,
        Trees = 2,
        Details = 4,
        All = 7,
    }

    public sealed class Terrain : Behaviour
    {
        // The first active terrain, or null.
        public static Terrain activeTerrain { get { return GetActiveTerrain(); } }
        public static Terrain[] activeTerrains { get { return GetActiveTerrains(); } }
        // A new entity with a terrain component of the data (and a terrain collider where the 3D
        // physics module is present); null without the terrain module.
        public static Entity CreateTerrainEntity(TerrainData data) { return CreateTerrainObject(data); }

        public TerrainData terrainData { get { return GetTerrainData(); } set { SetTerrainData(value); } }
        public float treeDistance { get { return GetTreeDistance(); } set { SetTreeDistance(value); } }
        public float treeBillboardDistance { get { return GetTreeBillboardDistance(); } set { SetTreeBillboardDistance(value); } }
        public float treeCrossFadeLength { get { return GetTreeCrossFadeLength(); } set { SetTreeCrossFadeLength(value); } }
        public int treeMaximumFullLODCount { get { return GetTreeMaximumFullLODCount(); } set { SetTreeMaximumFullLODCount(value); } }
        public float detailObjectDistance { get { return GetDetailObjectDistance(); } set { SetDetailObjectDistance(value); } }
        // Held to 0..1.
        public float detailObjectDensity { get { return GetDetailObjectDensity(); } set { SetDetailObjectDensity(value); } }
        public float heightmapPixelError { get { return GetHeightmapPixelError(); } set { SetHeightmapPixelError(value); } }
        public int heightmapMaximumLOD { get { return GetHeightmapMaximumLOD(); } set { SetHeightmapMaximumLOD(value); } }
        public float basemapDistance { get { return GetBasemapDistance(); } set { SetBasemapDistance(value); } }
        // -1 for none.
        public int lightmapIndex { get { return GetLightmapIndex(); } set { SetLightmapIndex(value); } }
        public int realtimeLightmapIndex { get { return GetRealtimeLightmapIndex(); } set { SetRealtimeLightmapIndex(value); } }
        public Vector4f lightmapScaleOffset { get { Vector4f v; GetLightmapScaleOffset(out v); return v; } set { SetLightmapScaleOffset(ref value); } }
        public Vector4f realtimeLightmapScaleOffset { get { Vector4f v; GetRealtimeLightmapScaleOffset(out v); return v; } set { SetRealtimeLightmapScaleOffset(ref value); } }
        public bool castShadows { get { return GetCastShadows(); } set { SetCastShadows(value); } }
        public bool drawHeightmap { get { return GetDrawHeightmap(); } set { SetDrawHeightmap(value); } }
        public bool drawTreesAndFoliage { get { return GetDrawTreesAndFoliage(); } set { SetDrawTreesAndFoliage(value); } }
        public int reflectionProbeUsage { get { return GetReflectionProbeUsage(); } set { SetReflectionProbeUsage(value); } }
        public TerrainMaterialType materialType { get { return (TerrainMaterialType)GetMaterialType(); } set { SetMaterialType((int)value); } }
        public Material materialTemplate { get { return GetMaterialTemplate(); } set { SetMaterialTemplate(value); } }
        public ColorRGBAf legacySpecular { get { ColorRGBAf c; GetLegacySpecular(out c); return c; } set { SetLegacySpecular(ref value); } }
        public float legacyShininess { get { return GetLegacyShininess(); } set { SetLegacyShininess(value); } }
        // Positive; 0 or less warns and takes the default.
        public float treeLODBiasMultiplier { get { return GetTreeLODBiasMultiplier(); } set { SetTreeLODBiasMultiplier(value); } }
        public bool collectDetailPatches { get { return GetCollectDetailPatches(); } set { SetCollectDetailPatches(value); } }
        public TerrainRenderFlags renderFlags { get { return (TerrainRenderFlags)GetRenderFlags(); } set { SetRenderFlags((int)value); } }

        public void GetClosestReflectionProbes(List<ReflectionProbeBlendInfo> result) { GetReflectionProbes(result); }
        // The terrain's height under the world position, from the terrain's own height.
        public float SampleHeight(Vector3f worldPosition) { return SampleHeightAt(ref worldPosition); }
        public void ApplyDelayedHeightmapModification() { ApplyDelayedHeights(); }
        public void AddTreeInstance(TreeInstance instance) { AddTree(ref instance); }
        public void SetNeighbors(Terrain left, Terrain top, Terrain right, Terrain bottom) { SetNeighbours(left, top, right, bottom); }
        public Vector3f GetPosition() { Vector3f p; GetWorldPosition(out p); return p; }
        // Drops every camera's renderers; they are made again when next drawn.
        public void Flush() { FlushRenderers(); }
        internal void RemoveTrees(Vector2f position, float radius, int prototypeIndex) { RemoveTreesAt(ref position, radius, prototypeIndex); }
        // A null block drops the terrain's own.
        public void SetSplatMaterialPropertyBlock(MaterialPropertyBlock properties) { SetSplatPropertyBlock(properties); }
        public void GetSplatMaterialPropertyBlock(MaterialPropertyBlock dest) { GetSplatPropertyBlock(dest); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Terrain GetActiveTerrain();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Terrain[] GetActiveTerrains();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Entity CreateTerrainObject(TerrainData data);
        [MethodImpl(MethodImplOptions.InternalCall)] extern TerrainData GetTerrainData();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTerrainData(TerrainData data);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetTreeDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTreeDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetTreeBillboardDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTreeBillboardDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetTreeCrossFadeLength();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTreeCrossFadeLength(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetTreeMaximumFullLODCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTreeMaximumFullLODCount(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDetailObjectDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDetailObjectDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDetailObjectDensity();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDetailObjectDensity(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetHeightmapPixelError();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHeightmapPixelError(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetHeightmapMaximumLOD();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHeightmapMaximumLOD(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetBasemapDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBasemapDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetLightmapIndex();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLightmapIndex(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetRealtimeLightmapIndex();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRealtimeLightmapIndex(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLightmapScaleOffset(out Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLightmapScaleOffset(ref Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRealtimeLightmapScaleOffset(out Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRealtimeLightmapScaleOffset(ref Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetCastShadows();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCastShadows(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetDrawHeightmap();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDrawHeightmap(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetDrawTreesAndFoliage();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDrawTreesAndFoliage(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetReflectionProbeUsage();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetReflectionProbeUsage(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetReflectionProbes(List<ReflectionProbeBlendInfo> result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetMaterialType();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaterialType(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Material GetMaterialTemplate();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaterialTemplate(Material material);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLegacySpecular(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLegacySpecular(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetLegacyShininess();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLegacyShininess(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float SampleHeightAt(ref Vector3f worldPosition);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ApplyDelayedHeights();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddTree(ref TreeInstance instance);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetNeighbours(Terrain left, Terrain top, Terrain right, Terrain bottom);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetTreeLODBiasMultiplier();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTreeLODBiasMultiplier(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetCollectDetailPatches();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCollectDetailPatches(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetRenderFlags();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderFlags(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetWorldPosition(out Vector3f position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void FlushRenderers();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RemoveTreesAt(ref Vector2f position, float radius, int prototypeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSplatPropertyBlock(MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSplatPropertyBlock(MaterialPropertyBlock dest);
    }

    // The component beside a tree model's renderers that feeds them the wind.
    public sealed class Tree : Component
    {
        // Whether the tree names wind data that is loaded.
        public bool hasWindData { get { return HasWindData(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool HasWindData();
    }
}
