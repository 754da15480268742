/*
 * Fits a box to the renderers below a volume, chooses a grid over that box and keeps two 3D
 * textures of matching size for the sampled probes. The box step writes volumeBounds, which the
 * grid step reads; the grid step writes resolution, which sizes the textures and the sampling box,
 * so the steps have to run in that order. Under automatic refresh both steps set dirty when their
 * result changed, and the manager's update clears it after a resample. The two matrix methods tie
 * the volume's space to the world and have to agree on where a custom box has its origin.
 */
#include "render/lighting/light_probe_volume.h"

#include <algorithm>
#include <cmath>

#include "graphics/texture/texture3d.h"
#include "math/aabb_transform.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/lighting/light_probe_volume_manager.h"
#include "render/renderers/renderer.h"

namespace {

// Renderers whose boxes are this small (squared extents) are points and add nothing.
constexpr float EmptyBoundsEpsilon = 1e-6f;
// The box of a local-space volume with no renderer below it.
constexpr float EmptyLocalHalfSize = 0.5f;
// The half size of the cube a world-space volume with no renderer below it takes.
constexpr float EmptyWorldHalfSize = 0.5f;
// The light-probe usage of renderers lit by a probe volume.
constexpr uint32_t UsesProbeVolume = 2;
// Hidden, not saved, not unloaded with scenes (object flags of generated textures).
constexpr uint32_t VolumeTextureHideFlags = 61;
constexpr TextureFormatCode VolumeTextureFormat = 6;
constexpr const char* VolumeTextureName = "LightProbeVolumeTexture";

// Reaches a component through the address of x, so x, y and z have to be adjacent floats and axis
// has to be 0 to 2.
float& Axis(Vector3f& v, int32_t axis) { return (&v.x)[axis]; }

Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

Transform* TransformOf(LightProbeVolume& volume)
{
    Entity* entity = volume.GetEntity();
    return entity != nullptr ? entity->GetTransform() : nullptr;
}

// Starts inside out, minimum at plus infinity and maximum at minus infinity, so the first box
// added replaces both corners. While any is false the corners hold no usable box, so callers test
// it before using them.
struct BoundsScan {
    Vector3f minimum = Maths::InfinityVector;
    Vector3f maximum = -Maths::InfinityVector;
    bool any = false;

    void Add(const AABB& box)
    {
        minimum = Min(minimum, box.center - box.extents);
        maximum = Max(maximum, box.center + box.extents);
        any = true;
    }
};

// Every renderer lit by a probe volume in the hierarchy below (the transform's own included),
// skipping inactive entities; world boxes, or boxes taken into the volume's space by toLocal.
void CollectRendererBounds(Transform& transform, const Matrix4x4f* toLocal, BoundsScan& scan)
{
    Entity* entity = transform.GetEntity();
    // Returning here leaves out the whole branch, since the children are visited further down.
    if (entity == nullptr || !entity->IsActive())
        return;
    for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
        Component* component = entity->GetComponentAtIndex(index);
        if (component == nullptr || !component->IsDerivedFrom(Renderer::typeRecord))
            continue;
        auto* renderer = static_cast<Renderer*>(component);
        if (renderer->GetLightProbeMode() != UsesProbeVolume)
            continue;
        AABB box;
        renderer->GetNode().GetWorldAABB(box);
        // The limit applies to the squared length, so extents of length 0.001 or less are dropped.
        // Otherwise a point-like renderer far away would stretch the fitted box out to it.
        if (SqrMagnitude(box.extents) <= EmptyBoundsEpsilon)
            continue;
        // The input is the renderer's world box, so under a rotated volume the local box encloses
        // an already enlarged box and can be looser than the renderer itself.
        scan.Add(toLocal != nullptr ? TransformAABB(box, *toLocal) : box);
    }
    for (uint32_t child = 0; child < transform.GetChildCount(); ++child)
        if (Transform* next = transform.GetChild(child))
            CollectRendererBounds(*next, toLocal, scan);
}

AABB BoxOf(const BoundsScan& scan)
{
    return AABB((scan.minimum + scan.maximum) * 0.5f, (scan.maximum - scan.minimum) * 0.5f);
}

bool SameBox(const AABB& a, const AABB& b)
{
    return a.center == b.center && a.extents == b.extents;
}

}  // namespace

void LightProbeVolume::RegisterClass()
{
    RegisterNativeClass<LightProbeVolume, EnabledComponent>("LightProbeVolume", {.flags = ClassFlagFlag2});
}

LightProbeVolume::LightProbeVolume(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

LightProbeVolume::~LightProbeVolume() = default;

void LightProbeVolume::Reset()
{
    EnabledComponent::Reset();
    boundingMode = ProbeVolumeMode::BoundsLocal;
    resolutionMode = 0;
    refreshMode = ProbeVolumeMode::RefreshAutomatic;
    std::fill(std::begin(customGridResolution), std::end(customGridResolution), 2u);
    probeDensity = DefaultProbeDensity;
    // Infinity marks the custom box as not yet fitted; FitCustomBox looks for exactly this value.
    boxSize = Maths::InfinityVector;
    boxOrigin = Vector3f(0.0f, 0.0f, 0.0f);
    probePositionMode = 0;
    dirty = 1;
}

void LightProbeVolume::OnLoaded(LoadMode mode)
{
    Validate();
    dirty = 1;
    EnabledComponent::OnLoaded(mode);
}

void LightProbeVolume::WillDestroy()
{
    // A volume destroyed while listed leaves no pointer behind in the manager.
    if (listIndex >= 0)
        RemoveFromManager();
    DestroyTextures();
    EnabledComponent::WillDestroy();
}

void LightProbeVolume::Validate()
{
    // A stored 0 becomes 1 and 100 becomes 32, so no axis is left without a sample.
    for (uint32_t& axis : customGridResolution)
        axis = std::clamp(axis, 1u, MaximumCustomResolution);
    // A NaN density takes the minimum.
    probeDensity = probeDensity > MinimumProbeDensity ? std::min(probeDensity, MaximumProbeDensity) : MinimumProbeDensity;
    FitCustomBox();
}

void LightProbeVolume::AddToManager()
{
    if (LightProbeVolumeManager* manager = LightProbeVolumeManager::Get())
        manager->Add(*this);
}

void LightProbeVolume::RemoveFromManager()
{
    if (LightProbeVolumeManager* manager = LightProbeVolumeManager::Get())
        manager->Remove(*this);
    // Cleared here too, because without a manager nothing else does it, and WillDestroy takes an
    // index of 0 or more as still listed.
    listIndex = -1;
}

Texture3D* LightProbeVolume::GetTexture(int32_t index) const
{
    // The lowest bit of index picks the texture, and its id is resolved on each call, so no
    // texture pointer is kept between calls.
    NativeObject* object = textures[index & 1].Dereference();
    return object != nullptr && object->IsDerivedFrom(Texture3D::typeRecord) ? static_cast<Texture3D*>(object) : nullptr;
}

void LightProbeVolume::DestroyTextures()
{
    for (ObjectRef& texture : textures) {
        if (texture.instanceId != 0)
            DestroyObjectById(texture.instanceId);
        texture.instanceId = 0;
    }
}

// ======== Box ========

bool LightProbeVolume::GetVolumeToWorld(Matrix4x4f& out)
{
    Transform* transform = TransformOf(*this);
    // World bounds are already in world units. The false result lets PlanSampling leave the grid
    // points untransformed.
    if (boundingMode == ProbeVolumeMode::BoundsWorld || transform == nullptr) {
        out.SetIdentity();
        return false;
    }
    out = transform->GetLocalToWorldMatrix();
    // A custom box is held centred on zero, so its origin goes into the matrix: with an identity
    // transform and boxOrigin (1, 0, 0), volume point (0, 0, 0) lands at world (1, 0, 0).
    if (boundingMode == ProbeVolumeMode::BoundsCustom)
        out.Translate(boxOrigin);
    return true;
}

void LightProbeVolume::GetWorldToVolume(Matrix4x4f& out)
{
    Transform* transform = TransformOf(*this);
    if (transform == nullptr) {
        out.SetIdentity();
        return;
    }
    const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
    // World bounds get the plain world-to-local matrix as well, not the identity of
    // GetVolumeToWorld; RenderDataOf tells the cases apart through localSpace.
    if (boundingMode != ProbeVolumeMode::BoundsCustom) {
        out = worldToLocal;
        return;
    }
    // World to local comes first and the origin is subtracted after it, because boxOrigin is in
    // local units.
    Matrix4x4f back;
    back.SetTranslate(-boxOrigin);
    Matrix4x4f::Multiply(back, worldToLocal, out);
}

void LightProbeVolume::FitCustomBox()
{
    // Fitting happens once: it makes boxSize finite, so later calls return here and a box that was
    // set or loaded is kept, whatever renderers are added below. Without a transform the size
    // stays infinite and a later call tries again.
    if (boundingMode != ProbeVolumeMode::BoundsCustom || !(boxSize == Maths::InfinityVector))
        return;
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return;
    const Matrix4x4f toLocal = transform->GetWorldToLocalMatrix();
    BoundsScan scan;
    CollectRendererBounds(*transform, &toLocal, scan);
    if (!scan.any) {
        scan.minimum = Vector3f(-EmptyLocalHalfSize, -EmptyLocalHalfSize, -EmptyLocalHalfSize);
        scan.maximum = Vector3f(EmptyLocalHalfSize, EmptyLocalHalfSize, EmptyLocalHalfSize);
    }
    // Corners (-1, 0, 0) and (3, 2, 2) give size (4, 2, 2) and origin (1, 1, 1).
    boxSize = scan.maximum - scan.minimum;
    boxOrigin = (scan.minimum + scan.maximum) * 0.5f;
}

void LightProbeVolume::UpdateBounds()
{
    FitCustomBox();
    Transform* transform = TransformOf(*this);
    if (boundingMode == ProbeVolumeMode::BoundsCustom || transform == nullptr) {
        // Centred on zero because the matrices already carry boxOrigin; adding it here would apply
        // it twice.
        volumeBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), boxSize * 0.5f);
    } else {
        BoundsScan scan;
        const bool local = boundingMode != ProbeVolumeMode::BoundsWorld;
        const Matrix4x4f toLocal = transform->GetWorldToLocalMatrix();
        CollectRendererBounds(*transform, local ? &toLocal : nullptr, scan);
        if (scan.any) {
            volumeBounds = BoxOf(scan);
        } else if (local) {
            volumeBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(EmptyLocalHalfSize, EmptyLocalHalfSize, EmptyLocalHalfSize));
        } else {
            // This cube sits at the transform's position, as world bounds have no matrix to move
            // it there.
            volumeBounds = AABB(transform->GetPosition(), Vector3f(EmptyWorldHalfSize, EmptyWorldHalfSize, EmptyWorldHalfSize));
        }
    }
    Matrix4x4f toWorld;
    GetVolumeToWorld(toWorld);
    const AABB world = TransformAABBByCorners(volumeBounds, toWorld);
    // The comparison is made in world space, so moving the volume can mark it dirty even when its
    // local box stays the same. Equality is exact, and the new box is stored in either refresh
    // mode.
    if (refreshMode == ProbeVolumeMode::RefreshAutomatic && !SameBox(world, worldBounds))
        dirty = 1;
    worldBounds = world;
}

// Samples sit at cell centres, half a cell inside the box, so mode 0 scales each extent by n / (n
// - 1). With extent 1 and 4 cells the extent becomes 4/3 and a cell 2/3 wide, which puts the first
// centre at -4/3 + 1/3 = -1, on the original face. An axis with one cell keeps its extent and is
// sampled in the middle.
AABB LightProbeVolume::GetSamplingBox() const
{
    AABB box = volumeBounds;
    if (probePositionMode == 0)
        for (int32_t axis = 0; axis < 3; ++axis)
            Axis(box.extents, axis) *= float(resolution[axis]) / float(std::max(resolution[axis] - 1, 1));
    return box;
}

// ======== Grid ========

int32_t ProbeVolumeAxisResolution(float size, float density)
{
    const float scaled = size * density + 0.5f;
    // Sizes beyond the largest grid all give the largest grid; NaN gives 1.
    if (!(scaled >= 1.0f))
        return 1;
    // The cap keeps the conversion and the doubling below within 32 bits.
    const int32_t count = scaled >= 65536.0f ? 65536 : int32_t(scaled);
    int32_t power = 1;
    while (power < count)
        power *= 2;
    // Count 5 lies between 4 and 8 and gives 4; count 6 is equally far from both and gives 8.
    // Count 1 has power 1 and lower 0, and stays 1.
    const int32_t lower = power / 2;
    return std::max(count - lower < power - count ? lower : power, 1);
}

void LightProbeVolume::ComputeResolution()
{
    Vector3f size = volumeBounds.extents * 2.0f;
    Transform* transform = TransformOf(*this);
    // Local and custom boxes are in the volume's units, so the scale turns them into the lengths
    // that density is measured against; world boxes need none. Just the transform's own scale
    // counts, not its parents', and a mirrored axis counts by its absolute value.
    if (boundingMode != ProbeVolumeMode::BoundsWorld && transform != nullptr) {
        const Vector3f scale = transform->GetLocalScale();
        size = Vector3f(size.x * std::fabs(scale.x), size.y * std::fabs(scale.y), size.z * std::fabs(scale.z));
    }
    int32_t next[3];
    for (int32_t axis = 0; axis < 3; ++axis) {
        if (resolutionMode == 0) {
            const float density = std::clamp(probeDensity, MinimumProbeDensity, MaximumProbeDensity);
            next[axis] = ProbeVolumeAxisResolution(Axis(size, axis), density);
        } else {
            // Custom sizes are taken as they are, without rounding to a power of two.
            next[axis] = int32_t(std::max(customGridResolution[axis], 1u));
        }
    }
    for (int32_t axis = 0; axis < 3; ++axis) {
        if (refreshMode == ProbeVolumeMode::RefreshAutomatic && next[axis] != resolution[axis])
            dirty = 1;
        resolution[axis] = std::min(next[axis], MaximumResolution);
    }
}

// ======== Textures ========

Texture3D* LightProbeVolume::CreateTexture() const
{
    auto* texture = static_cast<Texture3D*>(ProduceObject(&Texture3D::typeRecord, 0, Label50, CreateMode::Normal));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->OnLoaded(LoadMode::MadeByCode);
    texture->SetHideFlags(VolumeTextureHideFlags);
    // The width holds four blocks of resolution[0] texels side by side; the sampling job writes
    // one block per colour channel into the first three.
    if (!texture->Create(4 * resolution[0], resolution[1], resolution[2], VolumeTextureFormat, false)) {
        // The object already exists at this point, so a failed Create has to destroy it or it
        // would stay behind unreferenced.
        DestroyObjectById(texture->GetInstanceId());
        return nullptr;
    }
    // Readable, so that the buffer the samples go to survives each upload.
    texture->SetReadable(true);
    texture->SetName(VolumeTextureName);
    texture->SetFilterMode(1);
    texture->SetAnisoLevel(0);
    texture->SetWrapMode(1);
    texture->ApplySettings();
    return texture;
}

void LightProbeVolume::EnsureTextures()
{
    // Both textures are brought to the grid size, not just the current one, because the next
    // resample writes the other. A grid of 8 x 4 x 2 needs 32 x 4 x 2 texels.
    for (ObjectRef& reference : textures) {
        NativeObject* object = reference.Dereference();
        auto* texture =
            object != nullptr && object->IsDerivedFrom(Texture3D::typeRecord) ? static_cast<Texture3D*>(object) : nullptr;
        if (texture != nullptr && (texture->GetDataWidth() != 4 * resolution[0] ||
                                   texture->GetDataHeight() != resolution[1] || texture->GetDepth() != resolution[2])) {
            DestroyObjectById(reference.instanceId);
            texture = nullptr;
        }
        if (texture == nullptr) {
            Texture3D* made = CreateTexture();
            // An id of 0 after a failure makes GetTexture return null, which SampleProbes and
            // RenderDataOf both handle.
            reference.instanceId = made != nullptr ? made->GetInstanceId() : 0;
        }
    }
}
