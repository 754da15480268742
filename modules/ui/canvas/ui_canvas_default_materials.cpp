/*
 * Keeps one record for the image material and one for the text material; each accessor passes its
 * record to the shared make-once helper.
 */
#include "modules/ui/canvas/ui_canvas_default_materials.h"

#include "modules/ui/ui_engine_materials.h"

namespace {

UIEngineMaterial image{UICanvasDefaultMaterials::ImageShaderName, UICanvasDefaultMaterials::ImageShaderResourceName,
                       UICanvasDefaultMaterials::ImageMaterialName};
UIEngineMaterial text{UICanvasDefaultMaterials::TextShaderName, UICanvasDefaultMaterials::TextShaderResourceName,
                      UICanvasDefaultMaterials::TextMaterialName};

}  // namespace

Material* UICanvasDefaultMaterials::Image() { return UIEngineMaterialMadeOnce(image); }
Material* UICanvasDefaultMaterials::Text() { return UIEngineMaterialMadeOnce(text); }

void UICanvasDefaultMaterials::Forget()
{
    // Only the ids are zeroed; no material is destroyed here.
    image.instanceId = 0;
    text.instanceId = 0;
}
