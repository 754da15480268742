#pragma once
// The services of higher subsystems that the texture passes call after their own work: the
// generated textures (class 186) reload themselves, and every sprite rebuilds its render
// data. Those subsystems fill the record when they start; an empty slot skips its step.
// Tests fill it with recording fakes. Main thread.

struct TextureServiceSlots {
    // GeneratedTextures::ReloadAll (unload, reload).
    void (*ReloadGeneratedTextures)(bool unload, bool reload) = nullptr;
    // Sprite::MarkRenderDataDirty.
    void (*MarkSpriteRenderDataDirty)() = nullptr;
};

TextureServiceSlots& GetTextureServiceSlots();
