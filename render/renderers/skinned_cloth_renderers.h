#pragma once
// The skinned mesh renderers as the cloth module reaches them (SkinnedClothRenderers of
// core/services/cloth_interface.h): the render library fills the slot while it runs.

// Fills and empties the slot.
void InstallSkinnedClothRenderers();
void UninstallSkinnedClothRenderers();
