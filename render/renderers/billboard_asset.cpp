/*
 * Keeps a billboard's sizes, texture rectangles, vertices and indices in a reference-counted
 * block, and tells the asset's users when it changes or goes away. Setters call Unshare before
 * they write, so an edit lands in the block that Unshare leaves in data. Changes to vertices or
 * indices, and a read of the stored fields, lead to IndicesChanged, which keeps the block's
 * validity flag current. Users sit in a ring whose head is the asset's own node, and a walk ends
 * when it is back at that head.
 */
#include "render/renderers/billboard_asset.h"

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/native_class_registration.h"
#include "render/camera/camera.h"
#include "render/renderers/billboard_batcher.h"

namespace {

constexpr float Half = 0.5f;

// Exactly count elements of values, or an error naming the call for a negative count.
template <class T>
void CopyGiven(BillboardAsset& asset, const char* call, DynamicArray<T>& to, const T* values, int32_t count)
{
    // A null pointer is accepted with a count of 0, which empties the array. A refused call leaves
    // the old elements in place.
    if (count < 0 || (count > 0 && values == nullptr)) {
        ReportAt(FormatString("BillboardAsset.%s: %d elements cannot be set", call, count).c_str(), ReportMode::Error,
                 asset.GetInstanceId());
        return;
    }
    if (!to.Resize(uint32_t(count)))
        return;
    if (count != 0)
        std::memcpy(static_cast<void*>(to.Data()), values, size_t(count) * sizeof(T));
}

}  // namespace

void BillboardAsset::RegisterClass()
{
    RegisterNativeClass<BillboardAsset, NamedObject>("BillboardAsset", {.flags = ClassFlags});
}

BillboardAsset::BillboardAsset(MemoryLabel label, CreateMode mode) : NamedObject(label, mode)
{
    users.InitEmptyHead();
    data = CreateRefCounted<BillboardData>(label);
}

BillboardAsset::~BillboardAsset()
{
    // Users are told first, while data still exists, so their callbacks can still read the asset.
    DropUsers();
    ReleaseRefCounted(data);
    data = nullptr;
}

void BillboardAsset::WillDestroy()
{
    DropUsers();
    ReleaseRefCounted(data);
    data = nullptr;
    NamedObject::WillDestroy();
}

void BillboardAsset::DropUsers()
{
    // All users are told before any node is unlinked. The step to the previous node comes after
    // the callback, so a node must still be linked when its callback returns.
    for (ListNode* node = users.Previous(); node != &users; node = node->Previous())
        static_cast<BillboardAssetUserNode*>(node)->user->OnAssetDestroyed();
    while (!users.IsEmptyHead())
        ListNode::Unlink(*users.Next());
}

void BillboardAsset::NotifyUsers()
{
    for (ListNode* node = users.Previous(); node != &users; node = node->Previous())
        static_cast<BillboardAssetUserNode*>(node)->user->OnAssetChanged();
}

void BillboardAsset::OnLoaded(LoadMode mode)
{
    // The base class finishes loading first, so users see the loaded state when they are notified.
    NamedObject::OnLoaded(mode);
    NotifyUsers();
}

void BillboardAsset::Unshare()
{
    // The result may be a different block, so callers reach through data again afterwards and keep
    // no older pointer to write through.
    if (data != nullptr)
        data = UnshareRefCounted(data);
}

void BillboardAsset::SetWidth(float value)
{
    // An unchanged value skips both the possible copy of the block and the round of notifications.
    if (value == data->width)
        return;
    Unshare();
    data->width = value;
    NotifyUsers();
}

void BillboardAsset::SetHeight(float value)
{
    if (value == data->height)
        return;
    Unshare();
    data->height = value;
    NotifyUsers();
}

void BillboardAsset::SetBottom(float value)
{
    if (value == data->bottom)
        return;
    Unshare();
    data->bottom = value;
    NotifyUsers();
}

void BillboardAsset::SetImageTexCoords(const Vector4f* values, int32_t count)
{
    Unshare();
    CopyGiven(*this, "SetImageTexCoords", data->imageTexCoords, values, count);
}

void BillboardAsset::SetVertices(const Vector2f* values, int32_t count)
{
    Unshare();
    CopyGiven(*this, "SetVertices", data->vertices, values, count);
    // The vertex count limits the indices, so a new vertex list can invalidate old ones: index 5
    // fits 6 vertices but not 4. Each call checks the pair as it stands, so when shrinking,
    // setting the indices first avoids a passing warning.
    IndicesChanged();
}

void BillboardAsset::SetIndices(const uint16_t* values, int32_t count)
{
    Unshare();
    CopyGiven(*this, "SetIndices", data->indices, values, count);
    IndicesChanged();
}

void BillboardAsset::Clear()
{
    Unshare();
    data->width = 0.0f;
    data->height = 0.0f;
    data->bottom = 0.0f;
    data->imageTexCoords.ClearAndFree();
    data->vertices.ClearAndFree();
    data->indices.ClearAndFree();
    // An empty index list has nothing out of range, so the flag is set without a recheck, and a
    // later bad list is reported again.
    data->indicesValid = 1;
}

AABB BillboardAsset::GetBounds() const
{
    if (data == nullptr)
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // Centre, then half sizes: width 4, height 10 and bottom -1 give centre y 4 and half sizes 2,
    // 5, 2, so y runs from -1 to 9. Width serves for both x and z, which holds a quad of that
    // width at any turn about the y axis.
    return AABB(Vector3f(0.0f, data->bottom + data->height * Half, 0.0f),
                Vector3f(data->width * Half, data->height * Half, data->width * Half));
}

void BillboardAsset::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    // Reading fields fills the arrays without the setters, so their check is made here.
    IndicesChanged();
}

void BillboardAsset::IndicesChanged()
{
    // The old flag is saved because RecheckIndices overwrites it.
    const bool wasValid = data->indicesValid != 0;
    data->RecheckIndices();
    // A block that goes on failing is not reported again at every edit.
    if (wasValid && data->indicesValid == 0)
        ReportAt(FormatString("Billboard asset '%s' has an index past its %u vertices: it is not drawn", GetName(),
                              data->vertices.Size())
                     .c_str(),
                 ReportMode::Warning, GetInstanceId());
}

void BillboardAsset::ApplyRotatedFlags(const uint8_t* flags, uint32_t count)
{
    const uint32_t images = data->imageTexCoords.Size();
    for (uint32_t image = 0; image < count && image < images; ++image)
        if (flags[image] != 0) {
            // A negative size marks the image as rotated: z 0.25 and w 0.5 become -0.25 and -0.5.
            // Applying the same flags twice would undo the mark. Flags beyond the last image are
            // ignored.
            Vector4f& rect = data->imageTexCoords[image];
            rect.z = -rect.z;
            rect.w = -rect.w;
        }
}

void BillboardAsset::MakeMaterialProperties(PropertySheet& sheet, Camera& camera) const
{
    // Without a block the sheet is left as it was.
    if (data != nullptr)
        MakeBillboardMaterialProperties(sheet, *data, camera.GetWorldToCameraMatrix(), camera.GetPosition());
}
