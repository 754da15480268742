/*
 * Holds one plain pointer that starts null; setting it replaces the old one without freeing it.
 */
#include "core/services/cloth_interface.h"

namespace {

SkinnedClothRenderers* skinnedClothRenderers = nullptr;

}  // namespace

SkinnedClothRenderers* GetSkinnedClothRenderers() { return skinnedClothRenderers; }
void SetSkinnedClothRenderers(SkinnedClothRenderers* renderers) { skinnedClothRenderers = renderers; }
