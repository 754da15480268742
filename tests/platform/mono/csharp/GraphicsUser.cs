// The user assembly of the graphics and render binding cases on Mono: mesh channels, indices
// and combine records, property-block arrays and lists, a renderer's own material and block,
// and a generated material's input descriptions, as a script writes and reads them. Each case
// answers one line of text.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Text;
using Engine.Core;

namespace EngineTests.Graphics
{
    public static class GraphicsCases
    {
        static string F(float value) { return value.ToString("0.###", CultureInfo.InvariantCulture); }
        static string V(Vector3f v) { return "(" + F(v.x) + "," + F(v.y) + "," + F(v.z) + ")"; }

        static Mesh Quad()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3f[] {
                new Vector3f(0, 0, 0), new Vector3f(1, 0, 0), new Vector3f(1, 1, 0), new Vector3f(0, 1, 0)
            };
            mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
            return mesh;
        }

        static string Describe(Exception exception)
        {
            Exception inner = exception is TargetInvocationException && exception.InnerException != null
                ? exception.InnerException : exception;
            return inner.GetType().Name;
        }

        // Channels of every element size read back element for element: positions (12 bytes),
        // texture coordinates (8), 32-bit colours (4) and normals recalculated; the triangles
        // of the one submesh.
        public static string MeshChannels()
        {
            Mesh mesh = Quad();
            mesh.uv = new Vector2f[] { new Vector2f(0, 0), new Vector2f(1, 0), new Vector2f(1, 1), new Vector2f(0, 0.5f) };
            mesh.colors32 = new ColorRGBA32[] {
                new ColorRGBA32(10, 20, 30, 40), new ColorRGBA32(50, 60, 70, 80),
                new ColorRGBA32(90, 100, 110, 120), new ColorRGBA32(130, 140, 150, 160)
            };
            mesh.RecalculateNormals();
            Vector3f[] vertices = mesh.vertices;
            Vector2f[] uv = mesh.uv;
            ColorRGBA32[] colors = mesh.colors32;
            Vector3f[] normals = mesh.normals;
            List<int> triangles = new List<int>();
            mesh.GetTriangles(triangles, 0);
            return mesh.vertexCount + " " + V(vertices[2]) + " " + V(vertices[3]) + " " +
                   F(uv[3].x) + "," + F(uv[3].y) + " " + colors[3].r + "," + colors[3].g + "," + colors[3].b + "," +
                   colors[3].a + " " + V(normals[1]) + " " + string.Join(",", triangles.ConvertAll(i => i.ToString()).ToArray());
        }

        // A count above the array's length and a negative one, as the core assembly's own
        // channel call passes them: each raises and the mesh keeps its four positions.
        public static string CountsAboveTheArrayRaise()
        {
            Mesh mesh = Quad();
            MethodInfo setChannel = typeof(Mesh).GetMethod("SetChannel", BindingFlags.NonPublic | BindingFlags.Instance);
            Vector3f[] three = { new Vector3f(5, 5, 5), new Vector3f(6, 6, 6), new Vector3f(7, 7, 7) };
            StringBuilder text = new StringBuilder();
            foreach (int count in new int[] { 4, -1 }) {
                try {
                    setChannel.Invoke(mesh, new object[] { 0, false, 3, three, count });
                    text.Append("none");
                } catch (Exception e) {
                    text.Append(Describe(e));
                }
                text.Append(' ');
            }
            return text.ToString() + mesh.vertexCount + " " + V(mesh.vertices[0]);
        }

        // Combine records as the script lays them out: the quad twice, the second moved 2 along x.
        public static string CombineRecords()
        {
            Mesh quad = Quad();
            CombineInstance[] parts = new CombineInstance[2];
            parts[0].mesh = quad;
            parts[0].transform = Matrix4x4f.Identity;
            parts[1].mesh = quad;
            parts[1].transform = Matrix4x4f.Identity;
            parts[1].transform.e03 = 2;
            Mesh combined = new Mesh();
            combined.CombineMeshes(parts);
            Vector3f[] vertices = combined.vertices;
            return combined.vertexCount + " " + combined.subMeshCount + " " + V(vertices[5]) + " " +
                   combined.GetTriangles(-1).Length;
        }

        // Arrays and lists of a property block: 64-byte matrices element for element, and a list
        // whose items array has room for the stored values keeps that array, takes the stored
        // length, and moves its version on (an enumerator taken before fails).
        public static string BlockArraysAndLists()
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            int matrices = Shader.PropertyToId("_Bones");
            Matrix4x4f[] written = new Matrix4x4f[3];
            for (int i = 0; i < written.Length; ++i) {
                written[i] = Matrix4x4f.Identity;
                written[i].e03 = i + 1;
                written[i].e32 = 10 * (i + 1);
            }
            block.SetMatrixArray(matrices, written);
            Matrix4x4f[] read = block.GetMatrixArray(matrices);

            int floats = Shader.PropertyToId("_Weights");
            block.SetFloatArray(floats, new List<float> { 0.5f, 1.5f, 2.5f });
            List<float> list = new List<float>(8) { 9, 9, 9, 9, 9 };
            List<float>.Enumerator before = list.GetEnumerator();
            block.GetFloatArray(floats, list);
            string stale;
            try {
                before.MoveNext();
                stale = "enumerated";
            } catch (InvalidOperationException) {
                stale = "stale";
            }
            string result = read.Length + " " + F(read[2].e03) + " " + F(read[2].e32) + " " + F(read[0].e33) + " " +
                            list.Count + " " + list.Capacity + " " + F(list[2]) + " " + stale;
            block.Dispose();
            return result;
        }

        // A compute buffer as a script uses it: transfers sized by the runtime's own element
        // sizes (a 16-byte struct, floats), a differing size refused, a size past a device buffer
        // refused, a second Dispose doing nothing and a disposed buffer raising.
        public static string ComputeBuffers()
        {
            StringBuilder text = new StringBuilder();
            ComputeBuffer buffer = new ComputeBuffer(4, 16);
            text.Append(buffer.stride);
            buffer.SetData(new Vector4f[6]);
            buffer.SetData(new float[10]);
            buffer.GetData(new Vector4f[2]);
            try {
                buffer.SetData(new bool[4]);
            } catch (Exception e) {
                text.Append(" " + Describe(e));
            }
            try {
                new ComputeBuffer(65536, 65536);
            } catch (Exception e) {
                text.Append(" " + Describe(e));
            }
            buffer.Dispose();
            buffer.Dispose();
            try {
                buffer.GetData(new float[4]);
            } catch (Exception e) {
                text.Append(" " + Describe(e));
            }
            return text.ToString();
        }

        // A card asset's lists as a script reads them: a list with room keeps its array, the
        // indices come back as 16-bit values, and a renderer takes the asset.
        public static string BillboardLists()
        {
            BillboardAsset asset = new BillboardAsset();
            asset.width = 2;
            asset.SetVertices(new List<Vector2f> { new Vector2f(0, 0), new Vector2f(1, 0), new Vector2f(1, 1) });
            asset.SetIndices(new List<ushort> { 0, 1, 2 });
            List<Vector2f> vertices = new List<Vector2f>(8);
            asset.GetVertices(vertices);
            List<ushort> indices = new List<ushort>();
            asset.GetIndices(indices);
            Entity entity = new Entity("card");
            BillboardRenderer renderer = entity.AddComponent<BillboardRenderer>();
            renderer.billboard = asset;
            return F(asset.width) + " " + vertices.Count + " " + vertices.Capacity + " " + F(vertices[2].y) + " " +
                   indices.Count + " " + indices[2] + " " + (renderer.billboard == asset);
        }

        // A new entity drawn with a mesh and a material, its colour set through a block; the
        // renderer's own material is a copy made once.
        public static string RendererOnANewEntity(Shader shader)
        {
            Entity entity = new Entity("quad");
            entity.AddComponent<MeshHolder>().sharedMesh = Quad();
            MeshRenderer renderer = entity.AddComponent<MeshRenderer>();
            Material shared = new Material(shader);
            renderer.sharedMaterials = new Material[] { shared };
            int color = Shader.PropertyToId("_Color");
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetColor(color, new ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
            renderer.SetPropertyBlock(block);
            MaterialPropertyBlock readBack = new MaterialPropertyBlock();
            renderer.GetPropertyBlock(readBack);
            Vector4f tint = readBack.GetVector(color);
            Material own = renderer.material;
            renderer.shadowCastingMode = 6;
            string result = F(tint.y) + " " + (own != shared) + " " + (renderer.material == own) + " " +
                            (renderer.sharedMaterials[0] == own) + " " + renderer.shadowCastingMode + " " +
                            V(renderer.bounds.center);
            block.Dispose();
            readBack.Dispose();
            return result;
        }

        // Every input of the material described, one "name/label/group type range min..max step
        // [options] [components]" per input, then the cache level.
        public static string GeneratedDescriptions(GeneratedMaterial material)
        {
            StringBuilder text = new StringBuilder();
            foreach (GeneratedPropertyDescription input in material.GetPropertyDescriptions())
                text.Append(input.name + "/" + input.label + "/" + input.group + " " + input.type + " " + input.hasRange +
                            " " + F(input.minimum) + ".." + F(input.maximum) + " " + F(input.step) + " [" +
                            string.Join(",", input.enumOptions) + "] [" + string.Join(",", input.componentLabels) + "]; ");
            return text.ToString() + "level " + material.cacheLevel;
        }

        // The two state entries, "first second".
        public static string GeneratedStates(GeneratedMaterial material)
        {
            return material.GetFirstStateIsZeroOrOne() + " " + material.GetSecondStateIsFour();
        }

        static string Attempt(Action action)
        {
            try { action(); return "ok"; } catch (Exception exception) { return Describe(exception); }
        }

        // A command buffer recorded from C#: a null mesh refused, a temporary target and a mesh
        // draw recorded, nine colour targets refused without a raise, a clear, and two releases.
        public static string CommandBufferRecording()
        {
            CommandBuffer buffer = new CommandBuffer();
            buffer.name = "bench";
            string nullMesh = Attempt(() => buffer.DrawMesh(null, Matrix4x4f.Identity, null));
            int empty = buffer.sizeInBytes;
            buffer.GetTemporaryTarget(5, 64, 64, 24, 1, 0, 0, 1);
            buffer.DrawMesh(Quad(), Matrix4x4f.Identity, null);
            int recorded = buffer.sizeInBytes;
            buffer.Clear();
            buffer.SetRenderTarget(new RenderTargetIdentifier[9], new RenderTargetIdentifier(0));
            int afterRefusal = buffer.sizeInBytes;
            buffer.Release();
            string second = Attempt(() => buffer.Release());
            string afterRelease = Attempt(() => { int size = buffer.sizeInBytes; });
            return buffer.GetType().Name + " " + nullMesh + " " + empty + " " + (recorded > 0) + " " + afterRefusal + " " +
                   second + " " + afterRelease;
        }

        // Immediate drawing's refused mode, the geometry helpers' array checks and one point's
        // bounds, and the camera lookups with no camera.
        public static string ImmediateAndGeometry()
        {
            string badMode = Attempt(() => GL.Begin(2));
            GL.PushMatrix();
            GL.LoadOrtho();
            GL.Begin(GL.LINES);
            GL.Vertex3(0, 0, 0);
            GL.Vertex3(1, 1, 0);
            GL.End();
            GL.PopMatrix();
            string empty = Attempt(() => GeometryUtility.CalculateBounds(new Vector3f[0], Matrix4x4f.Identity));
            AABB one = GeometryUtility.CalculateBounds(new Vector3f[] { new Vector3f(1, 2, 3) }, Matrix4x4f.Identity);
            Plane[] planes = GeometryUtility.CalculateFrustumPlanes(Matrix4x4f.Identity);
            string shortPlanes = Attempt(() => GeometryUtility.CalculateFrustumPlanes(Matrix4x4f.Identity, new Plane[5]));
            string randomWrite = Attempt(() => Engine.Core.Graphics.SetRandomWriteTexture(-1, null));
            return badMode + " " + empty + " " + V(one.center) + V(one.extent) + " " + planes.Length + " " + shortPlanes +
                   " " + randomWrite + " " + Camera.allCamerasCount + " " + (Camera.main == null) + " " +
                   Camera.allCameras.Length;
        }

        // A texture drawn with a material of the shader into a rectangle, with a pass the shader
        // does not have.
        public static string TextureDrawRecord(Shader shader)
        {
            Texture2D texture = new Texture2D(8, 8);
            Material material = new Material(shader);
            Engine.Core.Graphics.DrawTexture(new Rectf(2f, 3f, 40f, 20f), texture, new Rectf(0f, 0f, 0.5f, 1f), 1, 2, 3, 4,
                                             new ColorRGBA32(10, 20, 30, 40), material, 7);
            return "drawn";
        }
    }
}
