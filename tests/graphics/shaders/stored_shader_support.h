/*
 * Gives stored-shader tests a running object system on the test device, and takes it down in an
 * order that leaves no global pointing at a destroyed object. Shaders and the name registry are
 * produced through Make, which records them so that TearDown can destroy them while the object
 * system is still up. MakeShader fills in just the description; a test builds the runtime later by
 * preparing the shader. Head and Read are the two halves of a round trip: the bytes of a written
 * shader without its tail, to which a test adds an archive, and the read back into an object.
 */
#pragma once
// Test support of stored shaders: the program device fixture with an object system that knows
// the shader classes and their transfers, shaders made through it, descriptions whose passes the
// test device draws, and stored bytes carrying a program archive.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_reevaluation.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_shared_state.h"
#include "objects/global_manager_table.h"
#include "serialize/object_copy.h"
#include "tests/graphics/shaders/shader_program_test_support.h"
#include "tests/support/engine_test_startup.h"
#include "tools/compiled_program_writer.h"

class StoredShaderTest : public ShaderProgramDeviceTest {
protected:
    void SetUp() override
    {
        ShaderProgramDeviceTest::SetUp();
        EngineTestStartupOptions options;
        EngineTestLibrary shaders;
        shaders.registerClasses = [] {
            Shader::RegisterClass();
            ShaderNameRegistry::RegisterClass();
        };
        shaders.registerTransfers = [] {
            Shader::RegisterTransfers();
            ShaderNameRegistry::RegisterTransfers();
        };
        options.libraries.push_back(shaders);
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        InitGlobalMaximumLOD();
    }
    void TearDown() override
    {
        // Newest first, so an object goes before those made earlier. The objects have to go before
        // the startup stops, as they were produced by its object system.
        for (auto object = made.rbegin(); object != made.rend(); ++object)
            NativeObject::Destroy(*object);
        made.clear();
        // The registry was destroyed with the other objects, so its slot would now hold a dangling
        // pointer.
        SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
        // Shaders without a runtime of their own point at the shared one, so it is let go after
        // they are gone.
        DestroySharedShaderRuntime();
        GetShaderRuntimeServices() = ShaderRuntimeServices{};
        GetShaderPassServices() = ShaderPassServices{};
        startup.Stop();
        ShaderProgramDeviceTest::TearDown();
    }

    // A test passes an instance id when it needs a particular one, for example to give a new
    // shader the id of a destroyed one.
    template <class T>
    T* Make(int32_t instanceId = 0)
    {
        auto* object = static_cast<T*>(ProduceObject(&T::typeRecord, instanceId, LabelCoreRecords, CreateMode::Normal));
        made.push_back(object);
        return object;
    }
    Shader* MakeShader(const char* name, ShaderDescription description, int32_t instanceId = 0)
    {
        Shader* shader = Make<Shader>(instanceId);
        shader->SetName(name);
        // The name is kept both in the object and in the description, and the two have to agree.
        // The description is a copy, so the caller's own stays as it was.
        description.name = name;
        shader->EditDescription() = std::move(description);
        return shader;
    }
    ShaderNameRegistry* MakeRegistry()
    {
        ShaderNameRegistry* registry = Make<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, registry);
        return registry;
    }
    // Destroys a shader the test made before the fixture's teardown.
    void Destroy(NativeObject* object)
    {
        // Without this, TearDown would destroy the same object a second time.
        std::erase(made, object);
        NativeObject::Destroy(object);
    }

    // A pass the device draws (vertex and fragment programs).
    static ShaderPassDescription DrawnPass(const char* name)
    {
        ShaderPassDescription pass;
        pass.programMask = (1u << VertexStageSlot) | (1u << FragmentStageSlot);
        pass.programs[VertexStageSlot].subPrograms = {Description({})};
        pass.programs[FragmentStageSlot].subPrograms = {Description({})};
        pass.state.name = name;
        return pass;
    }
    static ShaderDescription Drawn(std::vector<int32_t> lods = {0}, const char* fallback = "")
    {
        ShaderDescription description;
        // One sub-shader per level, in the order given: {300, 100} makes two, and an empty list
        // makes a description without sub-shaders.
        for (const int32_t lod : lods) {
            SubShaderDescription subShader;
            subShader.passes = {DrawnPass("P")};
            subShader.lod = lod;
            description.subShaders.push_back(std::move(subShader));
        }
        description.fallbackName = fallback;
        return description;
    }
    // The default shader's runtime becomes the shared one, as the built-in lookup makes it.
    Shader* MakeDefaultShader()
    {
        Shader* shader = MakeShader("Default", Drawn());
        // Has to come before the runtime is shared, since preparing is what builds it.
        shader->Prepare();
        SetSharedShaderRuntime(shader->GetRuntime());
        return shader;
    }

    // What the engine writes of the shader up to and including its description.
    static std::vector<uint8_t> Head(Shader& shader)
    {
        DynamicArray<uint8_t> buffer(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(buffer, shader, 0));
        EXPECT_GE(buffer.Size(), StoredShaderEmptyTailSize);
        // The expectation above does not end the function, and with a shorter buffer the end
        // iterator below would lie before the beginning.
        if (buffer.Size() < StoredShaderEmptyTailSize)
            return {};
        return std::vector<uint8_t>(buffer.begin(), buffer.end() - StoredShaderEmptyTailSize);
    }
    // Reads in place, into a shader that may already have been prepared, and returns whether the
    // read succeeded.
    static bool Read(Shader& shader, const std::vector<uint8_t>& bytes)
    {
        DynamicArray<uint8_t> buffer(LabelTempThread);
        buffer.Resize(uint32_t(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        return ReadObjectFromBuffer(shader, buffer, 0);
    }

    // The informational lines printed while it lives.
    struct PrintCapture {
        PrintCapture()
        {
            // The lines are shared by all captures, so those of an earlier one are dropped first.
            lines().clear();
            Log::SetPrintHook(&Keep);
        }
        // Sets no hook rather than the previous one, so a capture inside another would end both.
        ~PrintCapture() { Log::SetPrintHook(nullptr); }
        size_t CountContaining(const char* fragment) const
        {
            size_t count = 0;
            for (const std::string& line : lines())
                count += line.find(fragment) != std::string::npos ? 1 : 0;
            return count;
        }
        static std::vector<std::string>& lines()
        {
            static std::vector<std::string> kept;
            return kept;
        }
        static bool Keep(int32_t, const char* format, va_list arguments)
        {
            char text[512];
            // Text beyond 511 characters is cut off, so a fragment further along in a line is not
            // found.
            std::vsnprintf(text, sizeof(text), format, arguments);
            lines().push_back(text);
            return false;
        }
    };

    EngineTestStartup startup;
    // In the order of creation, which TearDown relies on; the fixture owns these objects.
    std::vector<NativeObject*> made;
};
