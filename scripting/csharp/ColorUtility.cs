// Colour texts read into colours: "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or a colour name.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class ColorUtility
    {
        // False, and every channel 255, for a text that is no colour.
        public static bool TryParseHtmlString(string text, out ColorRGBA32 color)
        {
            uint word;
            bool parsed = TryParseHtmlColor(text, out word);
            color = new ColorRGBA32((byte)word, (byte)(word >> 8), (byte)(word >> 16), (byte)(word >> 24));
            return parsed;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool TryParseHtmlColor(string text, out uint word);
    }
}
