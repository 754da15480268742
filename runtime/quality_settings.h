#pragma once
// QualitySettings (persistent id 47, base GlobalManager): the manager in global manager
// slot 11. It holds the ordered quality levels (lowest first) and the index of the current
// one, which the persisted preference store keeps under CurrentLevelKey so that a level
// chosen at run time survives restarts. Applying a level pushes its texture settings to the
// texture system, its level-of-detail settings to the level-of-detail manager and, when
// multisampling or vertical sync change, asks the screen and VR managers to reconfigure the
// display, all through RuntimeServiceSlots (an empty slot skips its step).
//
// Invariant after CheckConsistency: at least one level, and currentLevel indexes one. Before
// a load or Reset the list may be empty; every operation then does nothing.
//
// Serialized form (layout version 5): currentLevel (i32), levels (u32 count, then each
// QualityLevel), lodLevelFloor (i32). By name, older layouts are upgraded:
// - version 4 or lower: after the levels, the four older integers FormerLevelFields
//   (defaults 3, 3, 2 and currentLevel); the fourth is read into currentLevel, which then
//   takes the first; a list of exactly six levels takes the six default names;
// - version 3 or lower: the levels are six fields named after the six default levels, each
//   read over a default level; version 2 or lower then sets each shadowProjection to 0.
// lodLevelFloor comes last in every version. The object store calls AfterRead after every
// read, which runs CheckConsistency.
//
// Main thread, no locks; renderers read the current level's fields during the frame.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "core/text/string_utilities.h"
#include "objects/manager_object.h"
#include "runtime/quality_level.h"

class QualitySettings : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 47;
    static constexpr int32_t Slot = 11;
    static constexpr int32_t ClassVersion = 5;
    static constexpr const char* ClassName = "QualitySettings";
    static constexpr const char* CurrentLevelKey = "quality-level";
    static constexpr const char* FormerLevelFields[4] = {"formerLevelFirst", "formerLevelSecond",
                                                         "formerLevelThird", "formerCurrentLevel"};
    // Reset selects the highest default level.
    static constexpr int32_t ResetLevel = 5;

    using Levels = std::vector<QualityLevel, StlAllocator<QualityLevel, LabelCoreRecords>>;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    QualitySettings(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode) {}

    // The manager in slot 11, or null before it is loaded.
    static QualitySettings* Get();

    // Selects max(0, min(index, last)), stores it under CurrentLevelKey, then ApplyLevel with
    // the previous index.
    void SetLevel(int32_t index, bool applyDisplayChanges);
    // Pushes the current level to the texture and level-of-detail services; with
    // applyDisplayChanges, reconfigures the display when multisampling or vertical sync differ
    // from the level at oldIndex (an oldIndex outside the list compares nothing).
    void ApplyLevel(int32_t oldIndex, bool applyDisplayChanges);
    // Restores the current level from the preference store (currentLevel as default, then
    // clamped) and applies its texture and level-of-detail part.
    void OnLoaded(LoadMode mode) override;
    void AfterRead() override { CheckConsistency(); }
    // Repairs loaded data: an empty list becomes default level 3 alone; every level is brought
    // into its valid ranges; currentLevel is clamped to the list.
    void CheckConsistency();
    // The six default levels and currentLevel 5.
    void Reset() override;
    void WillDestroy() override;

    CoreStringVector GetLevelNames() const;
    // shadowDistance of the current level; 0 without levels.
    float GetShadowDistance() const;
    // The current level, or null when there is none.
    QualityLevel* CurrentLevel();
    const QualityLevel* CurrentLevel() const;

    // ---- Setters of the current level (nothing without one) --------------------------
    void SetCountOption(int32_t value);
    void SetShadowMode(int32_t value);
    void SetShadowResolution(int32_t value);
    void SetShadowProjection(int32_t value);
    void SetShadowCascades(int32_t value);
    void SetShadowDistance(float value);
    void SetAuxDistance(float value);
    void SetShadowCascadeSplit2(float value);
    void SetShadowCascadeSplits4(const Vector3f& value);
    void SetRenderOptionA(bool value);
    void SetRenderOptionB(bool value);
    void SetRenderOptionC(bool value);
    void SetRenderOptionD(bool value);
    void SetUploadSliceLimit(int32_t value);
    void SetUploadBufferLimit(int32_t value);
    // Unclamped (CheckConsistency repairs them); a change reconfigures the display.
    void SetMsaaSamples(int32_t value);
    void SetVSyncCount(int32_t value);
    // Unclamped; a change applies the texture and level-of-detail part of the level.
    void SetAnisotropicMode(int32_t value);
    void SetLodBias(float value);
    void SetMaximumLodLevel(int32_t value);
    void SetParticleBudget(int32_t value);
    void SetSkinWeights(int32_t value);
    void SetTextureMipLimit(int32_t value);

    Levels levels;
    int32_t lodLevelFloor = 0;
    int32_t currentLevel = 0;

    // ---- Stored fields -----------------------------------------------------------------------
    // Stored data of version 3 or lower holds its levels as six named fields instead of the
    // list; UpgradeByName reads them.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        visitor.Int32("currentLevel", currentLevel);
        if (!visitor.StoredVersionAtMost(LastNamedLevelsVersion))
            visitor.RecordArray("levels", levels, LevelsWhat);
        visitor.Int32("lodLevelFloor", lodLevelFloor);
    }
    // Data of versions 4 and below: the six named levels of versions 3 and below, each read
    // over its default level (version 2 and below then clear every shadowProjection), and the
    // four former integers, of which the first becomes currentLevel.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor);

private:
    static constexpr const char* LevelsWhat = "the quality levels";
    static constexpr int32_t LastNamedLevelsVersion = 3;
    static constexpr int32_t LastUnsetProjectionVersion = 2;
    static constexpr int32_t LastFormerLevelFieldsVersion = 4;

    bool HasLevel(int32_t index) const { return index >= 0 && index < int32_t(levels.size()); }
    int32_t ClampedIndex(int32_t index) const;
    // Steps 1 to 4 of ApplyLevel: anisotropy, mip limit, level-of-detail bias and maximum.
    void ApplyTextureAndLod(const QualityLevel& level) const;
    void ReconfigureDisplay();
    // Stores value into the current level's field; on a change, runs after (this).
    template <class T>
    void SetField(T QualityLevel::*field, T value, void (QualitySettings::*after)() = nullptr);
    void ApplyCurrentTextureAndLod();
};

template <class Upgrade>
void QualitySettings::UpgradeByName(Upgrade& visitor)
{
    if (visitor.StoredVersionAtMost(LastNamedLevelsVersion)) {
        const bool projectionUnset = visitor.StoredVersionAtMost(LastUnsetProjectionVersion);
        const auto defaults = QualityLevel::BuildDefaultLevels();
        levels.assign(defaults.begin(), defaults.end());
        for (size_t index = 0; index < levels.size(); ++index) {
            QualityLevel& level = levels[index];
            visitor.Record(QualityLevel::DefaultLevelNames[index], level);
            if (projectionUnset)
                level.shadowProjection = 0;
        }
    }
    if (visitor.StoredVersionAtMost(LastFormerLevelFieldsVersion)) {
        int32_t former[4] = {3, 3, 2, currentLevel};
        for (int32_t index = 0; index < 4; ++index)
            visitor.Int32(FormerLevelFields[index], former[index]);
        // The fourth was read into currentLevel's place; the first then decides.
        currentLevel = former[0];
        if (levels.size() == size_t(QualityLevel::DefaultLevelCount)) {
            for (size_t index = 0; index < levels.size(); ++index)
                levels[index].name = QualityLevel::DefaultLevelNames[index];
        }
    }
}
