// The C# side of the terrain binding cases: a small terrain data asset, every rectangle call
// tried through its native entry (so that the sizes a public wrapper would derive can be given
// wrong on purpose), and the outcomes as texts the native test compares.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;
using Engine.Core;

namespace EngineTests.Terrain
{
    public static class TerrainCases
    {
        public static TerrainData data;

        const BindingFlags NativeEntry = BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        static string Describe(Exception exception)
        {
            if (exception is TargetInvocationException && exception.InnerException != null)
                exception = exception.InnerException;
            return exception.GetType().Name;
        }

        static string Message(Exception exception)
        {
            if (exception is TargetInvocationException && exception.InnerException != null)
                exception = exception.InnerException;
            return exception.GetType().Name + ": " + exception.Message;
        }

        // The native calls the three classes declare, one "Namespace.Class::Method" a line.
        public static string DeclaredCalls()
        {
            StringBuilder text = new StringBuilder();
            BindingFlags all = NativeEntry | BindingFlags.DeclaredOnly;
            foreach (Type type in new Type[] { typeof(TerrainData), typeof(Engine.Core.Terrain), typeof(Engine.Core.Tree) }) {
                foreach (MethodInfo method in type.GetMethods(all)) {
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        text.Append(type.FullName).Append("::").Append(method.Name).Append('\n');
                }
            }
            return text.ToString();
        }

        // A 33 x 33 heightmap, a 16 x 16 detail grid of two layers, a 16 x 16 alphamap of two
        // layers, each painted with a first value that the refused calls must leave.
        public static TerrainData Build()
        {
            data = new TerrainData();
            data.heightmapResolution = 33;
            data.size = new Vector3f(64.0f, 10.0f, 64.0f);
            data.SetDetailResolution(2, 8);
            data.detailPrototypes = new DetailPrototype[] { new DetailPrototype(), new DetailPrototype() };
            data.alphamapResolution = 16;
            data.splatPrototypes = new SplatPrototype[] { new SplatPrototype(), new SplatPrototype() };
            float[,] heights = new float[33, 33];
            for (int y = 0; y < 33; ++y)
                for (int x = 0; x < 33; ++x)
                    heights[y, x] = 0.25f;
            data.SetHeights(0, 0, heights);
            int[,] densities = new int[16, 16];
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    densities[y, x] = 3;
            data.SetDetailLayer(0, 0, 1, densities);
            return data;
        }

        // Sums of everything a rectangle call could write.
        public static string Fingerprint()
        {
            double heights = 0;
            foreach (float h in data.GetHeights(0, 0, data.heightmapWidth, data.heightmapHeight))
                heights += h;
            StringBuilder text = new StringBuilder();
            text.Append("heights ").Append(heights.ToString("R", CultureInfo.InvariantCulture));
            for (int layer = 0; layer < 2; ++layer) {
                long cells = 0;
                foreach (int d in data.GetDetailLayer(0, 0, 16, 16, layer))
                    cells += d;
                text.Append(" details").Append(layer).Append(' ').Append(cells);
            }
            float[,,] weights = data.GetAlphamaps(0, 0, 16, 16);
            for (int layer = 0; layer < 2; ++layer) {
                double sum = 0;
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x)
                        sum += weights[y, x, layer];
                text.Append(" alpha").Append(layer).Append(' ').Append(sum.ToString("R", CultureInfo.InvariantCulture));
            }
            return text.ToString();
        }

        static object Invoke(string name, params object[] arguments)
        {
            return typeof(TerrainData).GetMethod(name, NativeEntry).Invoke(data, arguments);
        }

        static float[,] Floats(int width, int height, float value)
        {
            float[,] values = new float[height, width];
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    values[y, x] = value;
            return values;
        }

        static int[,] Ints(int width, int height, int value)
        {
            int[,] values = new int[height, width];
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    values[y, x] = value;
            return values;
        }

        // One rectangle call through its native entry: "ok" or the exception's class. The array
        // of a setter is arrayWidth x arrayHeight (x layers for alphamaps, given as index),
        // filled with values that differ from the painted ones; a negative arrayWidth passes null.
        public static string Attempt(string call, int x, int y, int width, int height, int index, int arrayWidth, int arrayHeight)
        {
            try {
                switch (call) {
                case "GetHeights": Invoke("GetHeightsRect", x, y, width, height); break;
                case "SetHeights": Invoke("SetHeightsRect", x, y, width, height, arrayWidth < 0 ? null : Floats(arrayWidth, arrayHeight, 0.75f)); break;
                case "SetHeightsDelayed": Invoke("SetHeightsRectDelayed", x, y, width, height, arrayWidth < 0 ? null : Floats(arrayWidth, arrayHeight, 0.75f)); break;
                case "SupportedLayers": Invoke("GetSupportedLayersRect", x, y, width, height); break;
                case "GetDetailLayer": Invoke("GetDetailLayerRect", x, y, width, height, index); break;
                case "SetDetailLayer": Invoke("SetDetailLayerRect", x, y, width, height, index, arrayWidth < 0 ? null : Ints(arrayWidth, arrayHeight, 9)); break;
                case "GetAlphamaps": Invoke("GetAlphamapsRect", x, y, width, height); break;
                case "SetAlphamaps": {
                    float[,,] map = arrayWidth < 0 ? null : new float[arrayHeight, arrayWidth, index];
                    if (map != null)
                        for (int j = 0; j < arrayHeight; ++j)
                            for (int i = 0; i < arrayWidth; ++i)
                                for (int l = 0; l < index; ++l)
                                    map[j, i, l] = 0.5f;
                    Invoke("SetAlphamapsRect", x, y, width, height, map);
                    break;
                }
                case "AlphamapTexture": Invoke("GetAlphamapTextureAt", index); break;
                default: return "unknown call " + call;
                }
                return "ok";
            } catch (Exception exception) {
                return Describe(exception);
            }
        }

        public static string AttemptMessage(string call, int x, int y, int width, int height)
        {
            try {
                Invoke(call, x, y, width, height);
                return "ok";
            } catch (Exception exception) {
                return Message(exception);
            }
        }

        // A 4 x 2 block of heights at (3, 5), value (row * 4 + column) / 64, read back.
        public static string HeightsRoundTrip()
        {
            float[,] block = new float[2, 4];
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 4; ++i)
                    block[j, i] = (j * 4 + i) / 64.0f;
            data.SetHeights(3, 5, block);
            StringBuilder text = new StringBuilder();
            float[,] back = data.GetHeights(3, 5, 4, 2);
            text.Append(back.GetLength(0)).Append('x').Append(back.GetLength(1));
            foreach (float h in back)
                text.Append(' ').Append(F(h));
            return text.ToString();
        }

        // Densities (row * 10 + column) in a 3 x 2 block at (4, 6) of layer 0, and the weights of
        // a 2 x 1 block at (5, 7): layer 1 full at the first texel, layer 0 at the second.
        public static string PaintRoundTrip()
        {
            int[,] block = new int[2, 3];
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 3; ++i)
                    block[j, i] = j * 10 + i + 1;
            data.SetDetailLayer(4, 6, 0, block);
            float[,,] weights = new float[1, 2, 2];
            weights[0, 0, 1] = 1.0f;
            weights[0, 1, 0] = 1.0f;
            data.SetAlphamaps(5, 7, weights);
            StringBuilder text = new StringBuilder("details");
            foreach (int d in data.GetDetailLayer(4, 6, 3, 2, 0))
                text.Append(' ').Append(d);
            text.Append(" layers");
            foreach (int l in data.GetSupportedLayers(4, 6, 3, 2))
                text.Append(' ').Append(l);
            text.Append(" weights");
            foreach (float w in data.GetAlphamaps(5, 7, 2, 1))
                text.Append(' ').Append(F(w));
            return text.ToString();
        }

        static TreeInstance Tree(float x, float z, int prototype)
        {
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3f(x, 0.0f, z);
            tree.widthScale = 1.0f;
            tree.heightScale = 1.0f;
            tree.color = new ColorRGBA32(10, 20, 30, 255);
            tree.lightmapColor = new ColorRGBA32(255, 255, 255, 255);
            tree.prototypeIndex = prototype;
            return tree;
        }

        static string Outcome(Action action)
        {
            try {
                action();
                return "ok";
            } catch (Exception exception) {
                return exception.GetType().Name;
            }
        }

        // Two prototypes and two trees; edits of tree 0 that change its prototype or position are
        // refused, one that changes its scale and colour is taken, and indices past the trees
        // are out of range.
        public static string TreeEdits()
        {
            TreePrototype first = new TreePrototype();
            first.bendFactor = 0.5f;
            TreePrototype second = new TreePrototype();
            second.bendFactor = 2.0f;
            data.treePrototypes = new TreePrototype[] { first, second };
            data.treeInstances = new TreeInstance[] { Tree(0.25f, 0.5f, 0), Tree(0.75f, 0.5f, 1) };
            StringBuilder text = new StringBuilder("size ").Append(Marshal.SizeOf(typeof(TreeInstance)));
            TreeInstance other = data.GetTreeInstance(0);
            other.prototypeIndex = 1;
            text.Append(" prototype ").Append(Outcome(() => data.SetTreeInstance(0, other)));
            TreeInstance moved = data.GetTreeInstance(0);
            moved.position.y = 0.125f;
            text.Append(" position ").Append(Outcome(() => data.SetTreeInstance(0, moved)));
            TreeInstance scaled = data.GetTreeInstance(0);
            scaled.widthScale = 3.0f;
            scaled.color = new ColorRGBA32(1, 2, 3, 4);
            text.Append(" scale ").Append(Outcome(() => data.SetTreeInstance(0, scaled)));
            text.Append(" set2 ").Append(Outcome(() => data.SetTreeInstance(2, scaled)));
            text.Append(" get-1 ").Append(Outcome(() => data.GetTreeInstance(-1)));
            text.Append(" null ").Append(Outcome(() => data.treeInstances = null));
            TreeInstance[] trees = data.treeInstances;
            text.Append(" count ").Append(trees.Length);
            foreach (TreeInstance tree in trees)
                text.Append(" [").Append(F(tree.position.x)).Append(' ').Append(F(tree.position.z)).Append(' ')
                    .Append(F(tree.widthScale)).Append(' ').Append(tree.color.r).Append(tree.color.g).Append(tree.color.b)
                    .Append(tree.color.a).Append(' ').Append(tree.prototypeIndex).Append(']');
            foreach (TreePrototype prototype in data.treePrototypes)
                text.Append(" bend ").Append(F(prototype.bendFactor));
            return text.ToString();
        }

        // The prototype arrays of each kind as they come back after a set.
        public static string PrototypeRoundTrip(Entity prefab, Texture2D texture)
        {
            TreePrototype tree = new TreePrototype();
            tree.prefab = prefab;
            tree.bendFactor = 0.75f;
            data.treePrototypes = new TreePrototype[] { tree };
            DetailPrototype detail = new DetailPrototype();
            detail.prototypeTexture = texture;
            detail.minWidth = 0.5f;
            detail.maxHeight = 4.0f;
            detail.healthyColor = new ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
            detail.renderMode = DetailRenderMode.GrassBillboard;
            detail.usePrototypeMesh = true;
            data.detailPrototypes = new DetailPrototype[] { detail, new DetailPrototype() };
            SplatPrototype splat = new SplatPrototype();
            splat.texture = texture;
            splat.tileSize = new Vector2f(7.0f, 9.0f);
            splat.specularMetallic = new Vector4f(0.1f, 0.2f, 0.3f, 0.4f);
            splat.smoothness = 0.625f;
            data.splatPrototypes = new SplatPrototype[] { splat, new SplatPrototype() };

            TreePrototype treeBack = data.treePrototypes[0];
            DetailPrototype detailBack = data.detailPrototypes[0];
            SplatPrototype splatBack = data.splatPrototypes[0];
            StringBuilder text = new StringBuilder();
            text.Append("tree ").Append(treeBack.prefab == prefab).Append(' ').Append(F(treeBack.bendFactor));
            text.Append(" detail ").Append(detailBack.prototypeTexture == texture).Append(' ').Append(detailBack.prototype == null)
                .Append(' ').Append(F(detailBack.minWidth)).Append(' ').Append(F(detailBack.maxHeight)).Append(' ')
                .Append(F(detailBack.healthyColor.g)).Append(' ').Append(detailBack.renderMode).Append(' ')
                .Append(detailBack.usePrototypeMesh).Append(' ').Append(data.detailPrototypes[1].usePrototypeMesh);
            text.Append(" splat ").Append(splatBack.texture == texture).Append(' ').Append(F(splatBack.tileSize.y)).Append(' ')
                .Append(F(splatBack.specularMetallic.w)).Append(' ').Append(F(splatBack.smoothness));
            return text.ToString();
        }

        // A null element of each prototype array: the exception with its index, the prototypes
        // as they were.
        public static string NullElements()
        {
            StringBuilder text = new StringBuilder();
            Action[] sets = {
                () => data.treePrototypes = new TreePrototype[] { new TreePrototype(), null },
                () => data.detailPrototypes = new DetailPrototype[] { null },
                () => data.splatPrototypes = new SplatPrototype[] { new SplatPrototype(), new SplatPrototype(), null },
            };
            foreach (Action set in sets) {
                try {
                    set();
                    text.Append("ok;");
                } catch (Exception exception) {
                    text.Append(Message(exception)).Append(';');
                }
            }
            text.Append(" counts ").Append(data.treePrototypes.Length).Append(' ').Append(data.detailPrototypes.Length)
                .Append(' ').Append(data.splatPrototypes.Length);
            return text.ToString();
        }

        // Each value set as the bias, then read back, with no exception.
        public static string LodBiases(Engine.Core.Terrain terrain)
        {
            StringBuilder text = new StringBuilder();
            foreach (float bias in new float[] { 2.5f, 0.0f, -1.0f, float.NaN, 0.5f }) {
                terrain.treeLODBiasMultiplier = bias;
                text.Append(F(terrain.treeLODBiasMultiplier)).Append(' ');
            }
            return text.ToString();
        }

        public static string PropertyBlocks(Engine.Core.Terrain terrain)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            StringBuilder text = new StringBuilder();
            text.Append(Outcome(() => terrain.SetSplatMaterialPropertyBlock(block))).Append(' ');
            text.Append(Outcome(() => terrain.GetSplatMaterialPropertyBlock(block))).Append(' ');
            text.Append(Outcome(() => terrain.SetSplatMaterialPropertyBlock(null))).Append(' ');
            try {
                terrain.GetSplatMaterialPropertyBlock(null);
                text.Append("ok");
            } catch (Exception exception) {
                text.Append(Message(exception));
            }
            return text.ToString();
        }

        // A list that held an entry comes back empty; a null list raises.
        public static string ReflectionProbes(Engine.Core.Terrain terrain)
        {
            List<ReflectionProbeBlendInfo> probes = new List<ReflectionProbeBlendInfo>();
            probes.Add(new ReflectionProbeBlendInfo { weight = 0.5f });
            StringBuilder text = new StringBuilder();
            text.Append(Outcome(() => terrain.GetClosestReflectionProbes(probes))).Append(' ').Append(probes.Count).Append(' ');
            try {
                terrain.GetClosestReflectionProbes(null);
                text.Append("ok");
            } catch (Exception exception) {
                text.Append(Message(exception));
            }
            return text.ToString();
        }

        static void Keep(object value) { }

        // Every setting set to a value of its own, then all read back; and the static queries,
        // which answer null without a terrain manager.
        public static string Settings(Engine.Core.Terrain terrain)
        {
            terrain.treeDistance = 101.0f;
            terrain.treeBillboardDistance = 102.0f;
            terrain.treeCrossFadeLength = 103.0f;
            terrain.treeMaximumFullLODCount = 104;
            terrain.detailObjectDistance = 105.0f;
            terrain.detailObjectDensity = 1.5f;
            terrain.heightmapPixelError = 106.0f;
            terrain.heightmapMaximumLOD = 3;
            terrain.basemapDistance = 107.0f;
            terrain.lightmapIndex = 5;
            terrain.realtimeLightmapIndex = -1;
            terrain.lightmapScaleOffset = new Vector4f(2, 3, 4, 5);
            terrain.realtimeLightmapScaleOffset = new Vector4f(6, 7, 8, 9);
            terrain.castShadows = false;
            terrain.drawHeightmap = false;
            terrain.drawTreesAndFoliage = false;
            terrain.reflectionProbeUsage = 2;
            terrain.materialType = TerrainMaterialType.BuiltInLegacySpecular;
            terrain.legacySpecular = new ColorRGBAf(1.0f, 0.5f, 0.0f, 2.0f);
            terrain.legacyShininess = 0.25f;
            terrain.collectDetailPatches = false;
            terrain.renderFlags = TerrainRenderFlags.Trees;
            StringBuilder text = new StringBuilder();
            text.Append(F(terrain.treeDistance)).Append(' ').Append(F(terrain.treeBillboardDistance)).Append(' ')
                .Append(F(terrain.treeCrossFadeLength)).Append(' ').Append(terrain.treeMaximumFullLODCount).Append(' ')
                .Append(F(terrain.detailObjectDistance)).Append(' ').Append(F(terrain.detailObjectDensity)).Append(' ')
                .Append(F(terrain.heightmapPixelError)).Append(' ').Append(terrain.heightmapMaximumLOD).Append(' ')
                .Append(F(terrain.basemapDistance)).Append(" lightmaps ").Append(terrain.lightmapIndex).Append(' ')
                .Append(terrain.realtimeLightmapIndex).Append(' ').Append(F(terrain.lightmapScaleOffset.w)).Append(' ')
                .Append(F(terrain.realtimeLightmapScaleOffset.x)).Append(" flags ").Append(terrain.castShadows)
                .Append(' ').Append(terrain.drawHeightmap).Append(' ').Append(terrain.drawTreesAndFoliage).Append(' ')
                .Append(terrain.reflectionProbeUsage).Append(' ').Append(terrain.materialType).Append(' ')
                .Append(terrain.collectDetailPatches).Append(' ').Append(terrain.renderFlags);
            ColorRGBAf specular = terrain.legacySpecular;
            text.Append(" specular ").Append(F(specular.r)).Append(' ').Append(F(specular.g)).Append(' ')
                .Append(F(specular.b)).Append(' ').Append(F(specular.a)).Append(' ').Append(F(terrain.legacyShininess));
            text.Append(" statics ").Append(Engine.Core.Terrain.activeTerrain == null).Append(' ')
                .Append(Engine.Core.Terrain.activeTerrains.Length).Append(' ')
                .Append(Engine.Core.Terrain.CreateTerrainEntity(null) == null);
            return text.ToString();
        }

        public static string WindData(Engine.Core.Tree tree)
        {
            try {
                return tree.hasWindData.ToString();
            } catch (Exception exception) {
                return exception.GetType().Name;
            }
        }

        // Calls on a terrain data and a terrain whose native objects are gone.
        public static string CallsOnDestroyed(TerrainData gone, Engine.Core.Terrain goneTerrain)
        {
            Action[] calls = {
                () => Keep(gone.heightmapWidth),
                () => gone.GetHeights(0, 0, 1, 1),
                () => gone.SetHeights(0, 0, new float[1, 1]),
                () => gone.SetDetailLayer(0, 0, 0, new int[1, 1]),
                () => gone.SetAlphamaps(0, 0, new float[1, 1, 0]),
                () => gone.treeInstances = new TreeInstance[0],
                () => gone.treePrototypes = new TreePrototype[0],
                () => gone.SetTreeInstance(0, new TreeInstance()),
                () => goneTerrain.treeLODBiasMultiplier = 0.0f,
                () => goneTerrain.GetSplatMaterialPropertyBlock(null),
                () => goneTerrain.AddTreeInstance(new TreeInstance()),
                () => Keep(goneTerrain.SampleHeight(new Vector3f(0, 0, 0))),
            };
            StringBuilder text = new StringBuilder();
            foreach (Action call in calls)
                text.Append(Outcome(call)).Append(' ');
            return text.ToString();
        }
    }
}
