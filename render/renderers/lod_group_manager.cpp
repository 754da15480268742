/*
 * Keeps the registered LOD groups as a dense array and chooses, for each camera, which level of
 * each group is drawn. Registration turns a group's screen heights into distances and fade codes,
 * so that selection only compares one metric per group against them. Each camera state holds a
 * mask and a fade at the same index as the record, and adding, removing and clearing must change
 * all these arrays together. The stored mask and fade are also the input of the next selection,
 * which is how animated fades progress. Renderers then turn their group's mask and fade into their
 * own dither value.
 */
#include "render/renderers/lod_group_manager.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "core/containers/handle_allocator.h"
#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/services/terrain_interface.h"
#include "core/text/format_string.h"

namespace {

LodGroupManager* globalManager = nullptr;

// The manager ids: index - 1 of a handle table (the global manager, made first, gets id 0).
std::optional<HandleAllocator>& IdAllocator()
{
    static std::optional<HandleAllocator> allocator;
    return allocator;
}

// The special fade codes all have the sign bit set, so as floats they are negative zero or tiny
// negative values and never pass for a band width.
bool IsPositiveFloat(uint32_t code) { return std::bit_cast<float>(code) > 0.0f; }

// The previous selection moves one step of s along the animated fade out of the last level
// (b is the bit one past it). False when nothing animates.
bool StepAnimatedFadeOut(uint8_t b, float s, uint8_t& mask, float& fade)
{
    if (s <= 0.0f)
        return false;
    // A fade starts only from the last level drawn alone. From any other selection this returns
    // false and the caller jumps straight to the faded-out bit.
    const uint8_t last = uint8_t(b >> 1);
    if (mask == last) {
        mask = uint8_t(b | last);
        fade = 1.0f;
        return true;
    }
    if (mask == uint8_t(b | last)) {
        fade -= s;
        if (fade <= 0.0f) {
            mask = b;
            fade = 0.0f;
        }
        return true;
    }
    return false;
}

// The animated cross-fade into the level of bit b, from either neighbour.
bool StepAnimatedCrossFade(uint32_t code, uint8_t b, float s, uint8_t& mask, float& fade)
{
    if (s <= 0.0f)
        return false;
    // This bit is set only when the next finer level is animated too. Without it, arriving from
    // the finer side switches at once.
    if ((code & 2u) != 0) {
        const uint8_t finer = uint8_t(b >> 1);
        if (mask == finer) {
            mask = uint8_t(b | finer);
            fade = 1.0f;
            return true;
        }
        if (mask == uint8_t(b | finer)) {
            // The fade is the finer level's weight, so it falls here and rises in the coarser
            // case. With s = 0.25 it starts at 1, then goes 0.75, 0.5, 0.25, and the next step
            // leaves bit b alone.
            fade -= s;
            if (fade <= 0.0f) {
                mask = b;
                fade = 0.0f;
            }
            return true;
        }
    }
    // For the last level the coarser neighbour is the faded-out bit, so a group that comes back
    // into range fades in from nothing. If the camera turns round during a fade, the pair of bits
    // stays the same and the weight continues from its current value.
    const uint8_t coarser = uint8_t(b << 1);
    if (mask == coarser) {
        mask = uint8_t(b | coarser);
        fade = 0.0f;
        return true;
    }
    if (mask == uint8_t(b | coarser)) {
        fade += s;
        if (fade >= 1.0f) {
            mask = b;
            fade = 0.0f;
        }
        return true;
    }
    return false;
}

// One group's selection for the metric m (e times the distance, or e alone for an orthographic
// camera), from the start level l0 (bit b0). mask and fade hold the previous selection.
void SelectGroupLod(const LodGroupRecord& record, float m, uint32_t l0, uint8_t b0, float s, uint8_t& mask,
                    float& fade)
{
    // Forcing comes before the distance test, so a forced level is drawn even beyond the cull
    // distance.
    if (record.forcedMask != 0) {
        mask = uint8_t(record.forcedMask & 0xFFu);
        fade = 0.0f;
        return;
    }
    // A start level past the group's last one hides the group just as distance does.
    if (m >= record.cullDistance || l0 >= record.levelCount) {
        // Masking out bit 1 makes both animated codes compare equal. An animated group ends on the
        // bit past its last level instead of 0, which lets it fade back in later.
        if (record.levelCount != 0 && (record.fadeCode[record.levelCount - 1] & ~2u) == LodFadeCode::Animated) {
            const uint8_t b = uint8_t(1u << record.levelCount);
            if (StepAnimatedFadeOut(b, s, mask, fade))
                return;
            mask = b;
        } else {
            mask = 0;
        }
        fade = 0.0f;
        return;
    }
    uint32_t level = l0;
    uint8_t b = b0;
    while (level < record.levelCount && m >= record.levelDistance[level]) {
        ++level;
        b = uint8_t(b << 1);
    }
    // Reached when the start level skips the level that set the cull distance. With distances 10
    // and 4, start level 1 and m = 6, the cull test passes but no level remains.
    if (level >= record.levelCount) {
        mask = 0;
        fade = 0.0f;
        return;
    }
    const float t = record.levelDistance[level];
    const uint32_t code = record.fadeCode[level];
    if (IsPositiveFloat(code)) {
        const float band = std::bit_cast<float>(code);
        const float d = t - m;
        // The next level joins only inside the band before the far end. With t = 4, band 1.333 and
        // m = 3, d is 1 and the finer level weighs 0.75. On the last level the second bit is the
        // one past the end, so the group fades into nothing.
        if (band > d) {
            mask = uint8_t(b | (b << 1));
            fade = d / band;
            return;
        }
    } else if (code == LodFadeCode::Continuous) {
        mask = b;
        // The fade runs from 0 at the previous level's distance to 1 at this level's own. It is
        // negative when the camera is nearer than the world size on level 0;
        // ComputeRendererLodFade clamps that.
        const float p = level >= 1 ? record.levelDistance[level - 1] : record.worldSize;
        // Two levels at one distance (or level 0 at the world size) leave no range to fade over.
        fade = t - p != 0.0f ? (m - p) / (t - p) : 0.0f;
        return;
    } else if ((code & ~2u) == LodFadeCode::Animated) {
        if (StepAnimatedCrossFade(code, b, s, mask, fade))
            return;
    }
    mask = b;
    fade = 0.0f;
}

// ComputeRendererLodFade's bands: a weight never reaches 0 or 1 and never sits at the half,
// so each of the two levels keeps pixels of its own in the dither pattern.
constexpr float FadeSplit = 0.5f;
constexpr float FadeBand = 1.0f / 255.0f;

// Moves a weight to the nearest allowed value on its own side of the half: 0.001 becomes 1/255,
// and exactly 0.5 counts as the lower side and becomes 0.5 - 1/255.
float KeepOutOfBands(float f)
{
    if (f <= FadeSplit) {
        if (f < FadeBand)
            return FadeBand;
        if (f > FadeSplit - FadeBand)
            return FadeSplit - FadeBand;
        return f;
    }
    if (f < FadeSplit + FadeBand)
        return FadeSplit + FadeBand;
    if (f > 1.0f - FadeBand)
        return 1.0f - FadeBand;
    return f;
}

}  // namespace

double LodGroupManager::PlatformClockSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

LodGroupManager::LodGroupManager(MemoryLabel label) : label(label), records(label), cameraStates(label)
{
    std::optional<HandleAllocator>& allocator = IdAllocator();
    if (!allocator.has_value())
        allocator.emplace(Label52);
    idHandle = allocator->Allocate();
    id = int32_t(idHandle & HandleAllocator::IndexMask) - 1;
    // The reserved record must exist before any group is added, so that AddGroup never hands out
    // index 0.
    records.PushBack(LodGroupRecord{});
}

LodGroupManager::~LodGroupManager()
{
    for (CameraLodState* state : cameraStates)
        FreeState(state);
    // An allocator emptied by DestroyGlobal (and perhaps made again) no longer holds the id.
    std::optional<HandleAllocator>& allocator = IdAllocator();
    if (allocator.has_value() && allocator->IsValid(idHandle))
        allocator->Free(idHandle);
}

LodGroupManager* LodGroupManager::Get() { return globalManager; }

void LodGroupManager::CreateGlobal()
{
    if (globalManager == nullptr)
        globalManager = NewLabelled<LodGroupManager>(Label52, Label52);
}

void LodGroupManager::DestroyGlobal()
{
    // The manager goes before the allocator, because its destructor returns its id there.
    if (globalManager != nullptr)
        DeleteLabelled(globalManager, Label52);
    globalManager = nullptr;
    IdAllocator().reset();
}

uint32_t LodGroupManager::AddGroup(LodGroupSource* group, const Vector3f& position, float worldSize)
{
    // The new index is the old end of the array, and each camera's arrays grow by one entry to
    // match.
    const uint32_t index = records.Size();
    records.PushBack(LodGroupRecord{});
    UpdateGroup(index, group, position, worldSize);
    records[index].forcedMask = 0;
    for (CameraLodState* state : cameraStates) {
        state->masks.PushBack(0);
        state->fades.PushBack(0.0f);
    }
    return index;
}

void LodGroupManager::UpdateGroup(uint32_t index, LodGroupSource* group, const Vector3f& position, float worldSize)
{
    if (index == 0 || index >= records.Size())
        return;
    LodGroupRecord& record = records[index];
    record.position = position;
    record.worldSize = worldSize;
    record.group = group;
    record.cullDistance = 0.0f;
    record.levelCount = 0;
    std::fill(std::begin(record.levelDistance), std::end(record.levelDistance), 0.0f);
    std::fill(std::begin(record.fadeCode), std::end(record.fadeCode), 0u);
    if (group == nullptr)
        return;
    const LodGroupLevels& levels = group->GetLodLevels();
    const uint32_t count = uint32_t(std::min<size_t>(levels.levels.size(), MaxLodLevels));
    record.levelCount = count;

    uint32_t continuousCount = 0;
    // Continuous fading needs a next level of the same kind. Four levels give 3 continuous ones,
    // or 2 with a billboard tail, where level 2 cross-fades into the billboard. In cross-fade mode
    // the count stays 0, so every level may cross-fade.
    if (levels.fadeMode == LodFadeMode::Continuous && count != 0)
        continuousCount = levels.billboardTail ? std::max(count, 2u) - 2 : count - 1;
    bool animate = levels.animateCrossFading;
    if (animate && count == MaxLodLevels) {
        ReportAt(FormatString("A LOD group with %u levels cannot animate its cross-fades (the level mask has no bit "
                              "for fading out past the last); it is registered without animation",
                              MaxLodLevels)
                     .c_str(),
                 ReportMode::Warning, group->GetReportContext());
        animate = false;
    }
    if (count == 0)
        return;

    const bool nearZero = std::fabs(worldSize) <= WorldSizeEpsilon;
    for (uint32_t level = 0; level < count; ++level) {
        const float height = levels.levels[level].screenRelativeHeight;
        // A level is left once world size over metric drops to its height: size 2 and height 0.5
        // give distance 4. A height of 0 gives infinity, so that level has no far end and the
        // group is never culled by distance.
        const float distance = height > 0.0f ? worldSize / height : std::numeric_limits<float>::infinity();
        record.levelDistance[level] = distance;
        record.cullDistance = std::max(record.cullDistance, distance);
        if (nearZero)
            continue;
        if (levels.fadeMode != LodFadeMode::None && level >= continuousCount) {
            if (animate) {
                // The first level after the continuous ones has no animated finer neighbour, so it
                // gets the code without the finer bit.
                record.fadeCode[level] = level == continuousCount ? LodFadeCode::Animated : LodFadeCode::AnimatedBoth;
            } else if (const float width = levels.levels[level].fadeTransitionWidth; width > 0.0f) {
                const float previous = level >= 1 ? levels.levels[level - 1].screenRelativeHeight : 1.0f;
                // The band is found in heights, then turned into distance. For level 0 with height
                // 0.5, width 0.5 and world size 2, the fade starts at height 0.75, distance 2.667,
                // so the band is 4 - 2.667 = 1.333.
                const float fadeStart = (previous - height) * width + height;
                if (fadeStart > 0.0f)
                    record.fadeCode[level] = std::bit_cast<uint32_t>(distance - worldSize / fadeStart);
            }
        } else if (levels.fadeMode == LodFadeMode::Continuous && level < continuousCount) {
            record.fadeCode[level] = LodFadeCode::Continuous;
        }
    }
}

void LodGroupManager::RemoveGroup(uint32_t index)
{
    const uint32_t count = records.Size();
    if (index == 0 || index >= count)
        return;
    const uint32_t last = count - 1;
    // The group of the last record must learn its new index, or its later updates would reach a
    // wrong record or be ignored.
    if (records[last].group != nullptr)
        records[last].group->SetManagerIndex(index);
    records[index] = records[last];
    records.Resize(last);
    for (CameraLodState* state : cameraStates) {
        // The mask and fade move with the record, so a cross-fade running in the moved group goes
        // on undisturbed.
        state->masks[index] = state->masks[last];
        state->fades[index] = state->fades[last];
        state->masks.Resize(last);
        state->fades.Resize(last);
    }
}

void LodGroupManager::Clear()
{
    records.Resize(1);
    for (CameraLodState* state : cameraStates) {
        state->masks.Resize(1);
        state->fades.Resize(1);
    }
}

void LodGroupManager::Reserve(uint32_t count)
{
    records.Reserve(count);
    for (CameraLodState* state : cameraStates) {
        state->masks.Reserve(count);
        state->fades.Reserve(count);
    }
}

CameraLodState* LodGroupManager::FindOrCreateState(const Camera* camera)
{
    for (CameraLodState* state : cameraStates)
        if (state->camera == camera)
            return state;
    void* storage = MemAlloc(sizeof(CameraLodState), alignof(CameraLodState), label, 0);
    if (storage == nullptr)
        return nullptr;
    auto* state = new (storage) CameraLodState(label);
    state->camera = camera;
    // New arrays cover every current record, since selection writes by record index without a
    // bounds check. If either array or the list cannot grow, the half-made state is freed and the
    // caller returns an empty result.
    if (!state->masks.ResizeZeroFilled(records.Size(), label) || !state->fades.ResizeZeroFilled(records.Size(), label) ||
        !cameraStates.PushBack(state)) {
        FreeState(state);
        return nullptr;
    }
    return state;
}

void LodGroupManager::FreeState(CameraLodState* state)
{
    state->~CameraLodState();
    MemFree(state, label);
}

CameraLodResult LodGroupManager::ComputeForCamera(const CameraLodParameters& parameters, const Camera* camera,
                                                  float deltaTime)
{
    CameraLodState* state = FindOrCreateState(camera);
    if (state == nullptr)
        return {};
    const double now = clock();
    if (now - state->lastSelectionTime > MinimumSelectionInterval) {
        state->lastSelectionTime = now;
        SelectLods(parameters, deltaTime, state->masks.Data(), state->fades.Data());
    }
    // The result points into the camera's state, so it must not be kept across a change of the
    // records or the removal of that state.
    return CameraLodResult{state->masks.Data(), state->fades.Data(), state->masks.Size()};
}

void LodGroupManager::SelectLods(const CameraLodParameters& parameters, float deltaTime, uint8_t* masks,
                                 float* fades) const
{
    constexpr float DegreesToRadians = 3.14159265358979f / 180.0f;
    const float k = parameters.orthographic != 0 ? 2.0f * parameters.orthographicSize
                                                 : 2.0f * std::tan(parameters.fieldOfView * DegreesToRadians * 0.5f);
    // The metric is distance scaled by the view's height at unit distance, so a wider view picks
    // coarser levels and a larger bias keeps finer ones longer. An orthographic view uses its full
    // height alone, whatever the distance.
    const float e = k / lodBias;
    fades[0] = 0.0f;
    const uint32_t l0 = maximumLodLevel;
    // The clamp only keeps the shift in range: a start level of 8 or more exceeds every level
    // count and is culled before this bit is used.
    const uint8_t b0 = uint8_t(1u << std::min(l0, 7u));
    // The part of a whole animated fade covered by this selection: 0.125 s of a 0.5 s duration is
    // 0.25.
    const float s = deltaTime / crossFadeDuration;
    for (uint32_t index = 1; index < records.Size(); ++index) {
        const LodGroupRecord& record = records[index];
        float m = e;
        if (parameters.orthographic == 0) {
            const float dx = record.position.x - parameters.position.x;
            const float dy = record.position.y - parameters.position.y;
            const float dz = record.position.z - parameters.position.z;
            m = std::sqrt(e * e * (dx * dx + dy * dy + dz * dz));
        }
        SelectGroupLod(record, m, l0, b0, s, masks[index], fades[index]);
    }
}

void LodGroupManager::RemoveCamera(const Camera* camera)
{
    for (uint32_t index = 0; index < cameraStates.Size(); ++index) {
        if (cameraStates[index]->camera != camera)
            continue;
        FreeState(cameraStates[index]);
        cameraStates[index] = cameraStates[cameraStates.Size() - 1];
        cameraStates.Resize(cameraStates.Size() - 1);
        return;
    }
}

void LodGroupManager::PurgeStaleCameras()
{
    const double now = clock();
    uint32_t index = 0;
    while (index < cameraStates.Size()) {
        CameraLodState* state = cameraStates[index];
        if (float(now - state->lastSelectionTime) > crossFadeDuration) {
            FreeState(state);
            // The last state takes the freed slot and index stays put, so the moved state is
            // tested as well.
            cameraStates[index] = cameraStates[cameraStates.Size() - 1];
            cameraStates.Resize(cameraStates.Size() - 1);
        } else {
            ++index;
        }
    }
}

void CollectLodManagers(const Camera* camera, std::vector<LodGroupManager*>& list, bool skipProvider)
{
    const std::optional<HandleAllocator>& allocator = IdAllocator();
    const size_t slots = allocator.has_value() ? allocator->EntryCount() : 0;
    // There is at least one entry even without an allocator, as entry 0 is written
    // unconditionally. Ids that nobody fills stay null.
    list.assign(std::max<size_t>(slots, 1), nullptr);
    list[0] = LodGroupManager::Get();
    if (skipProvider)
        return;
    if (TerrainInterface* terrain = GetTerrainManagerSlot())
        terrain->FillLodManagers(camera, list.data(), uint32_t(list.size()));
}

float ComputeRendererLodFade(uint32_t rendererMask, uint8_t groupMask, float groupFade)
{
    const int32_t selected = std::popcount(uint32_t(groupMask));
    if (selected == 1)
        return -groupFade > 0.0f ? 0.0f : -groupFade;
    if (selected != 2)
        return 0.0f;
    // A renderer listed in both levels is drawn whole during the fade, so it needs no dithering.
    if ((rendererMask & groupMask) == groupMask)
        return 0.0f;
    // Isolates the lowest set bit, the finer level. With group mask 6 and fade 0.25, a renderer of
    // level 1 gets 0.25 and one of level 2 gets 0.75.
    const uint32_t finer = uint32_t(groupMask) & (0u - uint32_t(groupMask));
    const float f = (rendererMask & finer) != 0 ? groupFade : 1.0f - groupFade;
    return KeepOutOfBands(f);
}
