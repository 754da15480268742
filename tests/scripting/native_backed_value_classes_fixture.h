/*
 * Lets tests create script objects that hold native values and look at the records behind them.
 * SetUp points the global wrapper layout at the pointer field of a fake base class and then
 * declares three classes whose constructors bind a new record through that layout. The offset must
 * therefore be set before the first constructor runs. The fixture keeps the records alive, so
 * wrappers do not own what they point to.
 */
#pragma once
// Wrapper classes of the native-backed value kinds over a script world fixture (Base): the
// curve, gradient and edge-insets classes under their engine names, all below one wrapper base
// whose first field holds the native pointer. Each constructor makes a native record owned by
// the test and binds it; throwingConstructors makes the next constructors throw after binding.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "math/curves/animation_curve.h"
#include "math/curves/gradient.h"
#include "math/edge_insets.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_api.h"
#include "scripting/script_convert_native_backed.h"

// Base has to supply the fake runtime as well as EngineClass and NewArray. It is a template
// parameter, so its members are reached through this->.
template <class Base>
class NativeBackedValueClassesTest : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        // The layout is shared beyond this fixture, so the earlier offset is saved here before it
        // is changed and put back in TearDown.
        formerPointerOffset = GetScriptObjectLayout().wrapperNativePointerOffset;
        wrapperBase = this->EngineClass("NativeWrapper", nullptr);
        ScriptFieldPtr native =
            this->fake.AddField(wrapperBase, "native", ScriptFakeRuntime::TypeOf(this->fake.CoreClass("IntPtr")));
        SetScriptWrapperNativePointerOffset(ScriptField::Offset(native));
        curveClass = WrapperClass<AnimationCurve>(ScriptValueTypeConverters::ClassName(ScriptValueKind::AnimationCurve));
        gradientClass = WrapperClass<Gradient>(ScriptValueTypeConverters::ClassName(ScriptValueKind::Gradient));
        insetsClass = WrapperClass<EdgeInsets>(ScriptValueTypeConverters::ClassName(ScriptValueKind::EdgeInsets));
    }
    void TearDown() override
    {
        // The base's objects may still unbind their wrappers while it tears down.
        SetScriptWrapperNativePointerOffset(formerPointerOffset);
        Base::TearDown();
    }

    // R is the native record type, default constructed once per constructor call. The stored
    // lambda captures this, so objects of the class can be made only while the fixture lives.
    template <class R>
    ScriptClassPtr WrapperClass(const char* name)
    {
        ScriptClassPtr klass = this->EngineClass(name, wrapperBase);
        ScriptFakeMethodDeclaration constructor;
        constructor.body = [this](void* target, void**, ScriptObjectPtr* exception) -> ScriptObjectPtr {
            auto record = std::make_shared<R>();
            natives.push_back(record);
            ScriptLayoutSetWrapperNativePointer(GetScriptObjectLayout(), static_cast<ScriptObjectPtr>(target),
                                                record.get());
            if (throwingConstructors > 0) {
                --throwingConstructors;
                *exception = this->fake.NewException("System", "Exception", "constructor failed");
            }
            return nullptr;
        };
        this->fake.AddMethod(klass, ScriptObject::ConstructorName, constructor);
        return klass;
    }
    // The cast is unchecked: R has to be the type that the wrapper's class was declared with.
    template <class R>
    static R* NativeOf(ScriptObjectPtr wrapper)
    {
        return static_cast<R*>(ScriptNativeBacked::RecordOf(wrapper));
    }
    // Passing null as the present wrapper makes GetOrCreate build a new one.
    static ScriptObjectPtr NewWrapper(ScriptClassPtr klass) { return ScriptNativeBacked::GetOrCreate(nullptr, klass); }
    ScriptArrayPtr ArrayOfObjects(ScriptClassPtr klass, const std::vector<ScriptObjectPtr>& elements)
    {
        ScriptArrayPtr array = this->NewArray(klass, static_cast<uint32_t>(elements.size()));
        for (size_t index = 0; index < elements.size(); ++index)
            ScriptArray::SetRef(array, index, elements[index]);
        return array;
    }
    static std::vector<ScriptObjectPtr> ElementsOf(ScriptArrayPtr array)
    {
        std::vector<ScriptObjectPtr> out;
        for (uint32_t index = 0; index < ScriptArray::Length(array); ++index)
            out.push_back(ScriptArray::GetRef(array, index));
        return out;
    }

    ScriptClassPtr wrapperBase = nullptr;
    ScriptClassPtr curveClass = nullptr;
    ScriptClassPtr gradientClass = nullptr;
    ScriptClassPtr insetsClass = nullptr;
    // A shared_ptr<void> made from a shared_ptr<R> keeps the deleter for R, so records of
    // different types can share one list and are still destroyed correctly.
    std::vector<std::shared_ptr<void>> natives;
    // Counts down once per throwing constructor: with 2, the next two throw and the third
    // succeeds.
    int throwingConstructors = 0;
    uint32_t formerPointerOffset = 0;
};
