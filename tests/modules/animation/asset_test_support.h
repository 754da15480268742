#pragma once
// The fixture of the controller and rig asset tests: the object model with the library's
// classes and transfers, a user class that counts the change messages it gets
// (ControllerChangedMessage and RigChangedMessage), and objects made for one test and
// destroyed with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "modules/animation/controller/controller_messages.h"
#include "modules/animation/runtime/controller_definition.h"
#include "objects/message_table.h"
#include "objects/named_object.h"
#include "objects/native_class_registration.h"
#include "objects/object_system.h"
#include "runtime/link_list.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/support/engine_test_libraries.h"

class AssetUser : public NamedObject {
public:
    static constexpr int32_t PersistentId = 1093;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<AssetUser, NamedObject>("AssetUser"); }
    static void RegisterHandlers()
    {
        for (const MessageDescriptor* message : {&ControllerChangedMessage, &RigChangedMessage})
            MessageTable::Get().RegisterHandler(typeRecord, *message, &Handle, nullptr);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    AssetUser(MemoryLabel label, CreateMode mode) : NamedObject(label, mode), users(this, Label68) {}

    static void Handle(NativeObject* object, int32_t, MessageData*) { ++static_cast<AssetUser*>(object)->messages; }

    LinkList users;
    int32_t messages = 0;
};

class AssetTest : public ::testing::Test {
protected:
    void StartWith(EngineTestLibrary library)
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), library};
        options.registerClasses = &AssetUser::RegisterClass;
        options.registerHandlers = &AssetUser::RegisterHandlers;
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
    }
    void TearDown() override
    {
        for (NativeObject* object : made)
            NativeObject::Destroy(object);
        made.clear();
        startup.Stop();
    }

    // Destroyed in the reverse order of making.
    template <class T>
    T* Make()
    {
        auto* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        made.insert(made.begin(), object);
        return object;
    }
    // A user linked into the asset's users list.
    template <class Asset>
    AssetUser* UserOf(Asset& asset)
    {
        AssetUser* user = Make<AssetUser>();
        asset.AddUser(user->users);
        return user;
    }
    // Destroyed now, not with the test.
    void Forget(NativeObject* object)
    {
        made.erase(std::find(made.begin(), made.end(), object));
        NativeObject::Destroy(object);
    }

    EngineTestStartup startup;
    std::vector<NativeObject*> made;
};

// A controller asset's stream around a definition: the empty name, the stored size, the
// definition, the four empty tables and flagA set.
inline std::vector<uint8_t> ControllerAssetStream(ControllerDefinition& definition, uint32_t controllerSize,
                                                  BlobAllocator& allocator)
{
    std::vector<uint8_t> bytes(8, 0);
    std::memcpy(bytes.data() + 4, &controllerSize, 4);
    const std::vector<uint8_t> blob = BlobTest::Write(definition, &allocator);
    bytes.insert(bytes.end(), blob.begin(), blob.end());
    constexpr size_t EmptyTables = 5;
    bytes.resize(bytes.size() + EmptyTables * 4, 0);
    bytes.push_back(1);
    bytes.resize(bytes.size() + 3, 0);
    return bytes;
}
