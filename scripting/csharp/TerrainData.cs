// Terrain data as scripts see it: the heightmap, the detail layers, the trees and the splat
// layers of one terrain asset. Every rectangle is in samples (heights), detail cells (details) or
// alphamap texels (alphamaps), x along the terrain's x axis and y along its z axis; arrays are
// indexed [y, x] (and [y, x, layer] for alphamaps). A rectangle that leaves the grid, a layer or
// texture index past the count, or an array whose size is not the rectangle's raises
// ArgumentException, and nothing changes. A terrain data object whose native object is gone
// raises NullReferenceException from every call.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public sealed class TerrainData : EngineObject
    {
        public TerrainData() { Create(); }

        // ---- heightmap
        public int heightmapWidth { get { return GetHeightmapWidth(); } }
        public int heightmapHeight { get { return GetHeightmapHeight(); } }
        // Rounded to 2^n * 16 + 1 samples per side (see AdjustedHeightmapResolution).
        public int heightmapResolution { get { return GetHeightmapWidth(); } set { SetHeightmapResolution(value); } }
        public Vector3f heightmapScale { get { Vector3f v; GetHeightmapScale(out v); return v; } }
        public Vector3f size { get { Vector3f v; GetSize(out v); return v; } set { SetSize(ref value); } }
        // The terrain-local bounds of the whole heightmap.
        public AABB bounds { get { AABB b; GetBounds(out b); return b; } }
        public float thickness { set { SetHeightmapThickness(value); } }

        public float GetHeight(int x, int y) { return GetSampleHeight(x, y); }
        public float GetInterpolatedHeight(float x, float y) { return GetInterpolatedHeightAt(x, y); }
        public Vector3f GetInterpolatedNormal(float x, float y) { Vector3f n; GetInterpolatedNormalAt(x, y, out n); return n; }
        public float GetSteepness(float x, float y) { return GetSteepnessAt(x, y); }
        public static int AdjustedHeightmapResolution(int requested) { return GetAdjustedResolution(requested); }

        // Heights normalised to 0..1 of the terrain's height.
        public float[,] GetHeights(int xBase, int yBase, int width, int height)
        {
            return GetHeightsRect(xBase, yBase, width, height);
        }
        public void SetHeights(int xBase, int yBase, float[,] heights)
        {
            if (heights == null)
                throw new ArgumentNullException("heights");
            SetHeightsRect(xBase, yBase, heights.GetLength(1), heights.GetLength(0), heights);
        }
        // The level-of-detail errors of the changed patches wait for the terrain's
        // ApplyDelayedHeightmapModification.
        public void SetHeightsDelayLOD(int xBase, int yBase, float[,] heights)
        {
            if (heights == null)
                throw new ArgumentNullException("heights");
            SetHeightsRectDelayed(xBase, yBase, heights.GetLength(1), heights.GetLength(0), heights);
        }

        // ---- users
        internal bool HasUser(Terrain user) { return HasTerrainUser(user); }
        internal void AddUser(Terrain user) { AddTerrainUser(user); }
        internal void RemoveUser(Terrain user) { RemoveTerrainUser(user); }

        // ---- details
        public float wavingGrassStrength { get { return GetWavingGrassStrength(); } }
        public float wavingGrassAmount { get { return GetWavingGrassAmount(); } }
        public float wavingGrassSpeed { get { return GetWavingGrassSpeed(); } }
        public ColorRGBAf wavingGrassTint { get { ColorRGBAf c; GetWavingGrassTint(out c); return c; } set { SetWavingGrassTint(ref value); } }
        public int detailWidth { get { return GetDetailResolution(); } }
        public int detailHeight { get { return GetDetailResolution(); } }
        public int detailResolution { get { return GetDetailResolution(); } }
        public int detailResolutionPerPatch { get { return GetDetailResolutionPerPatch(); } }
        public DetailPrototype[] detailPrototypes { get { return GetDetailPrototypes(); } set { SetDetailPrototypes(value); } }

        // patchCount x patchCount empty patches of resolutionPerPatch cells per side (1 to 256).
        public void SetDetailResolution(int patchCount, int resolutionPerPatch)
        {
            SetDetailGrid(patchCount, resolutionPerPatch);
        }
        public int[] GetSupportedLayers(int xBase, int yBase, int width, int height)
        {
            return GetSupportedLayersRect(xBase, yBase, width, height);
        }
        public int[,] GetDetailLayer(int xBase, int yBase, int width, int height, int layer)
        {
            return GetDetailLayerRect(xBase, yBase, width, height, layer);
        }
        public void SetDetailLayer(int xBase, int yBase, int layer, int[,] details)
        {
            if (details == null)
                throw new ArgumentNullException("details");
            SetDetailLayerRect(xBase, yBase, details.GetLength(1), details.GetLength(0), layer, details);
        }
        public void RefreshPrototypes() { RefreshAllPrototypes(); }
        // Clears every detail patch's changed mark; the number of patches.
        internal int ResetDirtyDetails() { return ResetDirtyDetailPatches(); }

        // ---- trees
        public TreeInstance[] treeInstances { get { return GetTreeInstances(); } set { SetTreeInstances(value); } }
        public int treeInstanceCount { get { return GetTreeInstanceCount(); } }
        public TreePrototype[] treePrototypes { get { return GetTreePrototypes(); } set { SetTreePrototypes(value); } }
        // A tree keeps its prototype and its position: only its other fields change.
        public TreeInstance GetTreeInstance(int index) { TreeInstance t; GetTreeInstanceAt(index, out t); return t; }
        public void SetTreeInstance(int index, TreeInstance instance) { SetTreeInstanceAt(index, ref instance); }
        internal bool AddTree(TreeInstance instance) { return AddTreeInstance(ref instance); }
        // The trees of the prototype (-1: of every prototype) within the radius of the normalised
        // point; the number removed.
        internal int RemoveTrees(Vector2f position, float radius, int prototypeIndex)
        {
            return RemoveTreeInstances(ref position, radius, prototypeIndex);
        }
        internal void SnapTreesToHeight() { SnapTreeInstancesToHeight(); }
        // Trees stored by an older version were placed without their templates' scale.
        internal bool hasIgnoredTemplateScale { get { return HasIgnoredTemplateScale(); } }

        // ---- splat layers and alphamaps
        public int alphamapLayers { get { return GetSplatPrototypeCount(); } }
        public int alphamapResolution { get { return GetAlphamapResolution(); } set { SetAlphamapResolution(value); } }
        public int alphamapWidth { get { return GetAlphamapResolution(); } }
        public int alphamapHeight { get { return GetAlphamapResolution(); } }
        public int baseMapResolution { set { SetBaseMapResolution(value); } }
        public int alphamapTextureCount { get { return GetAlphamapTextureCount(); } }
        public SplatPrototype[] splatPrototypes { get { return GetSplatPrototypes(); } set { SetSplatPrototypes(value); } }

        public float[,,] GetAlphamaps(int x, int y, int width, int height) { return GetAlphamapsRect(x, y, width, height); }
        // The array's third length is the layer count.
        public void SetAlphamaps(int x, int y, float[,,] map)
        {
            if (map == null)
                throw new ArgumentNullException("map");
            if (map.GetLength(2) != GetSplatPrototypeCount())
                throw new ArgumentException("The alphamap array's third length must be the layer count");
            SetAlphamapsRect(x, y, map.GetLength(1), map.GetLength(0), map);
        }
        public Texture2D GetAlphamapTexture(int index) { return GetAlphamapTextureAt(index); }
        internal void UpdateDirtySplatMaps() { UpdateSplatMapsIfDirty(); }
        internal void SetSplatMapsDirty(bool dirty) { MarkSplatMapsDirty(dirty); }

        // Calls of an older interface that this engine refuses with an error.
        internal void RejectDetailCall() { RejectDetailOperation(); }
        internal void RejectTreeCall() { RejectTreeOperation(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Create();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool HasTerrainUser(Terrain user);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddTerrainUser(Terrain user);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RemoveTerrainUser(Terrain user);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetHeightmapWidth();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetHeightmapHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHeightmapResolution(int resolution);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetHeightmapScale(out Vector3f scale);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSize(out Vector3f size);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSize(ref Vector3f size);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBounds(out AABB bounds);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHeightmapThickness(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSampleHeight(int x, int y);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetInterpolatedHeightAt(float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float[,] GetHeightsRect(int x, int y, int width, int height);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHeightsRect(int x, int y, int width, int height, float[,] heights);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHeightsRectDelayed(int x, int y, int width, int height, float[,] heights);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSteepnessAt(float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetInterpolatedNormalAt(float x, float y, out Vector3f normal);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetAdjustedResolution(int requested);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetWavingGrassStrength();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetWavingGrassAmount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetWavingGrassSpeed();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetWavingGrassTint(out ColorRGBAf tint);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWavingGrassTint(ref ColorRGBAf tint);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDetailGrid(int patchCount, int patchResolution);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetDetailResolution();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetDetailResolutionPerPatch();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int ResetDirtyDetailPatches();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RefreshAllPrototypes();
        [MethodImpl(MethodImplOptions.InternalCall)] extern DetailPrototype[] GetDetailPrototypes();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDetailPrototypes(DetailPrototype[] prototypes);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int[] GetSupportedLayersRect(int x, int y, int width, int height);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int[,] GetDetailLayerRect(int x, int y, int width, int height, int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDetailLayerRect(int x, int y, int width, int height, int layer, int[,] details);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RejectDetailOperation();
        [MethodImpl(MethodImplOptions.InternalCall)] extern TreeInstance[] GetTreeInstances();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTreeInstances(TreeInstance[] instances);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTreeInstanceAt(int index, out TreeInstance instance);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTreeInstanceAt(int index, ref TreeInstance instance);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetTreeInstanceCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern TreePrototype[] GetTreePrototypes();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTreePrototypes(TreePrototype[] prototypes);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RejectTreeOperation();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SnapTreeInstancesToHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool AddTreeInstance(ref TreeInstance instance);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int RemoveTreeInstances(ref Vector2f position, float radius, int prototypeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool HasIgnoredTemplateScale();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetSplatPrototypeCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float[,,] GetAlphamapsRect(int x, int y, int width, int height);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAlphamapsRect(int x, int y, int width, int height, float[,,] map);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetAlphamapResolution();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAlphamapResolution(int resolution);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBaseMapResolution(int resolution);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void UpdateSplatMapsIfDirty();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void MarkSplatMapsDirty(bool dirty);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D GetAlphamapTextureAt(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetAlphamapTextureCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern SplatPrototype[] GetSplatPrototypes();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSplatPrototypes(SplatPrototype[] prototypes);
    }
}
