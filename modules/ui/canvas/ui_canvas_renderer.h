#pragma once
// UICanvasRenderer (persistent id 222, base Component): how anything drawn on a canvas enters
// it. It holds a mesh of up to eight drawn submeshes, a material list and a pop material list
// (drawn after everything below the renderer), a main and an alpha texture, a colour, an
// optional clip rectangle and a cull byte. It draws nothing itself: it keeps up to two
// instructions of its canvas's instruction list current. Every change sets change bits and
// puts the renderer in its canvas's dirty set; the canvas syncs the set once a frame, writing
// only what the bits name.
//
// Stores nothing beyond the component's fields. Main thread only; removal waits for the
// canvas's batch fence before it lets go of its instructions.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "modules/ui/canvas/ui_instruction_list.h"
#include "objects/component.h"
#include "objects/object_ref.h"

class Material;
class Mesh;
class Texture;
class UICanvas;

// What a sync writes into the attached instructions.
namespace UICanvasRendererDirty {
constexpr uint16_t CanvasBounds = 0x001;  // canvas bounds, both rect forms, the flat byte
constexpr uint16_t Matrix = 0x002;
constexpr uint16_t LocalBounds = 0x004;
constexpr uint16_t Materials = 0x008;  // materials, active count, textures and their parameters
constexpr uint16_t Clip = 0x010;
constexpr uint16_t MeshData = 0x020;  // mesh data, submeshes, active count, the totals
constexpr uint16_t Colour = 0x040;
constexpr uint16_t GroupAlpha = 0x080;
constexpr uint16_t InstructionIndex = 0x100;
constexpr uint16_t Totals = 0x200;  // the contributions and the cull byte
constexpr uint16_t EvenWhileInactive = 0x400;
constexpr uint16_t CanvasRelative = 0x800;  // writes of 0x001, 0x002, 0x010 also rebuild draw data
constexpr uint16_t All = 0xbff;
}  // namespace UICanvasRendererDirty

class UICanvasRenderer : public Component {
public:
    static constexpr int32_t PersistentId = 222;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    UICanvasRenderer(MemoryLabel label, CreateMode mode);
    ~UICanvasRenderer() override;

    void OnLoaded(LoadMode mode) override;
    void WillBeDestroyed() override;

    // ---- Operations (each marks its bits and joins the canvas's dirty set) ------------------------
    void SetColor(const float (&colour)[4]);
    void SetCull(bool value);
    void EnableRectClipping(const float (&rect)[4]);
    void DisableRectClipping();
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    void SetMesh(Mesh* mesh);
    void SetMaterialCount(int32_t count);
    void SetPopMaterialCount(int32_t count);
    // An index not below the list size is reported and changes nothing.
    void SetMaterial(Material* material, int32_t index);
    void SetPopMaterial(Material* material, int32_t index);
    Material* GetMaterial(int32_t index) const;
    Material* GetPopMaterial(int32_t index) const;
    void SetHasPopInstruction(bool value);
    void Clear();

    // ---- Canvas side ---------------------------------------------------------------------------
    // Writes the bits' parts into the attached instructions and clears the bits.
    void SyncInstructions();
    // The main (pop false) or pop slot takes a new instruction of the canvas's list.
    void AttachToCanvas(UICanvas* canvas, bool pop);
    void FindCanvas();
    void OnTransformMessage(uint32_t changeBits);
    void OnGroupChanged();
    void OnHierarchyChanged();
    // Leaves the canvas's dirty set and forgets the canvas.
    void ForgetCanvas();
    void MarkListForRebuild();
    void SetCanvasMoved() { canvasMoved = 1; }

    // ---- Queries -------------------------------------------------------------------------------
    UICanvas* GetCanvas() const { return canvas; }
    uint16_t GetChangeBits() const { return changeBits; }
    const float* GetColor() const { return colour; }
    bool GetCull() const { return cull != 0; }
    bool HasRectClipping() const { return clipEnabled != 0; }
    bool HasPopInstruction() const { return pop != 0; }
    int32_t GetMaterialCount() const { return int32_t(materials.Size()); }
    int32_t GetPopMaterialCount() const { return int32_t(popMaterials.Size()); }
    int32_t GetVertexContribution() const { return vertexContribution; }
    int32_t GetIndexContribution() const { return indexContribution; }
    uint8_t GetTextureKindFlag() const { return textureKindFlag; }
    const UIInstructionSlot& MainSlot() const { return mainSlot; }
    const UIInstructionSlot& PopSlot() const { return popSlot; }
    UIInstructionSlot& MainSlot() { return mainSlot; }
    UIInstructionSlot& PopSlot() { return popSlot; }
    // The instruction of the slot (null when detached).
    UIRenderInstruction* InstructionOf(const UIInstructionSlot& slot) const;
    // The active count an instruction of a material list of the given size gets.
    int32_t ActiveCount(uint32_t materialCount) const;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Component::Fields(visitor);
    }

private:
    void Mark(uint16_t bits);
    void LeaveDirtySet();
    void MarkAncestorsForRebuild();
    void WriteInstruction(UIRenderInstruction& instruction, const UIInstructionSlot& slot, uint16_t bits);

    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    SharedMeshData* meshData = nullptr;  // counted reference
    MinMaxAABB localBounds = EmptyCanvasBounds();
    DynamicArray<SubMesh> submeshes{CanvasArrayLabel};
    DynamicArray<ObjectRef> materials{CanvasArrayLabel};
    DynamicArray<ObjectRef> popMaterials{CanvasArrayLabel};
    int32_t texture = 0;
    int32_t alphaTexture = 0;
    float textureParameters[4] = {};
    uint8_t textureKindFlag = 0;
    uint16_t changeBits = 0;
    uint8_t cull = 0;
    uint8_t clipEnabled = 0;
    float clipRect[4] = {};
    uint8_t pop = 0;
    UICanvas* canvas = nullptr;
    int32_t vertexContribution = 0;
    int32_t indexContribution = 0;
    uint8_t canvasMoved = 0;
    UIInstructionSlot mainSlot;
    UIInstructionSlot popSlot;
};
