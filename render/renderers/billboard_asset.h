#pragma once
// BillboardAsset (persistent id 226, base NamedObject): a camera-facing impostor of an
// object, such as a tree seen from far away. It owns one reference to its BillboardData (the
// quad's size, the outline mesh and one texture rectangle per image around the vertical
// axis) and names the material holding the image atlas. Billboard renderers and the
// terrain's tree billboards draw it (billboard_batcher.h).
//
// Users (billboard renderers) link a node of their own into the asset's user list: new users
// go to the front, notifications walk from the oldest. A size change or a load tells every
// user OnAssetChanged; the pre-destroy step tells them OnAssetDestroyed, unlinks them all and
// drops the data block, which render nodes still drawing keep alive by their own references.
//
// Every write unshares the data block first, so render nodes keep drawing the block they
// referenced. The array setters copy exactly the count given; after every change of the
// vertices or indices, and after every read, the block checks its indices against its vertex
// count, and a block that fails is drawn by nobody, with one warning naming the asset. A
// stream read that fails (a stored count beyond the data) leaves the asset empty.
//
// Stored form, class version 2: the NamedObject fields, `width`, `bottom`, `height` (floats),
// `imageTexCoords` (u32 count, four floats each), `vertices` (u32 count, two floats each),
// `indices` (u32 count, u16 each), alignment, `material` (a reference). By name, data stored
// at version 1 also holds `rotated` (one byte per image): the images flagged there have the z
// and w of their rectangle negated. Main thread; render jobs only read a block through their
// own reference.

#include <cstdint>

#include "core/base/list_node.h"
#include "core/containers/dynamic_array.h"
#include "math/aabb.h"
#include "objects/named_object.h"
#include "objects/object_ref.h"
#include "render/renderers/billboard_data.h"

class Camera;
class PropertySheet;

// What a billboard asset tells those who draw it.
class BillboardAssetUser {
public:
    virtual void OnAssetDestroyed() = 0;
    virtual void OnAssetChanged() = 0;

protected:
    ~BillboardAssetUser() = default;
};

// A user's link in an asset's user list.
struct BillboardAssetUserNode : ListNode {
    BillboardAssetUser* user = nullptr;
};

// One stored index of the outline.
struct StoredBillboardIndex {
    uint16_t& value;
    static constexpr const char* TypeName = "BillboardIndex";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 2;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt16("index", value);
    }
};

class BillboardAsset : public NamedObject {
public:
    static constexpr int32_t PersistentId = 226;
    static constexpr uint32_t ClassFlags = 256;
    static constexpr int32_t ClassVersion = 2;
    // Data stored at this version or before carries the rotated-image flags.
    static constexpr int32_t LastRotatedFlagsVersion = 1;
    // Meta flag of the image rectangles' element node.
    static constexpr uint32_t ImageElementMetaFlags = 0x200000;
    // The label scripts create assets under.
    static constexpr MemoryLabel ScriptCreationLabel = Label50;
    static constexpr const char* WidthFieldName = "width";
    static constexpr const char* BottomFieldName = "bottom";
    static constexpr const char* HeightFieldName = "height";
    static constexpr const char* ImageTexCoordsFieldName = "imageTexCoords";
    static constexpr const char* VerticesFieldName = "vertices";
    static constexpr const char* IndicesFieldName = "indices";
    static constexpr const char* MaterialFieldName = "material";
    static constexpr const char* RotatedFlagsFieldName = "rotated";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // An empty data block under the same label, no material, no users.
    BillboardAsset(MemoryLabel label, CreateMode mode);
    ~BillboardAsset() override;

    float GetWidth() const { return data->width; }
    float GetHeight() const { return data->height; }
    float GetBottom() const { return data->bottom; }
    int32_t GetImageCount() const { return int32_t(data->imageTexCoords.Size()); }
    int32_t GetVertexCount() const { return int32_t(data->vertices.Size()); }
    int32_t GetIndexCount() const { return int32_t(data->indices.Size()); }
    // Nothing when equal to the current value; else unshare, store, tell every user.
    void SetWidth(float value);
    void SetHeight(float value);
    void SetBottom(float value);
    // Copy exactly count elements of values (a negative count is refused with an error and
    // changes nothing); users are not told.
    void SetImageTexCoords(const Vector4f* values, int32_t count);
    void SetVertices(const Vector2f* values, int32_t count);
    void SetIndices(const uint16_t* values, int32_t count);
    // Size 0 and the three arrays freed.
    void Clear();
    // Centre (0, bottom + height / 2, 0), extents (width / 2, height / 2, width / 2).
    AABB GetBounds() const;
    ObjectRef GetMaterial() const { return material; }
    void SetMaterial(int32_t instanceId) { material.instanceId = instanceId; }

    // The sheet scripts draw the asset with for camera (billboard_batcher.h's
    // MakeBillboardMaterialProperties); nothing after the pre-destroy step.
    void MakeMaterialProperties(PropertySheet& sheet, Camera& camera) const;

    // The block drawn now (null after the pre-destroy step); a drawer retains it.
    BillboardData* GetData() const { return data; }
    // The asset's block replaced by a copy of its own while others hold it.
    void Unshare();

    // Links node at the front of the user list, out of any list first.
    void AddUser(BillboardAssetUserNode& node) { ListNode::MoveToFront(users, node); }
    // Every user, oldest first.
    void NotifyUsers();

    void Reset() override { Clear(); }
    void OnLoaded(LoadMode mode) override;
    // Users hear OnAssetDestroyed and are unlinked; the data block is released.
    void WillDestroy() override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.Version(ClassVersion);
        visitor.Float(WidthFieldName, data->width);
        visitor.Float(BottomFieldName, data->bottom);
        visitor.Float(HeightFieldName, data->height);
        visitor.PackedArray(ImageTexCoordsFieldName, data->imageTexCoords, "the images of a billboard",
                            ImageElementMetaFlags);
        visitor.PackedArray(VerticesFieldName, data->vertices, "the outline vertices of a billboard");
        visitor.Sequence(IndicesFieldName, FieldList::ElementsAs<StoredBillboardIndex>(data->indices), 0,
                         "the outline indices of a billboard");
        // A stored count that could not fit: nothing half-read is kept.
        if (visitor.StreamFailed()) {
            Clear();
            return;
        }
        visitor.Align();
        visitor.Ref(MaterialFieldName, "PPtr<Material>", material);
    }
    // Version-1 data: the images flagged as rotated have z and w negated.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionAtMost(LastRotatedFlagsVersion))
            return;
        DynamicArray<uint8_t> rotated(LabelTempThread);
        visitor.ByteArray(RotatedFlagsFieldName, rotated, "the rotated-image flags of a billboard");
        ApplyRotatedFlags(rotated.Data(), rotated.Size());
    }
    void BeforeRead() { Unshare(); }
    // The indices checked against the vertices that were read.
    void AfterFieldsRead();

private:
    void ApplyRotatedFlags(const uint8_t* flags, uint32_t count);
    // After the vertices or indices changed: the check again, one warning when it fails.
    void IndicesChanged();
    void DropUsers();

    BillboardData* data = nullptr;
    ObjectRef material;
    ListNode users;
};
