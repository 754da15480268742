#pragma once
// ApplicationInfo: the application-information singleton whose text getters the script
// bindings and the system information read.

#include "core/containers/core_string.h"
#include "core/containers/lazy_global.h"

class ApplicationInfo {
public:
    // Copies of the two project-settings texts (in the settings' field order); empty
    // while no project settings exist. They do not depend on the object's state.
    static CoreString FirstProjectText();
    static CoreString SecondProjectText();
};

// The holder (label 5); created by whoever first needs the object.
LazyGlobal<ApplicationInfo>& ApplicationInfoHolder();
// The object, or null while it is not created (this call creates nothing).
ApplicationInfo* GetApplicationInfo();
