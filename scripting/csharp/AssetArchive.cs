// The script side of an asset archive: the object a script gets for a loaded archive, such as
// the one an archive download handler brings in.
namespace Engine.Core
{
    public sealed class AssetArchive : EngineObject
    {
        AssetArchive() { }
    }
}
