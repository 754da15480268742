#pragma once
// The native-backed value classes (tests/scripting/native_backed_value_classes_fixture.h) and a
// style class below the same wrapper base, over a script world fixture (Base). The style class
// records the objects its post-read method runs on, and the test GUI interface over the real
// style record is installed while a test runs.

#include <gtest/gtest.h>

#include <vector>

#include "core/services/module_interface_slots.h"
#include "modules/ui/gui_control_style_operations.h"
#include "tests/scripting/native_backed_value_classes_fixture.h"

template <class Base>
class NativeBackedWrapperTest : public NativeBackedValueClassesTest<Base> {
protected:
    using Values = NativeBackedValueClassesTest<Base>;

    void SetUp() override
    {
        Values::SetUp();
        if (this->HasFatalFailure())
            return;
        styleClass = this->template WrapperClass<GUIControlStyle>("Style");
        ScriptFakeMethodDeclaration postRead;
        postRead.body = [this](void* target, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
            postReadTargets.push_back(static_cast<ScriptObjectPtr>(target));
            return nullptr;
        };
        this->fake.AddMethod(styleClass, ScriptNativeBacked::StylePostReadMethodName, postRead);
        gui.SetStyleScriptClass(styleClass);
        SetImmediateGuiInterface(&gui);
    }
    void TearDown() override
    {
        SetImmediateGuiInterface(nullptr);
        Values::TearDown();
    }

    GUIControlStyleOperations gui;
    ScriptClassPtr styleClass = nullptr;
    std::vector<ScriptObjectPtr> postReadTargets;
};
