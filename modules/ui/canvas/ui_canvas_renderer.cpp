/*
 * Keeps one UI element's mesh, materials, colour, clipping and cull state, and copies it into a
 * main and an optional pop instruction in a canvas's instruction list. Setters store a value and
 * call Mark, which gathers change bits and queues the renderer with the canvas manager;
 * SyncInstructions later writes just the marked parts and clears the bits. Changes to order or
 * membership take another path and mark the whole list instead. The canvas link and the slots'
 * list are separate: a new canvas can be recorded while the slots still sit in the old list, until
 * AttachToCanvas moves them.
 */
#include "modules/ui/canvas/ui_canvas_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/texture/texture.h"
#include "math/aabb_transform.h"
#include "modules/ui/canvas/ui_batching.h"
#include "modules/ui/canvas/ui_canvas.h"
#include "modules/ui/canvas/ui_canvas_group.h"
#include "modules/ui/canvas/ui_canvas_manager.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/non_object_types.h"
#include "objects/transform/transform.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

constexpr const char* MaterialIndexMessage = "The canvas renderer's material index is not below its material count";
// On their own these bits refresh instruction fields without rebuilding draw data; they cause a
// rebuild when CanvasRelative is set with them.
constexpr uint16_t RelativeBits = UICanvasRendererDirty::CanvasBounds | UICanvasRendererDirty::Matrix |
                                  UICanvasRendererDirty::Clip;
// Covers the low ten bits. SyncInstructions masks with it when deciding on a draw data rebuild,
// and tests CanvasRelative separately.
constexpr uint16_t WrittenBits = 0x3FF;

Transform* TransformOf(const Component* component)
{
    Entity* entity = component->GetEntity();
    return entity != nullptr ? entity->GetTransform() : nullptr;
}

// The walk starts at the given transform, so a canvas on the renderer's own entity wins over one
// further up. A null transform or a chain without a canvas gives null.
UICanvas* FindCanvasInParents(Transform* transform)
{
    for (Transform* at = transform; at != nullptr; at = at->GetParent())
        if (Entity* entity = at->GetEntity())
            if (Component* canvas = entity->QueryComponentByTypeRange(UICanvas::typeRecord))
                return static_cast<UICanvas*>(canvas);
    return nullptr;
}

bool EntityActive(const Component* component)
{
    Entity* entity = component->GetEntity();
    return entity != nullptr && entity->IsActive();
}

// A null canvas counts as not pixel perfect, so callers need no check of their own.
bool PixelPerfectOutsideWorld(UICanvas* canvas)
{
    return canvas != nullptr && canvas->RootRenderMode() != UICanvasRenderMode::WorldSpace &&
           canvas->PixelPerfectRoot();
}

void HandleTransformChanged(NativeObject* receiver, int32_t, MessageData* data)
{
    static_cast<UICanvasRenderer*>(receiver)->OnTransformMessage(static_cast<uint32_t>(data->AsInteger()));
}

void HandleGroupChanged(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<UICanvasRenderer*>(receiver)->OnGroupChanged();
}

void HandleHierarchyChanged(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<UICanvasRenderer*>(receiver)->OnHierarchyChanged();
}

void InitialiseRendererClass()
{
    MessageTable& table = MessageTable::Get();
    // The transform message is registered with an integer payload because its handler reads the
    // change flags from it; the other two handlers ignore their data.
    table.RegisterHandler(UICanvasRenderer::typeRecord, TransformChangedMessage, &HandleTransformChanged,
                          GetNonObjectTypeRecord(NonObjectTypeId::Integer));
    table.RegisterHandler(UICanvasRenderer::typeRecord, CanvasGroupChangedMessage, &HandleGroupChanged, nullptr);
    table.RegisterHandler(UICanvasRenderer::typeRecord, CanvasHierarchyChangedMessage, &HandleHierarchyChanged,
                          nullptr);
}

}  // namespace

void UICanvasRenderer::RegisterClass()
{
    RegisterNativeClass<UICanvasRenderer, Component>("UICanvasRenderer", {
        .flags = ClassFlagFlag2,
        .classNamespace = "Engine",
        .initialise = &InitialiseRendererClass,
    });
}

void UICanvasRenderer::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<UICanvasRenderer>::routines);
}

UICanvasRenderer::UICanvasRenderer(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

// Both lists and the manager's set refer to this renderer by address, so it must leave them before
// its memory goes. The mesh data reference dropped last is the renderer's own; instructions hold
// separate ones.
UICanvasRenderer::~UICanvasRenderer()
{
    if (mainSlot.list != nullptr)
        mainSlot.list->Detach(mainSlot);
    if (popSlot.list != nullptr)
        popSlot.list->Detach(popSlot);
    LeaveDirtySet();
    if (meshData != nullptr)
        meshData->Release();
}

// ======== Marking ========

void UICanvasRenderer::Mark(uint16_t bits)
{
    // Bits are stored before the manager is asked, and they stay stored when there is no manager
    // or AddDirty declines, as it does for a null canvas. They then wait for a later sync.
    changeBits = uint16_t(changeBits | bits);
    if (UICanvasManager* manager = UICanvasManager::Get())
        manager->AddDirty(canvas, this);
}

void UICanvasRenderer::LeaveDirtySet()
{
    // The set is looked up by the canvas, so this must run while the canvas field still names the
    // old canvas. Changing the field first would leave the renderer in a set it can no longer
    // find.
    if (UICanvasManager* manager = UICanvasManager::Get())
        if (canvas != nullptr)
            manager->RemoveDirty(canvas, this);
}

void UICanvasRenderer::ForgetCanvas()
{
    LeaveDirtySet();
    canvas = nullptr;
}

// Goes through the slot's list and not the canvas field, so it reaches the list that holds the
// instruction even after the canvas link was dropped.
void UICanvasRenderer::MarkListForRebuild()
{
    if (mainSlot.list != nullptr)
        mainSlot.list->MarkDirty(UIInstructionDirty::List);
}

// ======== Operations ========

void UICanvasRenderer::SetColor(const float (&value)[4])
{
    // There is no comparison here: setting the same colour again still queues a sync and a draw
    // data rebuild.
    std::memcpy(colour, value, sizeof(colour));
    Mark(UICanvasRendererDirty::CanvasRelative | UICanvasRendererDirty::Colour);
}

void UICanvasRenderer::SetCull(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    if (byte == cull)
        return;
    cull = byte;
    // Totals is marked because a culled renderer counts as zero vertices and indices in its list.
    Mark(UICanvasRendererDirty::CanvasRelative | UICanvasRendererDirty::Totals);
}

void UICanvasRenderer::EnableRectClipping(const float (&rect)[4])
{
    // The rectangle is kept while clipping is off, so the enabled flag must be tested too, or
    // turning clipping back on with the same rectangle would do nothing. The comparison is by
    // bytes: 0.0 and -0.0 count as different.
    if (clipEnabled != 0 && std::memcmp(rect, clipRect, sizeof(clipRect)) == 0)
        return;
    std::memcpy(clipRect, rect, sizeof(clipRect));
    clipEnabled = 1;
    Mark(UICanvasRendererDirty::CanvasRelative | UICanvasRendererDirty::Clip);
}

void UICanvasRenderer::DisableRectClipping()
{
    if (clipEnabled == 0)
        return;
    clipEnabled = 0;
    Mark(UICanvasRendererDirty::CanvasRelative | UICanvasRendererDirty::Clip);
}

void UICanvasRenderer::SetTexture(Texture* value)
{
    // An id of 0 stands for no texture, here and in the instruction.
    const int32_t id = value != nullptr ? int32_t(value->GetTextureId()) : 0;
    const uint8_t kind = value != nullptr && value->GetCanvasTextureKind() == 1 ? 1 : 0;
    // Has to be worked out before the two fields are overwritten below.
    const bool changed = id != texture || kind != textureKindFlag;
    texture = id;
    textureKindFlag = kind;
    if (value != nullptr) {
        textureParameters[0] = value->GetTexelWidth();
        textureParameters[1] = value->GetTexelHeight();
        textureParameters[2] = float(value->GetGLWidth());
        textureParameters[3] = float(value->GetGLHeight());
    } else {
        std::memset(textureParameters, 0, sizeof(textureParameters));
    }
    if (changed)
        Mark(UICanvasRendererDirty::CanvasRelative | UICanvasRendererDirty::Materials);
}

void UICanvasRenderer::SetAlphaTexture(Texture* value)
{
    const int32_t id = value != nullptr ? int32_t(value->GetTextureId()) : 0;
    if (id == alphaTexture)
        return;
    alphaTexture = id;
    Mark(UICanvasRendererDirty::CanvasRelative | UICanvasRendererDirty::Materials);
}

void UICanvasRenderer::SetMesh(Mesh* mesh)
{
    if (meshData != nullptr) {
        // Drops the renderer's own reference only. An instruction written earlier keeps the old
        // data alive through its own reference until the next sync replaces it.
        meshData->Release();
        meshData = nullptr;
    }
    submeshes.Resize(0);
    // Stays in place for a null mesh, and WriteInstruction passes empty bounds through
    // untransformed.
    localBounds = EmptyCanvasBounds();
    if (mesh != nullptr) {
        meshData = mesh->AcquireSharedData();
        const AABB& bounds = mesh->GetBounds();
        // Turns centre and half-size into corners: centre 2 with extent 3 on an axis gives -1 to
        // 5.
        localBounds = MinMaxAABB(Vector3f(bounds.center.x - bounds.extents.x, bounds.center.y - bounds.extents.y,
                                          bounds.center.z - bounds.extents.z),
                                 Vector3f(bounds.center.x + bounds.extents.x, bounds.center.y + bounds.extents.y,
                                          bounds.center.z + bounds.extents.z));
        const uint32_t count = mesh->GetSubMeshCount();
        if (count > uint32_t(MaxCanvasSubmeshes)) {
            char message[256];
            std::snprintf(message, sizeof(message),
                          "The mesh '%s' has %u submeshes; a canvas renderer draws only the first %d", mesh->GetName(),
                          count, MaxCanvasSubmeshes);
            ReportAt(message, ReportMode::Warning, mesh->GetInstanceId());
        }
        // Every submesh is stored, even those over the limit; the limit is applied again wherever
        // the list is read.
        for (uint32_t i = 0; i < count; ++i)
            submeshes.PushBack(mesh->GetSubMesh(i));
    }
    // Marked for a null mesh too, so the sync clears the instruction's mesh, submeshes and bounds.
    Mark(UICanvasRendererDirty::CanvasRelative | UICanvasRendererDirty::MeshData | UICanvasRendererDirty::LocalBounds |
         UICanvasRendererDirty::CanvasBounds);
}

namespace {

void ResizeReferences(DynamicArray<ObjectRef>& list, int32_t count)
{
    // A negative count is treated as zero, since converting it directly to unsigned would ask for
    // a huge list. Zero-filled entries mean no material, matching the id StoreMaterial writes for
    // null.
    const uint32_t size = count > 0 ? uint32_t(count) : 0u;
    list.ResizeZeroFilled(size, CanvasArrayLabel);
}

}  // namespace

void UICanvasRenderer::SetMaterialCount(int32_t count)
{
    ResizeReferences(materials, count);
    Mark(UICanvasRendererDirty::CanvasRelative | UICanvasRendererDirty::Materials);
}

void UICanvasRenderer::SetPopMaterialCount(int32_t count)
{
    ResizeReferences(popMaterials, count);
    Mark(UICanvasRendererDirty::CanvasRelative | UICanvasRendererDirty::Materials);
}

namespace {

// False (reported) when the index is outside the list.
bool StoreMaterial(DynamicArray<ObjectRef>& list, Material* material, int32_t index, bool& changed)
{
    changed = false;
    // The sign is tested before the cast, because -1 would otherwise become a very large unsigned
    // index.
    if (index < 0 || uint32_t(index) >= list.Size()) {
        ReportAt(MaterialIndexMessage, ReportMode::Error);
        return false;
    }
    const int32_t id = material != nullptr ? material->GetInstanceId() : 0;
    // Storing the same material succeeds but leaves changed false, so the callers queue no sync.
    if (list[uint32_t(index)].instanceId == id)
        return true;
    list[uint32_t(index)].instanceId = id;
    changed = true;
    return true;
}

// Gives null, without a report, for an index outside the list, an id that no longer resolves to an
// object, or an object that is not a material.
Material* ResolveMaterial(const DynamicArray<ObjectRef>& list, int32_t index)
{
    if (index < 0 || uint32_t(index) >= list.Size())
        return nullptr;
    NativeObject* object = list[uint32_t(index)].Dereference();
    return object != nullptr && object->IsDerivedFrom(Material::typeRecord) ? static_cast<Material*>(object) : nullptr;
}

}  // namespace

void UICanvasRenderer::SetMaterial(Material* material, int32_t index)
{
    bool changed = false;
    if (StoreMaterial(materials, material, index, changed) && changed)
        Mark(UICanvasRendererDirty::CanvasRelative | UICanvasRendererDirty::Materials);
}

void UICanvasRenderer::SetPopMaterial(Material* material, int32_t index)
{
    bool changed = false;
    if (StoreMaterial(popMaterials, material, index, changed) && changed)
        Mark(UICanvasRendererDirty::CanvasRelative | UICanvasRendererDirty::Materials);
}

Material* UICanvasRenderer::GetMaterial(int32_t index) const { return ResolveMaterial(materials, index); }
Material* UICanvasRenderer::GetPopMaterial(int32_t index) const { return ResolveMaterial(popMaterials, index); }

void UICanvasRenderer::SetHasPopInstruction(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    if (byte == pop)
        return;
    pop = byte;
    // The flag decides how many instructions the renderer needs, which field bits cannot change,
    // so the canvas's list is marked instead. Without a canvas the flag is just stored.
    if (canvas != nullptr)
        canvas->MarkDirty(UIInstructionDirty::List);
}

// Resets mesh, colour, materials and textures; cull, clipping and the pop flag keep their values.
// Because it marks the renderer, it can put it back into the manager's set, which WillBeDestroyed
// has to allow for.
void UICanvasRenderer::Clear()
{
    SetMesh(nullptr);
    colour[0] = colour[1] = colour[2] = colour[3] = 1.0f;
    materials.Resize(0);
    if (texture != 0 || textureKindFlag != 0 || textureParameters[2] != 0.0f || textureParameters[3] != 0.0f) {
        texture = 0;
        textureKindFlag = 0;
        std::memset(textureParameters, 0, sizeof(textureParameters));
        Mark(UICanvasRendererDirty::CanvasRelative | UICanvasRendererDirty::Materials);
    }
    if (alphaTexture != 0) {
        alphaTexture = 0;
        Mark(UICanvasRendererDirty::CanvasRelative | UICanvasRendererDirty::Materials);
    }
    // Runs whether or not a texture was set, so clearing an already clear renderer still queues
    // it.
    Mark(0xc6d);
}

// A submesh is drawn only when it also has a material: 3 submeshes with 2 materials give 2,
// provided the fixed limit is not lower.
int32_t UICanvasRenderer::ActiveCount(uint32_t materialCount) const
{
    return int32_t(std::min({materialCount, submeshes.Size(), uint32_t(MaxCanvasSubmeshes)}));
}

UIRenderInstruction* UICanvasRenderer::InstructionOf(const UIInstructionSlot& slot) const
{
    return slot.list != nullptr ? slot.list->InstructionOf(slot) : nullptr;
}

// ======== Sync ========

void UICanvasRenderer::WriteInstruction(UIRenderInstruction& instruction, const UIInstructionSlot& slot, uint16_t bits)
{
    using namespace UICanvasRendererDirty;
    // Both slots share this writer; the slot's address decides whether the main or the pop
    // materials are used.
    const bool popSlotWrite = &slot == &popSlot;
    if ((bits & InstructionIndex) != 0)
        instruction.instructionIndex = slot.instructionIndex;
    if ((bits & Matrix) != 0) {
        Transform* transform = TransformOf(this);
        // The canvas matrix is multiplied by the local-to-world matrix on its right, so a point
        // goes to world space first and then through the canvas matrix. Without a transform the
        // canvas matrix stands alone.
        instruction.matrix = slot.list->canvasMatrix;
        if (transform != nullptr)
            instruction.matrix.MultiplyAssign(transform->GetLocalToWorldMatrix());
    }
    if ((bits & Totals) != 0)
        instruction.cull = cull;
    if ((bits & MeshData) != 0) {
        // The instruction may already hold this same mesh data. Releasing before retaining cannot
        // drop the count to zero then, because the renderer has a reference of its own.
        if (instruction.meshData != nullptr)
            instruction.meshData->Release();
        instruction.meshData = meshData;
        if (meshData != nullptr)
            meshData->Retain();
        const uint32_t count = std::min(submeshes.Size(), uint32_t(MaxCanvasSubmeshes));
        for (uint32_t i = 0; i < uint32_t(MaxCanvasSubmeshes); ++i) {
            // Entries past the count are reset, or submeshes of an earlier, larger mesh would
            // linger.
            if (i < count)
                instruction.submeshes[i] = submeshes[i];
            else
                instruction.submeshes[i].InitDefault();
        }
        // Worked out here and again under Materials, since either a new mesh or a new material
        // list can change the smaller count.
        instruction.activeCount = ActiveCount((popSlotWrite ? popMaterials : materials).Size());
    }
    if ((bits & LocalBounds) != 0)
        instruction.localBounds = localBounds;
    // Reads the matrix and local bounds back from the instruction, so it must follow the blocks
    // that write them. When just one of them was marked, the other keeps its value from an earlier
    // sync.
    if ((bits & CanvasBounds) != 0) {
        if (IsEmptyCanvasBounds(instruction.localBounds))
            instruction.canvasBounds = EmptyCanvasBounds();
        else
            instruction.canvasBounds = TransformMinMaxAABB(instruction.localBounds, instruction.matrix);
        instruction.rect = RectFormsOfBounds(instruction.canvasBounds);
        const MinMaxAABB& b = instruction.canvasBounds;
        // Flat means both ends of the box lie within the tolerance of z = 0 after the matrix is
        // applied, not merely that the box is thin: one from z = 5 to 5 is thin, but flat only if
        // the tolerance reaches 5.
        instruction.flat = std::fabs(b.min.z) <= UIBatching::FlatZTolerance &&
                                   std::fabs(b.max.z) <= UIBatching::FlatZTolerance
                               ? 1
                               : 0;
    }
    if ((bits & Clip) != 0) {
        instruction.clipEnabled = clipEnabled;
        std::memcpy(instruction.clipRect, clipRect, sizeof(clipRect));
    }
    if ((bits & Colour) != 0)
        std::memcpy(instruction.colour, colour, sizeof(colour));
    if ((bits & GroupAlpha) != 0)
        instruction.groupAlpha = UICanvasGroup::AlphaBetween(TransformOf(this),
                                                             canvas != nullptr ? TransformOf(canvas) : nullptr, 1.0f);
    if ((bits & Materials) != 0) {
        const DynamicArray<ObjectRef>& list = popSlotWrite ? popMaterials : materials;
        // Fills the whole fixed array, with 0 past the end of the list, so a shortened list leaves
        // no old ids behind.
        for (uint32_t i = 0; i < uint32_t(MaxCanvasSubmeshes); ++i)
            instruction.materials[i] = i < list.Size() ? list[i].instanceId : 0;
        instruction.activeCount = ActiveCount(list.Size());
        instruction.texture = texture;
        instruction.alphaTexture = alphaTexture;
        std::memcpy(instruction.textureParameters, textureParameters, sizeof(textureParameters));
        instruction.textureKindFlag = textureKindFlag;
    }
    instruction.ownerInstanceId = GetInstanceId();
}

void UICanvasRenderer::SyncInstructions()
{
    using namespace UICanvasRendererDirty;
    // Without a main instruction there is nowhere to write, so the bits are kept for the sync
    // after the renderer is attached.
    if (mainSlot.list == nullptr || changeBits == 0)
        return;
    // An inactive renderer keeps its bits too, unless one of them belongs to the group that is
    // written even then.
    if (!EntityActive(this) && (changeBits & EvenWhileInactive) == 0)
        return;
    const uint16_t bits = changeBits;
    UIInstructionList& list = *mainSlot.list;
    for (UIInstructionSlot* slot : {&mainSlot, &popSlot})
        if (UIRenderInstruction* instruction = InstructionOf(*slot))
            WriteInstruction(*instruction, *slot, bits);
    // The list's totals are adjusted by the difference from this renderer's last contribution, so
    // other renderers need no recount. A mesh of 100 vertices that gains a pop instruction goes
    // from 100 to 200 and adds 100; culling it afterwards contributes 0 and takes 200 away.
    if ((bits & (Totals | MeshData)) != 0) {
        int32_t vertices = 0;
        int32_t indices = 0;
        if (cull == 0) {
            const uint32_t count = std::min(submeshes.Size(), uint32_t(MaxCanvasSubmeshes));
            for (uint32_t i = 0; i < count; ++i) {
                vertices += int32_t(submeshes[i].vertexCount);
                indices += int32_t(submeshes[i].indexCount);
            }
            // The pop instruction draws the same submeshes a second time.
            if (pop != 0) {
                vertices *= 2;
                indices *= 2;
            }
        }
        list.vertexTotal += vertices - vertexContribution;
        list.indexTotal += indices - indexContribution;
        vertexContribution = vertices;
        indexContribution = indices;
    }
    // Matrix, bounds and clip bits alone leave the draw data as it is. The same bits with
    // CanvasRelative mark it, as does a written bit outside that group.
    const bool rebuildsDrawData = (bits & WrittenBits & ~RelativeBits) != 0 ||
                                  ((bits & CanvasRelative) != 0 && (bits & RelativeBits) != 0);
    if (rebuildsDrawData)
        list.MarkDirty(UIInstructionDirty::DrawData);
    changeBits = 0;
}

// Handles one slot per call, so a renderer with a pop instruction needs two calls. A null target
// detaches the slot and adds it nowhere.
void UICanvasRenderer::AttachToCanvas(UICanvas* target, bool popInstruction)
{
    // Comes before the canvas field changes, because the old canvas is the key to the set being
    // left.
    if (target != canvas)
        LeaveDirtySet();
    canvas = target;
    UIInstructionSlot& slot = popInstruction ? popSlot : mainSlot;
    // A slot belongs to one list at a time, so it leaves the old one before it is added to the
    // next.
    if (slot.list != nullptr)
        slot.list->Detach(slot);
    if (target != nullptr)
        target->Instructions().AddInstruction(slot);
    // With nothing recorded as contributed, the next sync adds the full counts to the list instead
    // of a difference measured against the previous one.
    vertexContribution = 0;
    indexContribution = 0;
    // A newly added instruction has none of this renderer's values yet, so every part has to be
    // written.
    Mark(UICanvasRendererDirty::All);
}

// ======== Canvas links ========

void UICanvasRenderer::MarkAncestorsForRebuild()
{
    if (canvas == nullptr)
        return;
    // Starts above the renderer's own canvas and stops after marking the first ancestor that has
    // instructions. If the parent is empty and the grandparent is not, both are marked and
    // anything higher is left alone.
    for (UICanvas* at = canvas->GetParentCanvas(); at != nullptr; at = at->GetParentCanvas()) {
        at->MarkDirty(UIInstructionDirty::List);
        if (!at->Instructions().IsEmpty())
            break;
    }
}

void UICanvasRenderer::FindCanvas()
{
    UICanvas* found = FindCanvasInParents(TransformOf(this));
    if (found != canvas)
        LeaveDirtySet();
    canvas = found;
    if (canvas != nullptr) {
        canvas->MarkDirty(UIInstructionDirty::List);
        // The slots can still be in the previous canvas's list, which must be rebuilt as well as
        // the new one.
        if (mainSlot.list != nullptr && mainSlot.list != &canvas->Instructions())
            mainSlot.list->MarkDirty(UIInstructionDirty::List);
        MarkAncestorsForRebuild();
    } else {
        // No canvas was found above, but the list still holding the main slot needs to know.
        MarkListForRebuild();
    }
}

void UICanvasRenderer::OnTransformMessage(uint32_t c)
{
    // An inactive renderer ignores movement, yet it still follows a change of parent, or its
    // canvas link would go stale.
    if (!EntityActive(this) && (c & UICanvas::ParentChanged) == 0)
        return;
    // The flag serves for one message and is cleared even when the short path is not taken. That
    // path marks without CanvasRelative, so these bits alone refresh the instruction without a
    // draw data rebuild.
    if (canvasMoved != 0) {
        canvasMoved = 0;
        if ((c & 0x10) != 0 && !PixelPerfectOutsideWorld(canvas)) {
            Mark(UICanvasRendererDirty::CanvasBounds | UICanvasRendererDirty::Matrix | UICanvasRendererDirty::Clip);
            return;
        }
    }
    bool found = false;
    bool listMarked = false;
    if ((c & UICanvas::ParentChanged) != 0) {
        FindCanvas();
        found = true;
    }
    if ((c & UICanvas::ChildrenChanged) != 0 && mainSlot.list != nullptr) {
        mainSlot.list->MarkDirty(UIInstructionDirty::List);
        listMarked = true;
    }
    if ((c & (UICanvas::PositionChanged | UICanvas::RotationChanged | UICanvas::ScaleChanged)) != 0 &&
        PixelPerfectOutsideWorld(canvas)) {
        MessageData data;
        // The entity is not null here. Without one, the first test lets through just a parent
        // change, FindCanvas then leaves the canvas null, and the pixel-perfect condition fails.
        GetEntity()->SendMessage(CanvasSettingsChangedMessage, &data);
    }
    // Skipped when a list was already marked above. A parent change that finds no canvas while the
    // renderer is in no list has marked nothing, so its bits are still recorded.
    const bool skip = (found && (canvas != nullptr || mainSlot.list != nullptr)) || listMarked;
    if (!skip)
        Mark(UICanvasRendererDirty::CanvasRelative | UICanvasRendererDirty::CanvasBounds |
             UICanvasRendererDirty::Matrix | UICanvasRendererDirty::Clip);
}

void UICanvasRenderer::OnGroupChanged() { Mark(UICanvasRendererDirty::CanvasRelative | UICanvasRendererDirty::GroupAlpha); }

// The canvas is cleared last because both the ancestor walk and the removal from the set start
// from it. The slots stay in their list.
void UICanvasRenderer::OnHierarchyChanged()
{
    MarkAncestorsForRebuild();
    LeaveDirtySet();
    canvas = nullptr;
}

void UICanvasRenderer::OnLoaded(LoadMode mode)
{
    Component::OnLoaded(mode);
    if (!EntityActive(this))
        return;
    // A renderer in no list looks for its canvas unless Bit1 is set; one already in a list only
    // asks for a rebuild, and only when activated.
    if (mainSlot.list == nullptr && !HasAnyLoadBit(mode, LoadMode::Bit1))
        FindCanvas();
    else if (mainSlot.list != nullptr && HasAnyLoadBit(mode, LoadMode::Activated))
        MarkListForRebuild();
}

void UICanvasRenderer::WillBeDestroyed()
{
    // Waits before the slots are detached and the mesh data released, so neither happens ahead of
    // the canvas's batches.
    if (canvas != nullptr)
        canvas->WaitForBatches();
    if (mainSlot.list != nullptr)
        mainSlot.list->Detach(mainSlot);
    if (popSlot.list != nullptr)
        popSlot.list->Detach(popSlot);
    Clear();
    // Must follow Clear, whose marks can queue the renderer again; in the other order the manager
    // could keep a pointer to a destroyed renderer.
    LeaveDirtySet();
    Component::WillBeDestroyed();
}
