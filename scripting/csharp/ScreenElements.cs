// Elements drawn straight into screen rectangles: the hit test and rectangle every element
// has, and the textured element's colour, texture, pixel inset and nine-slice border. A camera
// argument gives the rectangle the element is laid out in; null stands for the whole screen.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public class ScreenElement : Behaviour
    {
        protected ScreenElement() { }

        // The far edges are outside.
        public bool HitTest(Vector2f screenPosition) { return HitTest(ref screenPosition, null); }
        public bool HitTest(Vector2f screenPosition, Behaviour camera) { return HitTest(ref screenPosition, camera); }
        public Rectf GetScreenRect() { return GetScreenRect(null); }
        public Rectf GetScreenRect(Behaviour camera) { Rectf value; GetScreenRect(camera, out value); return value; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool HitTest(ref Vector2f screenPosition, Behaviour camera);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetScreenRect(Behaviour camera, out Rectf value);
    }

    public sealed class TexturedScreenElement : ScreenElement
    {
        TexturedScreenElement() { }

        public ColorRGBAf color { get { ColorRGBAf value; GetColor(out value); return value; } set { SetColor(ref value); } }
        public Texture texture { get { return GetTexture(); } set { SetTexture(value); } }
        public Rectf pixelInset { get { Rectf value; GetPixelInset(out value); return value; } set { SetPixelInset(ref value); } }
        // A copy: changing it changes the element only when it is set back.
        public EdgeInsets border { get { return GetBorder(); } set { SetBorder(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture GetTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTexture(Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPixelInset(out Rectf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPixelInset(ref Rectf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern EdgeInsets GetBorder();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBorder(EdgeInsets value);
    }

    // On a camera's entity: the topmost element under a screen point.
    public sealed class ScreenElementLayer : Behaviour
    {
        ScreenElementLayer() { }

        // Null when no element on the camera's layers is under the point.
        public ScreenElement HitTest(Vector2f screenPosition) { return HitTest(ref screenPosition); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern ScreenElement HitTest(ref Vector2f screenPosition);
    }
}
