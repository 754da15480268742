/*
 * Answers two project-settings texts as copies, reading the slots on each call, and keeps the
 * singleton's holder, which those getters never touch.
 */
#include "core/services/application_info.h"

#include "core/services/service_slots.h"

namespace {

constinit LazyGlobal<ApplicationInfo> applicationInfoHolder{nullptr, LabelCoreRecords, 16};

CoreString ProjectText(const char* (*text)())
{
    const ProjectSettingsSlots& settings = GetProjectSettingsSlots();
    // Existence is asked first, so the text getter runs only while settings exist.
    if (settings.Exists == nullptr || !settings.Exists() || text == nullptr)
        return CoreString();
    const char* value = text();
    return CoreString(value != nullptr ? value : "");
}

}  // namespace

LazyGlobal<ApplicationInfo>& ApplicationInfoHolder() { return applicationInfoHolder; }
ApplicationInfo* GetApplicationInfo() { return applicationInfoHolder.object; }

CoreString ApplicationInfo::FirstProjectText() { return ProjectText(GetProjectSettingsSlots().FirstText); }
CoreString ApplicationInfo::SecondProjectText() { return ProjectText(GetProjectSettingsSlots().SecondText); }
