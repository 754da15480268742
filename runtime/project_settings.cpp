/*
 * Keeps the loaded project settings within usable limits and hands them on: the cursor to the
 * platform, the stack-trace styles to the log, and a few values to the core through function
 * slots. Initialise registers the former field names and installs those slots. After a read,
 * CheckConsistency repairs the option list that OnLoaded then copies into the log. The slot
 * functions look the settings up on each call, so they hold no pointer that could outlive them.
 */
#include "runtime/project_settings.h"

#include <algorithm>
#include <cmath>

#include "core/log/log.h"
#include "core/services/service_slots.h"
#include "core/services/slot_install_registry.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"
#include "runtime/runtime_service_slots.h"
#include "serialize/transfer_rename.h"

// ---- Fields -------------------------------------------------------------------------------

void SplashSettings::ClampZooms()
{
    // Written as a negation because a comparison with NaN is false; a plain test for below 0 would
    // let NaN through.
    if (!(landscapeZoom >= 0.0f))
        landscapeZoom = 0.0f;
    if (!(portraitZoom >= 0.0f))
        portraitZoom = 0.0f;
}

ProjectSettingsFields::ProjectSettingsFields()
{
    globalOptionValues.Resize(OptionValueCount);
    std::fill(globalOptionValues.begin(), globalOptionValues.end(), 1);
}

// ---- Class registration -------------------------------------------------------------------

void ProjectSettings::RegisterClass()
{
    RegisterNativeClass<ProjectSettings, GlobalManager>(
        ClassName, {.initialise = &Initialise, .postInitialise = &ApplyLoadedCursor});
}

void ProjectSettings::Initialise()
{
    for (const auto& rename : FormerNames)
        TransferRename::RegisterRenamedField(ClassName, rename[0], rename[1]);
    InstallProjectSettingsSlots();
}

void ProjectSettings::ApplyLoadedCursor()
{
    // A static callback has no object of its own, so it works on whatever slot 0 holds.
    if (const ProjectSettings* settings = GetProjectSettings())
        settings->ApplyDefaultCursor();
}

ProjectSettings* GetProjectSettings()
{
    return static_cast<ProjectSettings*>(GetGlobalManager(ProjectSettings::Slot));
}

void ProjectSettings::WillDestroy()
{
    // The slot would otherwise keep a pointer to freed storage.
    GlobalManagerTable::RemoveManager(this);
}

// ---- Loading ------------------------------------------------------------------------------

void ProjectSettings::Reset() { static_cast<ProjectSettingsFields&>(*this) = ProjectSettingsFields(); }

void ProjectSettings::CheckConsistency()
{
    settingsValue05 = std::clamp(settingsValue05, 0, 1);
    const uint32_t count = globalOptionValues.Size();
    if (count == uint32_t(OptionValueCount) || !globalOptionValues.Resize(OptionValueCount))
        return;
    // count is the size before the resize, so stored entries are kept: with 4 stored, entries 4
    // and 5 become 1; with 9, the minimum is 6 and the range is empty.
    std::fill(globalOptionValues.begin() + std::min(count, uint32_t(OptionValueCount)), globalOptionValues.end(), 1);
}

void ProjectSettings::AfterEveryRemap()
{
    splashSettings.ClampZooms();
    // A 0 becomes 1 here, not the member's default of 2.
    if (settingsValue12 == 0)
        settingsValue12 = 1;
}

void ProjectSettings::ApplyDefaultCursor() const
{
    const RuntimeServiceSlots& services = GetRuntimeServiceSlots();
    if (!RuntimeHasGraphicsDevice() || services.SetPlatformCursor == nullptr)
        return;
    services.SetPlatformCursor(defaultCursor.Dereference(), cursorHotspot[0], cursorHotspot[1]);
}

void ProjectSettings::OnLoaded(LoadMode mode)
{
    if (mode == LoadMode::Bit1 || mode == LoadMode::Bit2)
        ApplyDefaultCursor();
    // CheckConsistency keeps six entries; a list that could not grow copies what it has.
    const int32_t count = std::min(int32_t(globalOptionValues.Size()), OptionValueCount);
    for (int32_t entry = 0; entry < count; ++entry)
        Log::SetStackTraceStyle(entry, globalOptionValues[uint32_t(entry)]);
}

bool ProjectSettings::IsAspectRatioAllowed(int32_t width, int32_t height) const
{
    // Records that a table ratio fits but is switched off, which rules out the fallback to entry
    // 0. For 1366 x 768 the ratio is about 1.7786, within 0.01 of 16:9, so entry 4 decides; 2560 x
    // 1080 gives about 2.37, fits none, and entry 0 decides. A zero width or height skips the
    // division and also leaves the answer to entry 0.
    bool matched = false;
    if (width != 0 && height != 0) {
        const float ratio = float(width) / float(height);
        for (int32_t index = 1; index < AspectRatioFlags::Count; ++index) {
            if (std::fabs(ratio - AspectRatioTable[index]) >= AspectRatioEpsilon)
                continue;
            if (aspectRatios[index] != 0)
                return true;
            matched = true;
        }
    }
    return !matched && aspectRatios[0] != 0;
}

// ---- The core's view ----------------------------------------------------------------------

namespace {

bool SettingsExist() { return GetProjectSettings() != nullptr; }

bool WantsLogFile()
{
    // Without settings the answer is false, although logToFile defaults to 1.
    const ProjectSettings* settings = GetProjectSettings();
    return settings != nullptr && settings->logToFile != 0;
}

const char* CompanyName()
{
    // The text belongs to the settings object, so the pointer must not be kept beyond it; null
    // means no settings, unlike an empty name.
    const ProjectSettings* settings = GetProjectSettings();
    return settings != nullptr ? settings->companyName.c_str() : nullptr;
}

const char* ProductName()
{
    const ProjectSettings* settings = GetProjectSettings();
    return settings != nullptr ? settings->productName.c_str() : nullptr;
}

void FindEmptyProjectSettingsSlots(EmptySlotList& list)
{
    const ProjectSettingsSlots& slots = GetProjectSettingsSlots();
    list.Expect(slots.Exists, "Exists");
    list.Expect(slots.WantsLogFile, "WantsLogFile");
    list.Expect(slots.FirstText, "FirstText");
    list.Expect(slots.SecondText, "SecondText");
}

const SlotRecordOwner projectSettingsSlotsOwner{"ProjectSettingsSlots", "runtime", &UninstallProjectSettingsSlots,
                                                &FindEmptyProjectSettingsSlots};

}  // namespace

void InstallProjectSettingsSlots()
{
    // A refused install leaves the slots as they are.
    if (!RecordSlotInstall(projectSettingsSlotsOwner))
        return;
    ProjectSettingsSlots& slots = GetProjectSettingsSlots();
    slots.Exists = &SettingsExist;
    slots.WantsLogFile = &WantsLogFile;
    slots.FirstText = &CompanyName;
    slots.SecondText = &ProductName;
}

void UninstallProjectSettingsSlots()
{
    GetProjectSettingsSlots() = ProjectSettingsSlots{};
    RecordSlotUninstall(projectSettingsSlotsOwner);
}
