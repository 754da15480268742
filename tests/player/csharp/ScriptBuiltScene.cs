// The script of the scene that the player's script-built frame test plays. The stored scene has
// only a camera, a sun and the entity carrying this behaviour; its start makes everything that
// is drawn: a 24-vertex cube with normals under the project's lit shader, found by name, whose
// colour comes from a property block, beside a sphere primitive that then takes a lit material
// of its own, and a quad in the frame's top-left corner showing a texture of the sample's block
// archive: the script reads the archive's bytes from the data folder, opens them in the
// background and waits for the archive, lists its assets under an empty name and loads the
// texture by name. Each step prints one line, so that the test can tell which step failed when
// the frame differs.
using System;
using Engine.Core;

namespace ScriptBuiltScene
{
    public class SceneBuilder : ScriptBehaviour
    {
        const string LitShaderName = "Sample/ForwardLit";
        const string ColorProperty = "_Color";
        const int SpherePrimitive = 0;
        static readonly ColorRGBAf CubeColor = new ColorRGBAf(0.25f, 0.70f, 0.40f, 1.0f);
        static readonly ColorRGBAf SphereColor = new ColorRGBAf(0.85f, 0.55f, 0.30f, 1.0f);
        // The sample's archive in the data folder, the texture's name in it, and the built-in
        // shader that draws the main texture at the positions it is given, tinted by _Color.
        const string ArchiveFile = "/Web/sample.archive";
        const string ArchiveTextureName = "Quarters";
        const string QuadShaderName = "Internal-Quads.shader";
        const string MainTextureProperty = "_MainTex";
        // The quad's corners in the device's coordinates: the frame's top-left corner.
        const float QuadLeft = -0.95f, QuadRight = -0.55f, QuadBottom = 0.35f, QuadTop = 0.95f;

        void Start()
        {
            Mesh mesh = MakeCube();
            Console.WriteLine("SceneBuilder: cube mesh of " + mesh.vertexCount + " vertices");

            Shader shader = Shader.Find(LitShaderName);
            Console.WriteLine("SceneBuilder: lit shader " + (shader != null ? "found" : "missing"));
            Material material = new Material(shader);
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetColor(Shader.PropertyToId(ColorProperty), CubeColor);

            Entity cube = new Entity("scripted cube");
            cube.transform.localPosition = new Vector3f(-0.7f, 0.0f, 0.0f);
            cube.transform.localEulerAngles = new Vector3f(20.0f, 35.0f, 0.0f);
            cube.transform.localScale = new Vector3f(0.8f, 0.8f, 0.8f);
            MeshHolder holder = cube.AddComponent<MeshHolder>();
            holder.sharedMesh = mesh;
            MeshRenderer renderer = cube.AddComponent<MeshRenderer>();
            renderer.sharedMaterials = new Material[] { material };
            renderer.SetPropertyBlock(block);
            Console.WriteLine("SceneBuilder: cube entity with " + renderer.sharedMaterials.Length + " material");

            Entity sphere = EntityLookup.CreatePrimitive(SpherePrimitive);
            MeshHolder sphereHolder = sphere != null ? sphere.GetComponent<MeshHolder>() : null;
            MeshRenderer sphereRenderer = sphere != null ? sphere.GetComponent<MeshRenderer>() : null;
            if (sphereHolder == null || sphereHolder.sharedMesh == null || sphereRenderer == null) {
                Console.WriteLine("SceneBuilder: sphere missing");
                return;
            }
            Material given = sphereRenderer.sharedMaterials[0];
            Console.WriteLine("SceneBuilder: sphere made with mesh " + sphereHolder.sharedMesh.name + " and shader " +
                              (given != null && given.shader != null ? given.shader.name : "none"));
            sphere.transform.localPosition = new Vector3f(0.8f, 0.0f, 0.0f);
            sphere.transform.localScale = new Vector3f(0.5f, 0.5f, 0.5f);
            // The default material's shader is the built-in error shader, which places vertices
            // as they are given; a lit material of its own shows the sphere where it stands.
            Material sphereMaterial = new Material(shader);
            sphereMaterial.color = SphereColor;
            sphereRenderer.sharedMaterials = new Material[] { sphereMaterial };

            DrawArchiveTexture();
        }

        void DrawArchiveTexture()
        {
            byte[] bytes = System.IO.File.ReadAllBytes(ApplicationInfo.dataPath + ArchiveFile);
            AssetArchiveOpenRequest request = AssetArchive.OpenFromMemoryAsync(bytes, 0u);
            bool doneAtOnce = request.isDone;
            AssetArchive archive = request.archive;
            Console.WriteLine("SceneBuilder: archive of " + bytes.Length + " bytes " +
                              (archive == null ? "missing" : doneAtOnce ? "open at once" : "open after the wait"));
            if (archive == null)
                return;
            EngineObject[] all = archive.LoadAssetWithSubAssets("", typeof(EngineObject));
            string names = "";
            foreach (EngineObject asset in all)
                names += (names.Length == 0 ? "" : ", ") + asset.name;
            Console.WriteLine("SceneBuilder: archive assets under an empty name: " + names);
            EngineObject texture = archive.LoadAsset(ArchiveTextureName, typeof(EngineObject));
            Shader shader = Shader.FindBuiltin(QuadShaderName);
            Console.WriteLine("SceneBuilder: archive texture " + (texture != null ? texture.name : "missing") +
                              ", quad shader " + (shader != null ? "found" : "missing"));
            Material material = new Material(shader);
            material.color = new ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
            material.SetTexture(Shader.PropertyToId(MainTextureProperty), texture);

            Mesh quad = new Mesh();
            quad.vertices = new Vector3f[] {
                new Vector3f(QuadLeft, QuadBottom, 0), new Vector3f(QuadRight, QuadBottom, 0),
                new Vector3f(QuadRight, QuadTop, 0), new Vector3f(QuadLeft, QuadTop, 0),
            };
            quad.uv = new Vector2f[] { new Vector2f(0, 0), new Vector2f(1, 0), new Vector2f(1, 1), new Vector2f(0, 1) };
            quad.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
            quad.RecalculateBounds();
            Entity entity = new Entity("archive quad");
            entity.AddComponent<MeshHolder>().sharedMesh = quad;
            entity.AddComponent<MeshRenderer>().sharedMaterials = new Material[] { material };
        }

        // A unit cube about the origin: four vertices of its own per face, so that each face
        // keeps its normal, and two triangles per face turning counter-clockwise as seen from outside.
        static Mesh MakeCube()
        {
            Vector3f[] normals = {
                new Vector3f(0, 0, -1), new Vector3f(0, 0, 1), new Vector3f(1, 0, 0),
                new Vector3f(-1, 0, 0), new Vector3f(0, 1, 0), new Vector3f(0, -1, 0),
            };
            Vector3f[] positions = new Vector3f[24];
            Vector3f[] faceNormals = new Vector3f[24];
            int[] indices = new int[36];
            for (int face = 0; face < 6; ++face) {
                Vector3f n = normals[face];
                // Two axes across the face, chosen so that u x v points along the normal.
                Vector3f u = n.y != 0 ? new Vector3f(1, 0, 0) : new Vector3f(0, 1, 0);
                Vector3f v = Cross(n, u);
                for (int corner = 0; corner < 4; ++corner) {
                    float su = corner == 1 || corner == 2 ? 0.5f : -0.5f;
                    float sv = corner >= 2 ? 0.5f : -0.5f;
                    positions[face * 4 + corner] = new Vector3f(0.5f * n.x + su * u.x + sv * v.x,
                                                                0.5f * n.y + su * u.y + sv * v.y,
                                                                0.5f * n.z + su * u.z + sv * v.z);
                    faceNormals[face * 4 + corner] = n;
                }
                int[] order = { 0, 1, 2, 0, 2, 3 };
                for (int i = 0; i < 6; ++i)
                    indices[face * 6 + i] = face * 4 + order[i];
            }
            Mesh mesh = new Mesh();
            mesh.vertices = positions;
            mesh.normals = faceNormals;
            mesh.triangles = indices;
            mesh.RecalculateBounds();
            return mesh;
        }

        static Vector3f Cross(Vector3f a, Vector3f b)
        {
            return new Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        }
    }
}
