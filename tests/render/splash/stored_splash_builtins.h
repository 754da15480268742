#pragma once
// The built-in resources file the sample writer stores (written for the render tests by the
// build, ENGINE_TEST_BUILTIN_RESOURCES), opened as start-up opens it: an object store that maps
// the built-in path to the file and the built-in table built over it, so that lookups load the
// stored objects. The splash shader has no row of the table; a shader registry finds it by name
// through the entry a project's stored registry holds for it. Tests only.

#include <gtest/gtest.h>

#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "graphics/shader.h"
#include "graphics/shaders/builtin_shaders.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_shared_state.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "render/splash/splash_quad.h"
#include "runtime/builtin_resources.h"
#include "serialize/object_store.h"
#include "tools/builtin_shader_writer.h"

class StoredSplashBuiltins {
public:
    // Call from SetUp under ASSERT_NO_FATAL_FAILURE; the process must have no object store.
    void Open()
    {
        ASSERT_EQ(ObjectStore::Get(), nullptr) << "an object store is already open";
        // The store reads through the file system and its read thread.
        ownsFileSystem = !FileSystem::IsCreated();
        if (ownsFileSystem)
            FileSystem::Create();
        ownsReadThread = !FileReadThread::IsCreated();
        if (ownsReadThread)
            FileReadThread::Create();
        ObjectStore::Create();
        ObjectStore::Get()->SetPathRemap(BuiltinResources::FilePath, ENGINE_TEST_BUILTIN_RESOURCES);
        BuiltinResources::CreateInstance();
        opened = true;
        InitializeBuiltinResources();
        ASSERT_NE(GetBuiltinResourceManager(), nullptr);
    }
    // Destroys what was loaded from the file, then the table, the store and what Open made for it.
    void Close()
    {
        if (!opened)
            return;
        if (NativeObject* shader = InstanceIdMap::Get()->Find(SplashShaderId()))
            NativeObject::Destroy(shader);
        // A shader prepared meanwhile found the stored default shader, whose runtime became the
        // one every shader shares: it goes with the file (call before the device goes).
        const Shader* cachedDefault = GetCachedDefaultShader();
        BuiltinResources* table = GetBuiltinResourceManager();
        const bool sharedFromFile = cachedDefault != nullptr && table != nullptr &&
                                    cachedDefault->GetInstanceId() ==
                                        table->FindInstanceId(&Shader::typeRecord, DefaultShaderName);
        if (sharedFromFile)
            ForgetBuiltinShaders();
        if (table != nullptr)
            table->UnloadAll();
        if (sharedFromFile)
            DestroySharedShaderRuntime();
        BuiltinResources::DestroyInstance();
        ObjectStore::Destroy();
        if (ownsReadThread)
            FileReadThread::Destroy();
        if (ownsFileSystem)
            FileSystem::Destroy();
        opened = false;
    }
    // The stored registry's entry for the splash shader: its id in the built-in file.
    void NameSplashShader(ShaderNameRegistry& names) const { names.Add(SplashShaderId(), SplashShaderName); }
    static int32_t SplashShaderId()
    {
        return ObjectStore::Get()->InstanceIdOf(BuiltinResources::FilePath, SplashShaderLocalId);
    }

private:
    bool opened = false;
    bool ownsFileSystem = false;
    bool ownsReadThread = false;
};
