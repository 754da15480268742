// An entity's position in the hierarchy; every entity's first component.
namespace Engine.Core
{
    public class Transform : Component
    {
    }
}
