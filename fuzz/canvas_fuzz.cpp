// Fuzz target of the stored reads of canvases and canvas groups, which come from scene files:
// the native and the byte-swapped stream reads and the read by name against the class's own
// field tree, followed by what loading does with them: the component joins an entity below a
// root canvas (with a canvas renderer below it), is told it was loaded, a canvas validates
// itself as after a load, and the root gathers its instructions again.
//
// Input: one byte of options, then the object's data, read over exactly its range from a
// buffer of exactly its size. Options bit 0: 0 canvas, 1 canvas group; bits 1-2, modulo 3:
// 0 native stream read, 1 byte-swapped stream read, 2 read by name; with bit 0x80 the read by
// name takes the data as stored in the other byte order.

#include <cstddef>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/object_read_fuzz.h"
#include "fuzz/render_classes_startup.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/texture/screen_manager.h"
#include "modules/ui/canvas/ui_canvas.h"
#include "modules/ui/canvas/ui_canvas_group.h"
#include "modules/ui/canvas/ui_canvas_manager.h"
#include "modules/ui/canvas/ui_canvas_module.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/message_table.h"
#include "objects/object_destruction.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "render/render_classes.h"
#include "render/renderers/render_class_transfers.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;

struct Started {
    FieldTree canvas{LabelTempThread};
    FieldTree group{LabelTempThread};
};

// Once per process: quiet logs, the object system with the core, render and canvas classes,
// their messages and transfers, a null device, the headless screen, and both stored trees.
Started& StartOnce()
{
    static Started* started = [] {
        RenderClassesStartup::StartRendering(&UICanvasModule::RegisterClasses, &UICanvasModule::RegisterTransfers);
        static Started trees;
        for (auto [record, tree] : {std::pair{&UICanvas::typeRecord, &trees.canvas},
                                    std::pair{&UICanvasGroup::typeRecord, &trees.group}}) {
            NativeObject* object = ProduceResetObject(*record);
            FieldTree::BuildForObject(*object, *tree, 0);
            NativeObject::Destroy(object);
        }
        return &trees;
    }();
    return *started;
}

// root (canvas) > holder (the read component) > leaf (canvas renderer).
void Load(EnabledComponent& component, bool isCanvas)
{
    Entity* root = Entity::CreateWithComponents("root", {"AnchoredTransform", "UICanvas"});
    auto* rootCanvas = static_cast<UICanvas*>(root->QueryComponentByTypeRange(UICanvas::typeRecord));
    rootCanvas->SetRenderMode(UICanvasRenderMode::ScreenSpaceOverlay);
    Entity* holder = Entity::CreateWithComponents("holder", {"AnchoredTransform"});
    Transform::SetParent(holder->GetTransform(), root->GetTransform(), 0);
    Entity* leaf = Entity::CreateWithComponents("leaf", {"AnchoredTransform", "UICanvasRenderer"});
    Transform::SetParent(leaf->GetTransform(), holder->GetTransform(), 0);
    holder->AddComponentInternal(&component);
    component.OnLoaded(LoadMode::AfterRead);
    component.OnLoaded(LoadMode::FieldsAnimated);
    if (isCanvas)
        static_cast<UICanvas&>(component).OnValidateRoot();
    for (UICanvas* canvas : {rootCanvas, isCanvas ? static_cast<UICanvas*>(&component) : nullptr})
        if (canvas != nullptr) {
            canvas->MarkDirty(UIInstructionDirty::List);
            canvas->RebuildInstructions();
            UICanvasManager::Get()->SyncDirtyRenderers(canvas);
            canvas->FitRootToScreen(true);
        }
    DestroyEntityHierarchy(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Started& trees = StartOnce();
    const uint8_t options = data[0];
    const bool group = (options & 1) != 0;
    const uint8_t context = uint8_t(((options >> 1) & 3) % 3);
    const FuzzReadContext kind = context == 2   ? FuzzReadContext::ByName
                                 : context == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::Native;
    NativeObject* object = ProduceResetObject(group ? UICanvasGroup::typeRecord : UICanvas::typeRecord);
    ReadObjectFromFuzzInput(*object, kind, group ? &trees.group : &trees.canvas, (options & 0x80) != 0, data + 1,
                            size - 1);
    // The entity takes the component with it.
    Load(*static_cast<EnabledComponent*>(object), !group);
    return 0;
}
