/*
 * Builds a world in which a test can enter the particle script calls by their registered names,
 * and takes it down again. SetUp puts a time manager in its slot and declares the component and
 * struct classes; then it drops the cached class lookups and registers the calls, because the
 * cache is filled from whatever classes exist when it is next used. A test makes a system with
 * MakeSystem, enters calls through CallParticle and looks at the system's change mark through
 * SettingsChanged. The list and array helpers build script collections and read them back by
 * copying raw words and records. TearDown puts back the manager state that tests alter, and leaves
 * the base for last.
 */
#pragma once
// The particle script calls on the fake script runtime: the core binding world (BindingTest)
// with the curve and gradient wrapper classes, the render and particle libraries, a time
// manager in its slot, the component classes the calls wrap and the particle struct classes
// laid out as the engine reads them, and every particle call registered. Calls go through the
// registered addresses, so a raise ends at its boundary as a pending exception.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "modules/particles/particle_manager.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/particles_module.h"
#include "modules/particles/render/particle_renderer.h"
#include "modules/particles/scripting/particle_binding_table.h"
#include "modules/particles/scripting/particle_script_classes.h"
#include "modules/particles/scripting/particle_script_structs.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "runtime/time_manager.h"
#include "scripting/script_list.h"
#include "tests/modules/particles/particle_system_test_support.h"
#include "tests/scripting/bindings/binding_fixture.h"
#include "tests/scripting/native_backed_value_classes_fixture.h"

// The runner makes a new instance for each test, so members start from their initializers. The
// class pointers are null until SetUp has declared the classes.
class ParticleBindingTest : public NativeBackedValueClassesTest<BindingTest> {
protected:
    using Base = NativeBackedValueClassesTest<BindingTest>;

    void AddLibraries(std::vector<EngineTestLibrary>& libraries) override
    {
        libraries.push_back(RenderTestLibrary());
        libraries.push_back(ParticlesTestLibrary());
    }
    void SetUp() override
    {
        Base::SetUp();
        // A fatal failure in the base only returns from the base's own SetUp, so it has to be
        // asked for here before anything is built on a half-made world.
        if (HasFatalFailure())
            return;
        // The manager gets its defaults and its reset before it enters the slot, so whoever looks
        // it up there finds it initialized.
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);

        // A parent class has to exist before the class derived from it: the particle renderer is
        // declared over the Renderer class made one line earlier.
        systemClass = EngineClass("ParticleSystem", component);
        rendererBaseClass = EngineClass("Renderer", component);
        rendererClass = EngineClass("ParticleRenderer", rendererBaseClass);
        meshClass = EngineClass("Mesh", engineObject);
        materialClass = EngineClass("Material", engineObject);
        DeclareStructs();
        // Runs after the declarations, since an index built sooner could not contain these
        // classes.
        core->RebuildNativeClassIndex();
        // A cache built against an earlier test's classes goes: the next use builds it from these.
        ParticleScriptClasses::Drop();
        ParticleBindingTable::RegisterAll();
        // Drops what the set-up itself reported, so a test that counts reports starts from zero.
        reports.Clear();
        // Remembers the held object found at the start, which TearDown hands back. Without a
        // manager the member stays 0.
        if (ParticleManager* manager = ParticleManager::Get())
            heldObject = manager->GetHeldObject();
    }
    void TearDown() override
    {
        // Tests stand pending particle work in with a held object of their own.
        if (ParticleManager* manager = ParticleManager::Get())
            manager->SetHeldObject(heldObject);
        // The cache points at this test's classes and must not outlive them.
        ParticleScriptClasses::Drop();
        // The slot is emptied before the manager is destroyed, so it never points at a destroyed
        // object. The null check covers a SetUp that stopped early, since TearDown runs after a
        // failed SetUp too.
        SetGlobalManager(TimeManager::GlobalManagerSlot, nullptr);
        if (time != nullptr)
            NativeObject::Destroy(time);
        Base::TearDown();
    }

    // The script structs, their fields where the engine reads them.
    void DeclareStructs()
    {
        const ScriptTypePtr i32 = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
        const ScriptTypePtr f32 = ScriptFakeRuntime::TypeOf(fake.CoreClass("Single"));
        const ScriptTypePtr object = ScriptFakeRuntime::TypeOf(root);
        // Declares a value type with the given size. Passing the size of the engine's own struct
        // makes both sides agree on how much memory one value takes.
        auto value = [this](const char* name, uint32_t size) {
            return EngineClass(name, nullptr, ScriptFakeClassDeclaration{.isValueType = true, .valueSize = size});
        };
        curveStruct = value("MinMaxCurve", sizeof(ScriptMinMaxCurve));
        // The one offset that comes from a member. A derived fixture can change it in its
        // constructor, which runs before SetUp gets here.
        fake.AddFieldAt(curveStruct, "mode", i32, curveModeOffset);
        fake.AddFieldAt(curveStruct, "scalar", f32, offsetof(ScriptMinMaxCurve, scalar));
        fake.AddFieldAt(curveStruct, "minCurve", object, offsetof(ScriptMinMaxCurve, minCurve));
        fake.AddFieldAt(curveStruct, "maxCurve", object, offsetof(ScriptMinMaxCurve, maxCurve));
        fake.AddFieldAt(curveStruct, "minConstant", f32, offsetof(ScriptMinMaxCurve, minConstant));
        fake.AddFieldAt(curveStruct, "maxConstant", f32, offsetof(ScriptMinMaxCurve, maxConstant));
        gradientStruct = value("MinMaxGradient", sizeof(ScriptMinMaxGradient));
        fake.AddFieldAt(gradientStruct, "mode", i32, offsetof(ScriptMinMaxGradient, mode));
        fake.AddFieldAt(gradientStruct, "minGradient", object, offsetof(ScriptMinMaxGradient, minGradient));
        fake.AddFieldAt(gradientStruct, "maxGradient", object, offsetof(ScriptMinMaxGradient, maxGradient));
        fake.AddFieldAt(gradientStruct, "minColor", f32, offsetof(ScriptMinMaxGradient, minColor));
        fake.AddFieldAt(gradientStruct, "maxColor", f32, offsetof(ScriptMinMaxGradient, maxColor));
        collisionEventStruct = value("ParticleCollisionEvent", sizeof(ScriptCollisionEvent));
        // The script's field and the engine's member have different names; the offset alone ties
        // them together.
        fake.AddFieldAt(collisionEventStruct, "colliderInstanceId", i32, offsetof(ScriptCollisionEvent, colliderId));
        particleStruct = value("Particle", sizeof(ParticleRecord));
        fake.AddFieldAt(particleStruct, "remainingLifetime", f32, offsetof(ParticleRecord, remainingLifetime));
        fake.AddFieldAt(particleStruct, "randomSeed", i32, offsetof(ParticleRecord, randomSeed));
        const ScriptClassPtr emit = value("ParticleEmitParams", 132);
        fake.AddFieldAt(emit, "positionSupplied", i32, offsetof(ParticleEmitParameters, positionSupplied));
        fake.AddFieldAt(emit, "shapeAppliedToPosition", i32, offsetof(ParticleEmitParameters, shapeAppliedToPosition));
    }

    // A list class of the core library over the element class: the version, the items and the count.
    ScriptClassPtr ListClassOf(ScriptClassPtr element)
    {
        const ScriptTypePtr i32 = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
        ScriptClassPtr list = fake.AddClass(fake.CoreImage(), "System.Collections.Generic", ScriptClass::CoreListClassName,
                                            nullptr);
        // Unlike the structs above, these fields are given no offset, so the helpers below find
        // each one by name.
        fake.AddField(list, ScriptList::VersionFieldName, i32, 1);
        fake.AddField(list, "_items", ScriptFakeRuntime::TypeOf(ScriptArray::ClassOf(element, 1)), 1);
        fake.AddField(list, ScriptList::CountFieldName, i32, 1);
        return list;
    }
    // A list of the class holding the array (null for none) with the count.
    ScriptObjectPtr NewList(ScriptClassPtr listClass, ScriptArrayPtr items, int32_t count)
    {
        ScriptObjectPtr list = fake.NewObject(listClass);
        SetListWord(list, "_items", items);
        // The count is stored as given and not compared with the array: eight items with a count
        // of 3 make a list with spare room.
        SetListWord(list, ScriptList::CountFieldName, count);
        return list;
    }
    // Copies the word to the offset of the named field. The word must be as wide as the field,
    // since its size alone decides how many bytes are written: an int32_t for the count, a pointer
    // for the items. The field must be one that the list's class declares.
    template <class Word>
    void SetListWord(ScriptObjectPtr list, const char* field, Word word)
    {
        const ScriptFieldPtr found = ScriptClass::FieldByName(ScriptObject::Class(list), field);
        std::memcpy(reinterpret_cast<char*>(list) + ScriptField::Offset(found), &word, sizeof(word));
    }
    // The counterpart of SetListWord, under the same rule on width. The result is a copy, so a
    // test has to read the items again after a call that may have given the list another array.
    template <class Word>
    static Word ListWord(ScriptObjectPtr list, const char* field)
    {
        Word word{};
        const ScriptFieldPtr found = ScriptClass::FieldByName(ScriptObject::Class(list), field);
        std::memcpy(&word, reinterpret_cast<char*>(list) + ScriptField::Offset(found), sizeof(word));
        return word;
    }
    static int32_t ListCount(ScriptObjectPtr list) { return ListWord<int32_t>(list, ScriptList::CountFieldName); }
    static ScriptArrayPtr ListItems(ScriptObjectPtr list) { return ListWord<ScriptArrayPtr>(list, "_items"); }
    // The record's size serves as the distance between elements, so it must match the size of the
    // array's element class. The index is not checked here.
    template <class Record>
    static Record Element(ScriptArrayPtr array, uint32_t index)
    {
        Record record;
        std::memcpy(&record, ScriptArray::ElementAddress(array, index, sizeof(Record)), sizeof(Record));
        return record;
    }
    template <class Record>
    static ScriptArrayPtr ArrayOf(ScriptClassPtr element, const std::vector<Record>& records)
    {
        ScriptArrayPtr array = ScriptArray::New(element, sizeof(Record), records.size());
        // An empty array has no element 0 to take the address of, so the copy is skipped.
        if (!records.empty())
            std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(Record)), records.data(), records.size() * sizeof(Record));
        return array;
    }

    // An active entity with a transform, a particle system and its renderer, made while the
    // engine does not play.
    static ParticleSystem* MakeSystem(const char* name = "particles")
    {
        // The flag is restored right after the entity is made, so a test that runs as if playing
        // stays in that state.
        const bool playing = GetGlobalFlag();
        SetGlobalFlag(false);
        Entity* entity = Entity::CreateWithComponents(name, {"Transform", "ParticleSystem"});
        SetGlobalFlag(playing);
        return static_cast<ParticleSystem*>(entity->QueryComponentByTypeRange(ParticleSystem::typeRecord));
    }
    static ParticleRenderer* RendererOf(ParticleSystem& system)
    {
        return static_cast<ParticleRenderer*>(system.GetEntity()->QueryComponentByTypeRange(ParticleRenderer::typeRecord));
    }
    // Looking does not clear the mark. A test that watches one write has to set it to false first,
    // or it may see an earlier change.
    static bool SettingsChanged(ParticleSystem& system) { return system.GetState().proceduralSuspended; }

    // "SetNoiseDamping" becomes "Engine.Core.ParticleSystem::SetNoiseDamping".
    std::string Name(const char* call) const { return std::string("Engine.Core.ParticleSystem::") + call; }
    std::string RendererName(const char* call) const { return std::string("Engine.Core.ParticleRenderer::") + call; }

    // The result type is named by the caller and the argument types are deduced, so each argument
    // goes on in exactly the type it was written in. This is why tests spell out int32_t(1) and
    // ScriptObjectPtr(nullptr): a bare nullptr would be deduced as std::nullptr_t. The temporary
    // name string lives until the call has returned.
    template <class Result, class... Arguments>
    Result CallParticle(const char* call, Arguments... arguments)
    {
        return Call<Result>(Name(call).c_str(), arguments...);
    }

    // Where the curve struct's mode lies: a test of a misplaced field moves it.
    uint32_t curveModeOffset = offsetof(ScriptMinMaxCurve, mode);
    // Owned by the fixture: made in SetUp and destroyed in TearDown.
    TimeManager* time = nullptr;
    uint32_t heldObject = 0;
    ScriptClassPtr systemClass = nullptr;
    ScriptClassPtr rendererBaseClass = nullptr;
    ScriptClassPtr rendererClass = nullptr;
    ScriptClassPtr meshClass = nullptr;
    ScriptClassPtr materialClass = nullptr;
    ScriptClassPtr curveStruct = nullptr;
    ScriptClassPtr gradientStruct = nullptr;
    ScriptClassPtr collisionEventStruct = nullptr;
    ScriptClassPtr particleStruct = nullptr;
};
