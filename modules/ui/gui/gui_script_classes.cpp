/*
 * Fills one table of script method and class handles that the GUI calls into. Get builds it on the
 * first request made while a script core exists, and Drop frees it so that a later Get looks
 * everything up again.
 */
#include "modules/ui/gui/gui_script_classes.h"

#include "core/memory/labelled_new.h"
#include "scripting/script_core.h"

namespace {

constexpr MemoryLabel ClassesLabel = Label76;
GUIScriptClasses* classes = nullptr;

ScriptMethodHandle Method(const char* className, const char* methodName)
{
    return ScriptCore::TryFindMethod(ScriptCore::CoreAssemblyName, GUIScriptClasses::NameSpace, className,
                                     methodName);
}

}  // namespace

const GUIScriptClasses* GUIScriptClasses::Get()
{
    if (classes == nullptr && ScriptCore::Get() != nullptr)
        Build();
    return classes;
}

void GUIScriptClasses::Build()
{
    // Get has checked both conditions already, but Build is also a callback of its own, so it
    // checks again: a second build would lose the pointer to the first table.
    if (classes != nullptr || ScriptCore::Get() == nullptr)
        return;
    classes = NewLabelled<GUIScriptClasses>(ClassesLabel);
    classes->currentEventNotice = Method(UtilityClass, "TakeEvent");
    classes->windowCall = Method(WindowClass, "CallWindowFunction");
    classes->displayMask = Method(UtilityClass, "GetDisplayMask");
    classes->exceptionHandler = Method(UtilityClass, "HandleGUIException");
    classes->beginGUI = Method(UtilityClass, "BeginGUI");
    classes->endGUI = Method(UtilityClass, "EndGUI");
    classes->styleClass = ScriptCore::FindClass(ScriptCore::CoreAssemblyName, NameSpace, StyleClassName);
}

void GUIScriptClasses::Drop()
{
    DeleteLabelled(classes, ClassesLabel);
    classes = nullptr;
}
