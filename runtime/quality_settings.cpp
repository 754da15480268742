/*
 * Keeps the list of quality levels and the current index, and pushes the current level's values to
 * other systems through the runtime service slots. Selecting a level clamps the index, writes it
 * to the preferences and then applies the level; loading goes the other way, reading the
 * preference back and applying the texture and level-of-detail part. The setters funnel through
 * SetField, which edits the current level in place and runs a follow-up step when the value really
 * changed. The methods that apply or edit a level first make sure there is one, because the list
 * can be empty.
 */
#include "runtime/quality_settings.h"

#include <algorithm>

#include "core/services/preferences.h"
#include "core/startup/global_run_flag.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"
#include "runtime/runtime_service_slots.h"

// ---- Class registration -------------------------------------------------------------------

void QualitySettings::RegisterClass()
{
    RegisterNativeClass<QualitySettings, GlobalManager>(ClassName);
}

// The cast is unchecked, so the slot must hold a QualitySettings; a null manager stays null.
QualitySettings* QualitySettings::Get() { return static_cast<QualitySettings*>(GetGlobalManager(Slot)); }

void QualitySettings::WillDestroy()
{
    // The slot would otherwise keep a pointer to freed storage.
    GlobalManagerTable::RemoveManager(this);
}

// ---- Levels -------------------------------------------------------------------------------

int32_t QualitySettings::ClampedIndex(int32_t index) const
{
    // With six levels, 9 gives 5 and -1 gives 0. An empty list has no valid answer (index 0 would
    // give -1), so callers rule that out first.
    return index < 0 ? 0 : std::min(index, int32_t(levels.size()) - 1);
}

// The pointer refers into the levels vector, so do not keep it across anything that reassigns or
// grows the list, such as Reset.
QualityLevel* QualitySettings::CurrentLevel() { return HasLevel(currentLevel) ? &levels[size_t(currentLevel)] : nullptr; }

const QualityLevel* QualitySettings::CurrentLevel() const
{
    return HasLevel(currentLevel) ? &levels[size_t(currentLevel)] : nullptr;
}

CoreStringVector QualitySettings::GetLevelNames() const
{
    CoreStringVector names;
    names.reserve(levels.size());
    for (const QualityLevel& level : levels)
        names.push_back(level.name);
    return names;
}

float QualitySettings::GetShadowDistance() const
{
    const QualityLevel* level = CurrentLevel();
    return level != nullptr ? level->shadowDistance : 0.0f;
}

// Replaces the list and the index in memory; the services are not called and the stored preference
// is not written.
void QualitySettings::Reset()
{
    const auto defaults = QualityLevel::BuildDefaultLevels();
    levels.assign(defaults.begin(), defaults.end());
    currentLevel = ResetLevel;
}

void QualitySettings::CheckConsistency()
{
    // Filling the list comes first, since the index clamp at the end needs at least one level.
    if (levels.empty())
        levels.push_back(QualityLevel::BuildDefaultLevels()[3]);
    for (QualityLevel& level : levels)
        level.MakeConsistent();
    currentLevel = ClampedIndex(currentLevel);
}

// ---- Applying a level ---------------------------------------------------------------------

void QualitySettings::SetLevel(int32_t index, bool applyDisplayChanges)
{
    if (levels.empty())
        return;
    // Taken before currentLevel is overwritten, because ApplyLevel compares the old level with the
    // new one.
    const int32_t oldIndex = currentLevel;
    currentLevel = ClampedIndex(index);
    // Stores the clamped index, not the requested one: asking for 9 among six levels saves 5.
    Preferences::SetInt(CurrentLevelKey, currentLevel);
    ApplyLevel(oldIndex, applyDisplayChanges);
}

void QualitySettings::ApplyTextureAndLod(const QualityLevel& level) const
{
    const RuntimeServiceSlots& services = GetRuntimeServiceSlots();
    if (services.SetAnisotropicMode != nullptr)
        services.SetAnisotropicMode(static_cast<AnisotropicMode>(level.anisotropicMode));
    if (services.SetGlobalMipLimit != nullptr)
        services.SetGlobalMipLimit(level.textureMipLimit, true);
    // Both level-of-detail calls need the manager to exist as well as a filled slot; the texture
    // calls above need just their slots.
    const bool hasLodManager = RuntimeHasLodManager();
    if (hasLodManager && services.SetLodBias != nullptr)
        services.SetLodBias(level.lodBias);
    int32_t maximumLevel = level.maximumLodLevel;
    // While the global flag is set, the floor can raise the pushed maximum but not lower it: a
    // level value of 0 with a floor of 2 pushes 2, a level value of 3 stays 3. The level itself is
    // left unchanged.
    if (GetGlobalFlag())
        maximumLevel = std::max(maximumLevel, lodLevelFloor);
    if (hasLodManager && services.SetLodMaximumLevel != nullptr)
        services.SetLodMaximumLevel(maximumLevel);
}

void QualitySettings::ReconfigureDisplay()
{
    const RuntimeServiceSlots& services = GetRuntimeServiceSlots();
    if (services.ReconfigureScreen != nullptr)
        services.ReconfigureScreen();
    if (services.ReconfigureVR != nullptr)
        services.ReconfigureVR();
}

void QualitySettings::ApplyLevel(int32_t oldIndex, bool applyDisplayChanges)
{
    const QualityLevel* level = CurrentLevel();
    if (level == nullptr)
        return;
    ApplyTextureAndLod(*level);
    // The HasLevel test also guards the indexing of levels by oldIndex below.
    if (!applyDisplayChanges || !HasLevel(oldIndex))
        return;
    const QualityLevel& old = levels[size_t(oldIndex)];
    // Among the default levels, going from 3 to 4 changes msaaSamples from 0 to 2 and reconfigures
    // the display, while 4 to 5 keeps both values and does not.
    if (old.msaaSamples != level->msaaSamples || old.vSyncCount != level->vSyncCount)
        ReconfigureDisplay();
}

void QualitySettings::OnLoaded(LoadMode mode)
{
    (void)mode;
    if (levels.empty())
        return;
    // A stored preference wins over the index read with the data, which serves as the fallback.
    // The clamp covers a preference saved when the list was longer.
    currentLevel = ClampedIndex(Preferences::GetInt(CurrentLevelKey, currentLevel));
    // Unlike SetLevel, loading neither writes the preference nor reconfigures the display.
    ApplyTextureAndLod(levels[size_t(currentLevel)]);
}

void QualitySettings::ApplyCurrentTextureAndLod()
{
    if (const QualityLevel* level = CurrentLevel())
        ApplyTextureAndLod(*level);
}

// ---- Setters ------------------------------------------------------------------------------

template <class T>
void QualitySettings::SetField(T QualityLevel::*field, T value, void (QualitySettings::*after)())
{
    QualityLevel* level = CurrentLevel();
    // An equal value returns early, so setting the same value again does not trigger the follow-up
    // step.
    if (level == nullptr || level->*field == value)
        return;
    // Stored before the follow-up runs, since ApplyCurrentTextureAndLod reads its values back from
    // the current level.
    level->*field = value;
    if (after != nullptr)
        (this->*after)();
}

void QualitySettings::SetCountOption(int32_t value) { SetField(&QualityLevel::countOption, value); }
void QualitySettings::SetShadowMode(int32_t value) { SetField(&QualityLevel::shadowMode, std::clamp(value, 0, 2)); }
void QualitySettings::SetShadowResolution(int32_t value)
{
    SetField(&QualityLevel::shadowResolution, std::clamp(value, 0, 3));
}
void QualitySettings::SetShadowProjection(int32_t value)
{
    SetField(&QualityLevel::shadowProjection, std::clamp(value, 0, 1));
}
void QualitySettings::SetShadowCascades(int32_t value)
{
    const int32_t cascades = std::clamp(value, 1, 4);
    // Follows the same rule as MakeConsistent: 3 becomes 2, and 7 is first clamped to 4.
    SetField(&QualityLevel::shadowCascades, cascades == 3 ? 2 : cascades);
}
void QualitySettings::SetShadowDistance(float value) { SetField(&QualityLevel::shadowDistance, std::max(value, 0.0f)); }
void QualitySettings::SetAuxDistance(float value) { SetField(&QualityLevel::auxDistance, std::max(value, 0.0f)); }
void QualitySettings::SetShadowCascadeSplit2(float value)
{
    SetField(&QualityLevel::shadowCascadeSplit2, std::clamp(value, 0.0f, QualityLevel::AxisValueMax));
}
void QualitySettings::SetShadowCascadeSplits4(const Vector3f& value)
{
    QualityLevel* level = CurrentLevel();
    if (level == nullptr)
        return;
    // Each component is clamped on its own, and the vector is assigned without the comparison
    // SetField makes; no follow-up step depends on it.
    level->shadowCascadeSplits4 = Vector3f(std::clamp(value.x, 0.0f, QualityLevel::AxisValueMax),
                                           std::clamp(value.y, 0.0f, QualityLevel::AxisValueMax),
                                           std::clamp(value.z, 0.0f, QualityLevel::AxisValueMax));
}
// The option fields are bytes and SetField deduces one type from both field and value, so the bool
// has to be converted first.
void QualitySettings::SetRenderOptionA(bool value) { SetField(&QualityLevel::renderOptionA, uint8_t(value)); }
void QualitySettings::SetRenderOptionB(bool value) { SetField(&QualityLevel::renderOptionB, uint8_t(value)); }
void QualitySettings::SetRenderOptionC(bool value) { SetField(&QualityLevel::renderOptionC, uint8_t(value)); }
void QualitySettings::SetRenderOptionD(bool value) { SetField(&QualityLevel::renderOptionD, uint8_t(value)); }
void QualitySettings::SetUploadSliceLimit(int32_t value)
{
    SetField(&QualityLevel::uploadSliceLimit, std::clamp(value, 1, 33));
}
void QualitySettings::SetUploadBufferLimit(int32_t value)
{
    SetField(&QualityLevel::uploadBufferLimit, std::clamp(value, 2, 512));
}
void QualitySettings::SetMsaaSamples(int32_t value)
{
    SetField(&QualityLevel::msaaSamples, value, &QualitySettings::ReconfigureDisplay);
}
void QualitySettings::SetVSyncCount(int32_t value)
{
    SetField(&QualityLevel::vSyncCount, value, &QualitySettings::ReconfigureDisplay);
}
void QualitySettings::SetAnisotropicMode(int32_t value)
{
    SetField(&QualityLevel::anisotropicMode, value, &QualitySettings::ApplyCurrentTextureAndLod);
}
void QualitySettings::SetLodBias(float value)
{
    SetField(&QualityLevel::lodBias, value, &QualitySettings::ApplyCurrentTextureAndLod);
}
void QualitySettings::SetMaximumLodLevel(int32_t value)
{
    // The follow-up applies lodLevelFloor again: with the global flag set and a floor of 2,
    // setting 1 stores 1 in the level but pushes 2.
    SetField(&QualityLevel::maximumLodLevel, value, &QualitySettings::ApplyCurrentTextureAndLod);
}
void QualitySettings::SetParticleBudget(int32_t value)
{
    SetField(&QualityLevel::particleBudget, value, &QualitySettings::ApplyCurrentTextureAndLod);
}
void QualitySettings::SetSkinWeights(int32_t value)
{
    SetField(&QualityLevel::skinWeights, value, &QualitySettings::ApplyCurrentTextureAndLod);
}
void QualitySettings::SetTextureMipLimit(int32_t value)
{
    // The follow-up pushes the whole texture and level-of-detail part, not just the mip limit.
    SetField(&QualityLevel::textureMipLimit, value, &QualitySettings::ApplyCurrentTextureAndLod);
}
