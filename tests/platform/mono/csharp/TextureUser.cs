// The texture and sprite cases of the graphics binding assembly on Mono: pixels, image bytes,
// encodings, refused constructions, a render texture's buffer and sprites, a native texture name
// offered for adoption and a restore marked, as a script calls them. Each case answers one line
// of text.
using System;
using Engine.Core;

namespace EngineTests.Graphics
{
    public static class TextureCases
    {
        static string Kind(Action action)
        {
            try {
                action();
                return "none";
            } catch (Exception e) {
                return e.GetType().Name;
            }
        }

        public static string PixelsAndImageFiles()
        {
            Texture2D texture = new Texture2D(4, 2, 4, false);
            ColorRGBA32[] pixels = new ColorRGBA32[8];
            for (int i = 0; i < 8; ++i)
                pixels[i] = new ColorRGBA32((byte)(i * 30), 10, 20, 255);
            texture.SetPixels32(pixels);
            ColorRGBA32[] read = texture.GetPixels32();
            byte[] png = texture.EncodeToPNG();
            Texture2D loaded = new Texture2D(1, 1);
            bool good = loaded.LoadImage(png);
            bool bad = loaded.LoadImage(new byte[] { 0x89, 1, 2, 3 });
            bool jpegClamped = texture.EncodeToJPG(150).Length == texture.EncodeToJPG(100).Length;
            string shortArray = Kind(() => texture.SetPixels32(0, 0, 2, 2, new ColorRGBA32[3], 0));
            return read.Length + " " + read[7].r + " " + good + " " + loaded.width + "x" + loaded.height + " " +
                   bad + " " + jpegClamped + " " + shortArray + " " + loaded.GetPixels32()[5].r;
        }

        public static string RefusedConstructions()
        {
            return Kind(() => new SparseTexture(0, 64, 4, 1, false)) + " " +
                   Kind(() => new Texture2D(20000, 4, 4, false)) + " " +
                   Kind(() => Sprite.Create(new Texture2D(4, 4), new Rectf(0, 0, 4, 4), new Vector2f(0.5f, 0.5f), 0));
        }

        public static string ExternalTextureAndRestoreMarks()
        {
            Texture2D texture = new Texture2D(4, 4);
            IntPtr before = texture.GetNativeTexturePtr();
            IntPtr adopted = texture.UpdateExternalTexture(new IntPtr(12345));
            RenderTexture target = new RenderTexture(8, 8, 16);
            target.MarkRestoreExpected();
            bool createdByMark = target.IsCreated();
            target.Create();
            target.MarkRestoreExpected();
            return adopted.ToInt64() + " " + (texture.GetNativeTexturePtr() == before) + " " + createdByMark;
        }

        public static string RenderTargetsAndSprites()
        {
            RenderTexture target = new RenderTexture(32, 16, 24);
            bool before = target.IsCreated();
            RenderBuffer color = target.colorBuffer;
            RenderTexture.active = target;
            bool active = RenderTexture.active == target;
            RenderTexture.active = null;
            RenderTexture temporary = RenderTexture.GetTemporary(8, 8, 16, 0, 0, 3);
            Sprite sprite = Sprite.Create(new Texture2D(8, 4), new Rectf(0, 0, 8, 4), new Vector2f(0.5f, 0.5f), 4);
            return before + " " + target.IsCreated() + " " + target.depth + " " + active + " " +
                   (RenderTexture.active == null) + " " + (temporary == null) + " " + sprite.vertices.Length + " " +
                   sprite.triangles.Length + " " + sprite.rect.width + " " + (sprite.texture != null);
        }
    }
}
