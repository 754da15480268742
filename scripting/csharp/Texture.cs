// Textures as scripts hold them: the engine's texture objects, handed out by the calls that
// return them (an archive's assets, a material's textures), under the class of their kind.
namespace Engine.Core
{
    public class Texture : EngineObject
    {
        protected Texture() { }
    }

    public sealed class Texture2D : Texture
    {
        Texture2D() { }
    }
}
