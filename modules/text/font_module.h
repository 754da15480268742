#pragma once
// The fonts and text module's start-up. Its static initialiser (place FontsAndText) registers
// the text classes (Font, MeshText, ScreenText) and the module callbacks, the native calls for
// scripts among them; the module initialise callback enters the class transfers and publishes
// the TextModuleInterface; the shut-down callback frees it and publishes null. The Font class's
// Initialise callback creates the font library (FreeType on the engine's memory) and registers
// the glyph advance's former name; its Cleanup destroys the library and the system font
// registry. Faces belong to their fonts and are closed with them, before the class Cleanup.
// Main thread.

namespace FontModule {
void RegisterClasses();
void RegisterTransfers();
void StaticInit();
void Init();
void Cleanup();
void InitializeClass();
void CleanupClass();
}  // namespace FontModule
