// A frame as a script draws it on the OpenGL device: the camera renders the lit scene into a
// 128 x 96 render texture with its background colour and field of view set here, two lines and
// a sprite go over it in a pixel projection, and the frame is read back into a 2D texture and
// encoded to PNG. The same overlay is drawn either by immediate calls (the lines, and the sprite's
// triangles vertex by vertex) or recorded into a command buffer as two meshes and executed. What a case makes
// it destroys before it answers, while the device it lives on is there.
using Engine.Core;

namespace EngineTests.Graphics
{
    public static class FrameCases
    {
        const int Width = 128;
        const int Height = 96;
        // The sprite's 16 x 16 pixels drawn twice their size, centred here (pixels from the
        // bottom-left corner).
        const float SpriteScale = 2f;
        static readonly Vector2f SpriteCentre = new Vector2f(96f, 64f);

        // Each line's two ends, in pixels, and its colour: channels of exactly 0 or 1, which both
        // the immediate colour and a mesh's 8-bit colours carry alike.
        static readonly Vector3f[] LineEnds = {
            new Vector3f(8.5f, 8.5f, 0f), new Vector3f(119.5f, 87.5f, 0f),
            new Vector3f(8.5f, 87.5f, 0f), new Vector3f(119.5f, 8.5f, 0f)
        };
        static readonly ColorRGBA32[] LineColors = {
            new ColorRGBA32(255, 255, 0, 255), new ColorRGBA32(0, 255, 255, 255)
        };

        static ColorRGBAf ToFloat(ColorRGBA32 c) { return new ColorRGBAf(c.r / 255f, c.g / 255f, c.b / 255f, c.a / 255f); }

        static RenderTexture RenderScene(Camera camera)
        {
            RenderTexture target = new RenderTexture(Width, Height, 24);
            camera.backgroundColor = new ColorRGBAf(0.10f, 0.12f, 0.16f, 1f);
            camera.fieldOfView = 50f;
            camera.targetTexture = target;
            camera.Render();
            return target;
        }

        static Mesh LineMesh()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = LineEnds;
            mesh.colors32 = new ColorRGBA32[] { LineColors[0], LineColors[0], LineColors[1], LineColors[1] };
            mesh.SetIndices(new int[] { 0, 1, 2, 3 }, MeshTopology.Lines, 0);
            return mesh;
        }

        // The sprite's own geometry in pixels: its vertices (in units about its pivot, one unit a
        // pixel here) scaled and moved to the sprite's place, its coordinates and triangles.
        static Mesh SpriteMesh(Texture2D texture)
        {
            Sprite sprite = Sprite.Create(texture, new Rectf(0f, 0f, 16f, 16f), new Vector2f(0.5f, 0.5f), 1f, 0, 0);
            Vector2f[] corners = sprite.vertices;
            Vector3f[] placed = new Vector3f[corners.Length];
            ColorRGBA32[] white = new ColorRGBA32[corners.Length];
            for (int i = 0; i < corners.Length; ++i) {
                placed[i] = new Vector3f(SpriteCentre.x + corners[i].x * SpriteScale, SpriteCentre.y + corners[i].y * SpriteScale, 0f);
                white[i] = new ColorRGBA32(255, 255, 255, 255);
            }
            ushort[] triangles = sprite.triangles;
            int[] indices = new int[triangles.Length];
            for (int i = 0; i < triangles.Length; ++i)
                indices[i] = triangles[i];
            Mesh mesh = new Mesh();
            mesh.vertices = placed;
            mesh.colors32 = white;
            mesh.uv = sprite.uv;
            mesh.triangles = indices;
            EngineObject.DestroyImmediate(sprite, true);
            return mesh;
        }

        // The target's pixels as PNG bytes; the camera lets go of the target, and the target and
        // every mesh the case made are destroyed.
        static byte[] ReadBack(Camera camera, RenderTexture target, params Mesh[] meshes)
        {
            RenderTexture.active = target;
            Texture2D frame = new Texture2D(Width, Height, 4, false);
            frame.ReadPixels(new Rectf(0f, 0f, Width, Height), 0, 0, false);
            RenderTexture.active = null;
            byte[] png = frame.EncodeToPNG();
            camera.targetTexture = null;
            EngineObject.DestroyImmediate(frame, true);
            EngineObject.DestroyImmediate(target, true);
            foreach (Mesh mesh in meshes)
                EngineObject.DestroyImmediate(mesh, true);
            return png;
        }

        public static byte[] DirectFrame(Camera camera, Material lineMaterial, Material spriteMaterial, Texture2D spriteTexture)
        {
            RenderTexture target = RenderScene(camera);
            Mesh sprite = SpriteMesh(spriteTexture);
            RenderTexture.active = target;
            GL.PushMatrix();
            GL.LoadPixelMatrix(0f, Width, 0f, Height);
            lineMaterial.SetPass(0);
            GL.Begin(GL.LINES);
            for (int line = 0; line < 2; ++line) {
                GL.Color(ToFloat(LineColors[line]));
                GL.Vertex(LineEnds[2 * line]);
                GL.Vertex(LineEnds[2 * line + 1]);
            }
            GL.End();
            // The sprite's triangles vertex by vertex, as its mesh holds them.
            Vector3f[] corners = sprite.vertices;
            Vector2f[] uv = sprite.uv;
            spriteMaterial.SetPass(0);
            GL.Begin(GL.TRIANGLES);
            GL.Color(new ColorRGBAf(1f, 1f, 1f, 1f));
            foreach (int index in sprite.triangles) {
                GL.TexCoord2(uv[index].x, uv[index].y);
                GL.Vertex(corners[index]);
            }
            GL.End();
            GL.PopMatrix();
            return ReadBack(camera, target, sprite);
        }

        public static byte[] RecordedFrame(Camera camera, Material lineMaterial, Material spriteMaterial, Texture2D spriteTexture)
        {
            RenderTexture target = RenderScene(camera);
            Mesh lines = LineMesh();
            Mesh sprite = SpriteMesh(spriteTexture);
            CommandBuffer commands = new CommandBuffer();
            commands.SetRenderTarget(target);
            commands.DrawMesh(lines, Matrix4x4f.Identity, lineMaterial, 0, 0, null);
            commands.DrawMesh(sprite, Matrix4x4f.Identity, spriteMaterial, 0, 0, null);
            RenderTexture.active = target;
            GL.PushMatrix();
            GL.LoadPixelMatrix(0f, Width, 0f, Height);
            Engine.Core.Graphics.ExecuteCommandBuffer(commands);
            GL.PopMatrix();
            commands.Release();
            return ReadBack(camera, target, lines, sprite);
        }
    }
}
