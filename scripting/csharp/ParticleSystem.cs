// The particle system component as scripts see it: playback, state, the particles themselves
// and, through its module structs, every setting. The class is partial: the module structs and
// their native calls live in the ParticleSystem*.cs files beside this one. Every native call
// takes the component as its first argument (never as the receiver), so a null or destroyed
// component reaches the engine, which answers as the call's kind says: the value's zero for a
// plain read, a null-reference exception otherwise.

namespace Engine.Core
{
    public sealed partial class ParticleSystem : Component
    {
    }
}
