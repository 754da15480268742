#pragma once
// The text module's native calls for scripts, registered by the module's native-binding
// callback: the font's calls, the text mesh's and the screen text's properties, and the script
// text generator. Every instance call raises the null-reference exception for a null receiver
// or one whose native object is gone, before anything else. Colours cross as four floats, each
// clamped to 0..1 and rounded to a byte going in, each byte over 255 coming out. The managed
// side is scripting/csharp/Text.cs.
//
// Main thread, the script runtime's.

namespace TextBindings {
void RegisterFont();
void RegisterComponents();
void RegisterGenerator();
inline void RegisterAll()
{
    RegisterFont();
    RegisterComponents();
    RegisterGenerator();
}
}  // namespace TextBindings
