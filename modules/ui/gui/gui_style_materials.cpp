/*
 * Hands out the three GUI materials through one helper, MadeOnce, so that the clip mask is
 * prepared whichever material is asked for first.
 */
#include "modules/ui/gui/gui_style_materials.h"

#include "modules/ui/gui/gui_clip_stack.h"
#include "modules/ui/ui_engine_materials.h"

namespace GUIStyleMaterials {

namespace {

UIEngineMaterial texture{TextureShaderName, TextureShaderResourceName, "GUI Texture Material"};
UIEngineMaterial text{TextShaderName, TextShaderResourceName, "GUI Text Material"};
UIEngineMaterial scriptTexture{ScriptTextureShaderName, ScriptTextureShaderResourceName, "GUI Script Texture Material"};

Material* MadeOnce(UIEngineMaterial& slot)
{
    bool made = false;
    Material* material = UIEngineMaterialMadeOnce(slot, &made);
    // Ensure runs just for the call that reports a newly made material; other calls return the
    // slot's material without it.
    if (made)
        GUIClipTexture::Ensure();
    return material;
}

}  // namespace

Material* Texture() { return MadeOnce(texture); }
Material* Text() { return MadeOnce(text); }
Material* ScriptTexture() { return MadeOnce(scriptTexture); }

}  // namespace GUIStyleMaterials
