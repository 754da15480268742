/*
 * Keeps a camera's effects in component order and runs them over pooled textures. PrepareTargets
 * takes temporaries A and B, GetSource tells which one to use, and Run passes the picture from
 * effect to effect, the last one writing to the run's target. An opaque run leaves the temporaries
 * for the final run, which releases them. Ownership is split: A and B belong to the chain through
 * their ids, while further spares belong to one Run through its taken list. Run also publishes the
 * class-wide current effect values and restores them when it ends.
 */
#include "render/effects/image_effect_chain.h"

#include <algorithm>

#include "core/log/report.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "objects/component.h"
#include "objects/entity.h"
#include "render/effects/blit.h"
#include "render/effects/viewport_operations.h"

namespace {

constexpr int32_t NoDepth = 0;
constexpr int32_t FullDepth = 2;
// Temporaries the size of the current camera's target.
constexpr int32_t FullScreenSide = -1;

// The component's place on its entity; -1 when it has none.
int32_t OrderKey(NativeObject* object)
{
    if (object == nullptr || !object->IsDerivedFrom(Component::typeRecord))
        return -1;
    auto* component = static_cast<Component*>(object);
    const Entity* entity = component->GetEntity();
    return entity != nullptr ? entity->GetComponentIndex(component) : -1;
}

bool SameEffect(const ImageEffectEntry& entry, NativeObject* component, ImageEffectRecord::Callback callback)
{
    return entry.component == component && entry.callback == callback;
}

int32_t ColorFormat(bool highRange)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return 0;
    return highRange ? device->GetDefaultHighPrecisionFormat() : device->GetDefaultRenderTextureFormat();
}

RenderTexture* FromId(int32_t id) { return id != 0 ? RenderTexture::FromInstanceId(id) : nullptr; }

// Accepts null, so an id that no longer resolves to a texture can be released without a check by
// the caller.
void Release(RenderTexture* texture)
{
    if (texture != nullptr)
        if (RenderTexturePool* pool = RenderTexturePool::Get())
            pool->ReleaseTemporary(texture);
}

// The temporaries read upright and carry the chain's name.
void MarkEffectTarget(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    texture->SetTexelHeightSign(true);
    texture->SetName(ImageEffectTargetName);
}

// The copy into the back buffer draws over the depth the camera left there: the device is told
// it is still in use.
void MarkBackBufferDepth()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    RenderSurface* depth = nullptr;
    if (device != nullptr && device->GetBackBufferDepthSurface(&depth) && depth != nullptr)
        device->MarkSurface(depth);
}

bool SameSize(const RenderTexture* a, const RenderTexture* b)
{
    // Colour of one texture and depth of the other get bound together, so the sample counts have
    // to match along with the dimensions.
    return a->GetWidth() == b->GetWidth() && a->GetHeight() == b->GetHeight() && a->antiAliasing == b->antiAliasing;
}

}  // namespace

ImageEffectChain::~ImageEffectChain() { ReleaseTemporaries(); }

// ---- Lists ------------------------------------------------------------------------------------

void ImageEffectChain::Add(const ImageEffectEntry& entry)
{
    // Adding a known effect again moves it, even from one list to the other when its opaque flag
    // has changed.
    Remove(entry.component, entry.callback);
    std::vector<ImageEffectEntry>& list = entry.opaque != 0 ? opaqueList : finalList;
    const int32_t key = OrderKey(entry.component);
    // The new entry goes behind the last one whose key is not greater. With keys 1, 3, 3, a new 3
    // lands at the end and a new 2 at index 1. Keys are looked up afresh on each call, and a
    // component without an entity gets -1 and so precedes placed ones.
    auto place = list.begin();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (OrderKey(it->component) <= key)
            place = it + 1;
    list.insert(place, entry);
}

void ImageEffectChain::Remove(NativeObject* component, ImageEffectRecord::Callback callback)
{
    // Both lists are searched because the opaque flag is not part of an effect's identity.
    for (std::vector<ImageEffectEntry>* list : {&opaqueList, &finalList})
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [&](const ImageEffectEntry& entry) { return SameEffect(entry, component, callback); }),
                    list->end());
}

// ---- Temporaries ------------------------------------------------------------------------------

RenderTexture* ImageEffectChain::GetTemporaryA() const { return FromId(temporaryA); }
RenderTexture* ImageEffectChain::GetTemporaryB() const { return FromId(temporaryB); }
RenderTexture* ImageEffectChain::GetLastDestination() const { return FromId(lastDestination); }

RenderTexture* ImageEffectChain::TakeTemporary(int32_t depthFormat, bool highRange, int32_t antiAliasing) const
{
    RenderTexturePool* pool = RenderTexturePool::Get();
    if (pool == nullptr)
        return nullptr;
    TemporaryTextureDescriptor descriptor;
    descriptor.width = FullScreenSide;
    descriptor.height = FullScreenSide;
    descriptor.depthFormat = depthFormat;
    descriptor.colorFormat = ColorFormat(highRange);
    descriptor.antiAliasing = antiAliasing;
    descriptor.stereoEyeMode = pool->GetStereoMode();
    RenderTexture* texture = pool->GetTemporary(descriptor);
    MarkEffectTarget(texture);
    return texture;
}

void ImageEffectChain::PrepareTargets(bool force, bool highRange, int32_t antiAliasing)
{
    if (IsEmpty() && !force)
        return;
    if (GetGraphicsCaps().supportsRenderTextures == 0) {
        // One atomic flag: cameras on any thread report it once per process run.
        if (!reportedMissingSupport.exchange(true))
            ReportAt("Image effects need render textures, which this device does not support: they do not run",
                     ReportMode::Error);
        return;
    }
    // Returns whatever an earlier render still holds before the ids are overwritten; otherwise
    // those textures would stay taken.
    ReleaseTemporaries();
    RenderTexture* a = TakeTemporary(FullDepth, highRange, antiAliasing);
    // B receives the output of the opaque effects, so one converting effect among them makes it
    // low-range from the start, while A keeps the camera's high range.
    const bool anyToLdr = std::any_of(opaqueList.begin(), opaqueList.end(),
                                      [](const ImageEffectEntry& entry) { return entry.convertsToLdr != 0; });
    RenderTexture* b = TakeTemporary(NoDepth, highRange && !anyToLdr, antiAliasing);
    temporaryA = NativeObject::InstanceIdOrZero(a);
    temporaryB = NativeObject::InstanceIdOrZero(b);
}

RenderTexture* ImageEffectChain::GetSource(bool finalPass, bool afterOpaque) const
{
    // With finalPass set, only the opaque list matters: empty gives A, otherwise B.
    if (opaqueList.empty() || (finalList.empty() && !finalPass) || (afterOpaque && !finalPass))
        return GetTemporaryA();
    return GetTemporaryB();
}

RenderTexture* ImageEffectChain::RecreateLowRangeTemporary(RenderTexture* old)
{
    if (old == nullptr)
        return nullptr;
    // Taken while old is still held, so the pool has no reason to hand the same texture back.
    RenderTexture* replacement = TakeTemporary(NoDepth, false, 1);
    // Read before the release, since old is no longer the chain's to use afterwards. If no
    // replacement was available, the matching slot becomes 0.
    const int32_t oldId = old->GetInstanceId();
    Release(old);
    const int32_t newId = NativeObject::InstanceIdOrZero(replacement);
    if (oldId == temporaryA)
        temporaryA = newId;
    else if (oldId == temporaryB)
        temporaryB = newId;
    return replacement;
}

void ImageEffectChain::ReleaseTemporaries()
{
    Release(GetTemporaryA());
    Release(GetTemporaryB());
    // The pool may hand B to another user after this, so it must not remain reachable as the last
    // destination.
    if (lastDestination == temporaryB)
        lastDestination = 0;
    temporaryA = 0;
    temporaryB = 0;
}

// The taken list decides ownership: a texture outside it is left alone, and removing the id first
// turns a second call into a no-op.
void ImageEffectChain::ReleaseIfTaken(RenderTexture* texture, std::vector<int32_t>& taken)
{
    if (texture == nullptr)
        return;
    auto it = std::find(taken.begin(), taken.end(), texture->GetInstanceId());
    if (it == taken.end())
        return;
    taken.erase(it);
    Release(texture);
}

// ---- Run --------------------------------------------------------------------------------------

void ImageEffectChain::Run(GlobalShaderProperties& globals, RenderTexture* destination, bool keepCopy,
                           bool opaquePhase, bool finalPending, bool highRange)
{
    if (GetGraphicsCaps().supportsRenderTextures == 0)
        return;
    // Stands as the result if the run neither executes an effect nor copies; otherwise it is
    // replaced near the end.
    lastDestination = NativeObject::InstanceIdOrZero(RenderTexture::GetActive(0));
    RenderTexture* source = nullptr;
    RenderTexture* target = destination;
    if (opaquePhase) {
        source = GetTemporaryA();
        if ((!finalList.empty() && !finalPending) || keepCopy)
            target = GetTemporaryB();
    } else {
        // Mirrors the opaque phase's choice of target: with both lists filled and finalPending and
        // keepCopy clear, that phase wrote B, so the final one reads B. With no opaque effects the
        // picture is still in A.
        const bool fromA =
            opaqueList.empty() || (finalList.empty() && !keepCopy) || (finalPending && !keepCopy);
        source = fromA ? GetTemporaryA() : GetTemporaryB();
    }
    // Saved so that a run started from inside an effect's callback gives the outer effect its
    // values back.
    RenderTexture* const savedSource = currentSource;
    RenderTexture* const savedDestination = currentDestination;
    const uint8_t savedInside = insideEffect;
    currentSource = source;
    currentDestination = target;
    insideEffect = 0;

    // A copy: an effect may add or remove effects while it runs.
    const std::vector<ImageEffectEntry> entries = opaquePhase ? opaqueList : finalList;
    // The spares this run took from the pool and still holds: at most one at a time.
    std::vector<int32_t> taken;
    RenderTexture* spare = nullptr;
    bool runHighRange = highRange;
    // Source and spare swap roles after each step. With three effects and no conversion, the first
    // reads the source S and writes a new spare T, the second reads T and overwrites S, and the
    // third reads S and writes the target. One extra texture is therefore enough.
    for (size_t index = 0; index < entries.size(); ++index) {
        const ImageEffectEntry& entry = entries[index];
        RenderTexture* out = target;
        bool becameLowRange = false;
        if (index + 1 < entries.size()) {
            // Happens once per run, as runHighRange is cleared here. The spare about to be written
            // must be low-range already; when there is none yet, the code below takes one in the
            // new format.
            if (entry.convertsToLdr != 0 && runHighRange) {
                runHighRange = false;
                becameLowRange = true;
                // A spare owned by this run changes its id when recreated, so the old id leaves
                // taken and the new one enters it. If the spare is A or B,
                // RecreateLowRangeTemporary updates that slot instead.
                const bool spareTaken = spare != nullptr &&
                                        std::find(taken.begin(), taken.end(), spare->GetInstanceId()) != taken.end();
                if (spareTaken)
                    taken.erase(std::find(taken.begin(), taken.end(), spare->GetInstanceId()));
                spare = RecreateLowRangeTemporary(spare);
                if (spareTaken && spare != nullptr)
                    taken.push_back(spare->GetInstanceId());
            }
            if (spare == nullptr) {
                spare = TakeTemporary(NoDepth, runHighRange, 1);
                if (spare != nullptr)
                    taken.push_back(spare->GetInstanceId());
            }
            out = spare;
        } else if (entry.convertsToLdr != 0 && runHighRange) {
            // The last effect writes straight to the target, so no spare needs replacing; the flag
            // still lets its high-range source go back early.
            runHighRange = false;
            becameLowRange = true;
        }

        // Set before GetTargetSurfaces, which reads it together with the current source and
        // destination.
        insideEffect = 1;
        RenderSurface* color = nullptr;
        RenderSurface* depth = nullptr;
        if (GetTargetSurfaces(out, color, depth))
            RenderTexture::SetActiveVariant(1, &color, depth, out, 0, -1, 0, 0);
        // A null callback skips just the call; the chain still moves on to out.
        if (entry.callback != nullptr)
            entry.callback(entry.component, source, out);
        insideEffect = 0;

        if (becameLowRange && highRange && source != nullptr) {
            // The high-range picture is done with: it goes back to the pool at once.
            const int32_t id = source->GetInstanceId();
            // A spare of this run goes back through taken. A or B goes back directly and its slot
            // is zeroed, or ReleaseTemporaries would release it a second time. Any other texture
            // is not the chain's to release.
            if (std::find(taken.begin(), taken.end(), id) != taken.end()) {
                ReleaseIfTaken(source, taken);
            } else if (id == temporaryA || id == temporaryB) {
                Release(source);
                (id == temporaryA ? temporaryA : temporaryB) = 0;
            }
            // The class-wide value must not keep pointing at a released texture.
            if (currentSource == source)
                currentSource = nullptr;
            // Forces the next step to take a fresh low-range spare instead of writing into the
            // released picture.
            spare = nullptr;
        } else {
            // The picture just read becomes the next output, with its upright sign restored in
            // case a callback altered it.
            if (source != nullptr)
                source->SetTexelHeightSign(true);
            spare = source;
        }
        source = out;
    }

    bool copied = false;
    // With effects present the last one has already written the target, so the blit is needed just
    // for an empty final list.
    if (!opaquePhase && entries.empty() && keepCopy) {
        if (target == nullptr)
            MarkBackBufferDepth();
        Graphics::Blit(globals, source, target);
        copied = true;
    }
    // The passes after the opaque effects draw into their output over the depth the camera
    // rendered into the first temporary.
    RenderTexture* effectSource = currentSource;
    RenderTexture* effectTarget = currentDestination;
    // A source released early has left currentSource null, which skips this step. EnsureCreated
    // comes before the surfaces are used, because a texture may not have been created yet.
    if (effectSource != nullptr && effectTarget != nullptr && effectSource->GetDepthSurface() != nullptr &&
        RenderTexture::EnsureCreated(effectTarget) != nullptr && SameSize(effectSource, effectTarget)) {
        RenderSurface* color = effectTarget->GetColorSurface();
        RenderTexture::SetActiveVariant(1, &color, effectSource->GetDepthSurface(), effectTarget, 0, -1, 0, 0);
    }
    // A null target, the back buffer, is recorded as 0.
    if (!entries.empty() || copied)
        lastDestination = NativeObject::InstanceIdOrZero(target);

    // Iterates over a copy, since ReleaseIfTaken erases from taken. Ids whose texture is gone
    // resolve to null and are passed over.
    for (const int32_t id : std::vector<int32_t>(taken))
        ReleaseIfTaken(FromId(id), taken);
    // Comes after lastDestination is set, so that a value equal to B is cleared again. An opaque
    // run keeps both temporaries, as the final run may read either.
    if (!opaquePhase)
        ReleaseTemporaries();
    currentSource = savedSource;
    currentDestination = savedDestination;
    insideEffect = savedInside;
}
