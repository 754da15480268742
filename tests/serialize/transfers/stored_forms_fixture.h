#pragma once
// The fixture of the stored-form captures: the engine pieces started in the order of the real
// start-up (the core, runtime and render classes and the modules' stored classes registered
// and numbered, the message table, the global manager slots, the class Initialise callbacks,
// the renderer scene, then the class transfers of those libraries), a fake object store that turns instance ids into
// file references and back, and the one runner every stored class goes through; beside it
// the smaller start-up of the value records (ValueStoredFormsTest).
//
// Every object is made with an explicit instance id (1000, 1002, ...), so that the stored
// references do not depend on what else the start-up creates. The file form of a reference
// is file index 2 and local id 16 * id + 5.
//
// Only stable entry points are used: FieldTree::BuildForObject, the NativeObject transfer
// entry points over the real contexts (StreamWriteTransfer through WriteObjectToBuffer,
// StreamReadTransfer native and swapped, ReadObjectByName, RemapTransfer), whatever the class
// routines behind them look like.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/containers/common_string_set.h"
#include "files/cache/byte_array_cache_providers.h"
#include "modules/audio/audio_manager.h"
#include "modules/particles/render/particle_renderer.h"
#include "modules/terrain/data/terrain_data.h"
#include "objects/component.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/enabled_component.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/native_object_internal.h"
#include "objects/object_store_slots.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "render/renderers/render_class_transfers.h"
#include "render/render_classes.h"
#include "render/renderers/renderer.h"
#include "runtime/runtime_classes.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/class_transfer_table.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/transfer_by_name.h"
#include "serialize/transfer_flags.h"
#include "serialize/transfer_rename.h"
#include "tests/objects/test_class_registration.h"
#include "tests/serialize/field_tree_test_support.h"
#include "tests/serialize/transfers/capture_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"

// An enabled component of a class of its own, so that EnabledComponent's routines run for it
// as for every subclass without routines of its own (EnabledComponent itself has no factory).
class StoredEnabledComponent : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 390;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &EnabledComponent::typeRecord, "StoredEnabledComponent", PersistentId,
                       &ConstructObject<StoredEnabledComponent>, 0, 0, int32_t(sizeof(StoredEnabledComponent)));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    StoredEnabledComponent(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}
};

// A renderer of its own class, for the same reason (Renderer is abstract).
class StoredRenderer : public Renderer {
public:
    static constexpr int32_t PersistentId = 391;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &Renderer::typeRecord, "StoredRenderer", PersistentId,
                       &ConstructObject<StoredRenderer>, 0, 0, int32_t(sizeof(StoredRenderer)));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    StoredRenderer(MemoryLabel label, CreateMode mode) : Renderer(label, mode, 0) {}
};

namespace StoredForms {

inline constexpr int32_t FirstInstanceId = 1000;
inline constexpr int32_t FileIndexOfEveryObject = 2;
inline int64_t LocalIdOf(int32_t instanceId) { return int64_t(instanceId) * 16 + 5; }

inline std::vector<uint8_t> Bytes(const DynamicArray<uint8_t>& array)
{
    return std::vector<uint8_t>(array.begin(), array.end());
}

// What a RemapTransfer visits, one "instance-id meta-flags" line per reference, in order.
class RemapRecorder : public RemapFunctor {
public:
    int32_t Remap(int32_t instanceId, uint32_t metaFlags) override
    {
        char line[48];
        std::snprintf(line, sizeof(line), "%d 0x%x\n", instanceId, metaFlags);
        text += line;
        return instanceId;
    }
    std::string text;
};

}  // namespace StoredForms

class StoredFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRuntimeInstanceIdCounter(RuntimeInstanceIdCounterStart);
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        RegisterRenderClasses();
        StoredEnabledComponent::RegisterClass();
        StoredRenderer::RegisterClass();
        AudioManager::RegisterClass();
        TerrainData::RegisterClass();
        ParticleRenderer::RegisterClass();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        StartRender();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        RegisterRenderClassTransfers();
        AudioManager::RegisterTransfers();
        TerrainData::RegisterTransfers();
        ParticleRenderer::RegisterTransfers();

        ObjectStoreSlots& store = GetObjectStoreSlots();
        store.ToFileReference = [](const NativeObject* object, FileReference& out) {
            out.fileIndex = StoredForms::FileIndexOfEveryObject;
            out.localId = StoredForms::LocalIdOf(object->GetInstanceId());
        };
        store.ResolveFileReference = [](const FileReference& reference, int32_t& outInstanceId) {
            const bool ours = reference.fileIndex == StoredForms::FileIndexOfEveryObject && reference.localId % 16 == 5;
            outInstanceId = ours ? int32_t((reference.localId - 5) / 16) : 0;
        };
    }

    void TearDown() override
    {
        for (auto object = produced.rbegin(); object != produced.rend(); ++object)
            NativeObject::Destroy(*object);
        produced.clear();
        for (int32_t slot = 0; slot < GlobalManagerTable::SlotCount; ++slot)
            SetGlobalManager(slot, nullptr);
        GetObjectStoreSlots() = ObjectStoreSlots{};
        ClassTransferTable::Clear();
        StopRender();
        MessageTable::Get().Clear();
        TypeRegistry::RunCleanup();
        TransferRename::DestroyGlobal();
        ObjectSystem::Teardown();
        CommonStringSet::Destroy();
    }

public:
    // An object of the class with the next fixed instance id; destroyed at teardown.
    template <class T>
    T* Make()
    {
        return static_cast<T*>(MakeOf(T::typeRecord));
    }
    NativeObject* MakeOf(const TypeRecord& type)
    {
        NativeObject* object = ProduceObject(&type, nextInstanceId, LabelCoreRecords, CreateMode::Normal);
        EXPECT_NE(object, nullptr) << type.name;
        nextInstanceId += 2;
        if (object != nullptr)
            produced.push_back(object);
        return object;
    }

    // ---- The contexts, through the entry points --------------------------------------------
    static std::vector<uint8_t> Write(NativeObject& object, uint32_t flags)
    {
        DynamicArray<uint8_t> buffer(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(buffer, object, flags));
        return StoredForms::Bytes(buffer);
    }
    static void ReadStream(NativeObject& object, const std::vector<uint8_t>& bytes, uint32_t flags, bool swapped)
    {
        DynamicArray<uint8_t> stored(LabelTempThread);
        ASSERT_TRUE(stored.ResizeZeroFilled(uint32_t(bytes.size()), LabelTempThread));
        std::copy(bytes.begin(), bytes.end(), stored.begin());
        ByteArrayReadProvider provider(stored);
        StreamReadTransfer transfer(flags, 0, object.GetMemoryLabel());
        transfer.reader.Init(&provider, 0, uint32_t(bytes.size()));
        if (swapped)
            object.TransferReadSwapped(transfer);
        else
            object.TransferRead(transfer);
        EXPECT_FALSE(transfer.reader.HasError());
        EXPECT_EQ(transfer.reader.End(), uint32_t(bytes.size())) << "bytes the read consumed";
    }
    // Reads by name from bytes laid out as the tree says (16 bytes of what follows in a file
    // after them); answers the reader's end position.
    static uint32_t ReadByName(NativeObject& object, FieldTree& tree, const std::vector<uint8_t>& bytes, uint32_t size,
                               uint32_t flags)
    {
        DynamicArray<uint8_t> stored(LabelTempThread);
        EXPECT_TRUE(stored.ResizeZeroFilled(uint32_t(bytes.size()) + 16, LabelTempThread));
        std::copy(bytes.begin(), bytes.end(), stored.begin());
        ByteArrayReadProvider provider(stored);
        return ReadObjectByName(object, tree, provider, 0, size, flags);
    }
    static std::string RemapOrder(NativeObject& object, uint32_t flags)
    {
        StoredForms::RemapRecorder recorder;
        RemapTransfer transfer(flags, false);
        transfer.SetFunctor(&recorder);
        object.TransferRemap(transfer);
        return recorder.text;
    }
    static std::vector<uint8_t> FlatBlob(NativeObject& object, uint32_t flags)
    {
        FieldTree tree(LabelTempThread);
        FieldTree::BuildForObject(object, tree, flags);
        return WriteFlatBlob(tree, false);
    }

    // Moves every stored scalar of the object off its current value (see
    // StoredFormWalk::Perturbed; the fields under the keep paths stay) by reading a changed
    // copy of its own stream back into it.
    static void MoveScalarsOffDefaults(NativeObject& object, const std::vector<std::string>& keep)
    {
        FieldTree tree(LabelTempThread);
        FieldTree::BuildForObject(object, tree, 0);
        const std::vector<uint8_t> current = Write(object, 0);
        const std::vector<uint8_t> changed = StoredFormWalk::Perturbed(tree, current, keep);
        ReadStream(object, changed, 0, false);
    }

    // ---- One stored class, every form ---------------------------------------------------------
    struct Variant {
        const char* suffix;
        uint32_t flags;
    };

    // Captures the field tree, the stream in both byte orders, the fields and the remap order
    // of the object under each variant, and reads every form back into fresh objects of its
    // class: the stream native and swapped, by name from this machine's bytes and from a
    // big-endian file's.
    void CaptureEveryForm(const std::string& unit, NativeObject& fixture, const std::vector<Variant>& variants,
                          bool visitsReferences)
    {
        const TypeRecord& type = *fixture.GetTypeRecord();
        for (const Variant& variant : variants) {
            SCOPED_TRACE(unit + variant.suffix);
            const std::string prefix = unit + ".";
            FieldTree tree(LabelTempThread);
            FieldTree::BuildForObject(fixture, tree, variant.flags);
            const std::vector<uint8_t> blob = WriteFlatBlob(tree, false);
            Capture::ExpectBytes(prefix + "fieldtree" + variant.suffix + ".bin", blob);
            {
                FieldTree reread(LabelTempThread);
                const uint8_t* cursor = blob.data();
                ASSERT_TRUE(FieldTree::ReadFlatBlob(reread, cursor, blob.data() + blob.size(), false));
                EXPECT_EQ(cursor, blob.data() + blob.size());
                EXPECT_TRUE(FieldTree::Equal(reread.Root(), tree.Root()));
            }

            const std::vector<uint8_t> native = Write(fixture, variant.flags);
            Capture::ExpectBytes(prefix + "stream" + variant.suffix + ".bin", native);
            Capture::ExpectText(prefix + "fields" + variant.suffix + ".txt", StoredFormWalk::FieldDump(tree, native));
            uint32_t multiByteValues = 0;
            const std::vector<uint8_t> swapped = StoredFormWalk::Swapped(tree, native, &multiByteValues);
            Capture::ExpectBytes(prefix + "stream_swapped" + variant.suffix + ".bin", swapped);
            if (multiByteValues != 0) {
                EXPECT_NE(native, swapped);
            }

            for (const bool bigEndian : {false, true}) {
                NativeObject* read = MakeOf(type);
                ASSERT_NE(read, nullptr);
                ReadStream(*read, bigEndian ? swapped : native, variant.flags, bigEndian);
                StoredFormWalk::ExpectSameFields(tree, native, Write(*read, variant.flags),
                                                 bigEndian ? "swapped stream read" : "stream read");

                NativeObject* byName = MakeOf(type);
                ASSERT_NE(byName, nullptr);
                const uint32_t flags = variant.flags | (bigEndian ? FlagBits(TransferFlags::SwapStoredData) : 0u);
                EXPECT_LE(ReadByName(*byName, tree, bigEndian ? swapped : native, uint32_t(native.size()), flags),
                          uint32_t(native.size()));
                StoredFormWalk::ExpectSameFields(tree, native, Write(*byName, variant.flags),
                                                 bigEndian ? "by-name read of big-endian data" : "by-name read");
            }
            if (visitsReferences)
                Capture::ExpectText(prefix + "remap" + variant.suffix + ".txt", RemapOrder(fixture, variant.flags));
        }
    }

    // The object read by name from a stored form, captured as the stream it then writes and as
    // its fields.
    void CaptureByNameRead(const std::string& unit, const std::string& form, NativeObject& read,
                           StoredFormWriter& stored, uint32_t flags = 0)
    {
        SCOPED_TRACE(unit + " by name from " + form);
        EXPECT_LE(ReadByName(read, stored.tree, stored.bytes, stored.size, flags), stored.size);
        CaptureWritten(unit, "byname_" + form, read);
    }
    // The object's stream and fields under the capture names UNIT.stream_FORM.bin and
    // UNIT.fields_FORM.txt.
    void CaptureWritten(const std::string& unit, const std::string& form, NativeObject& object)
    {
        FieldTree tree(LabelTempThread);
        FieldTree::BuildForObject(object, tree, 0);
        const std::vector<uint8_t> written = Write(object, 0);
        Capture::ExpectBytes(unit + ".stream_" + form + ".bin", written);
        Capture::ExpectText(unit + ".fields_" + form + ".txt", StoredFormWalk::FieldDump(tree, written));
    }

protected:
    int32_t nextInstanceId = StoredForms::FirstInstanceId;
    std::vector<NativeObject*> produced;
};

// The value records need only the common strings of the field trees.
class ValueStoredFormsTest : public ::testing::Test {
protected:
    void SetUp() override { CommonStringSet::Create(); }
    void TearDown() override { CommonStringSet::Destroy(); }
};

// ---- Tables of stored classes --------------------------------------------------------------

// One stored class: how its fixture is built (references, list elements and texts; every
// scalar is then moved off its value, except those under the keep paths, which must stay
// valid for the class), and which variants of its forms depend on the transfer flags.
struct ObjectUnit {
    const char* name;
    NativeObject* (*build)(StoredFormsTest& test);
    std::vector<std::string> keep;
    bool fileForm = false;    // references (or the class) differ in file form, flag 0x1
    bool copyForm = false;    // the class leaves ownership out under flag 0x4000
    bool visitsReferences = false;
};

inline std::string UnitName(const ::testing::TestParamInfo<ObjectUnit>& info) { return info.param.name; }

class ObjectStoredFormsTest : public StoredFormsTest, public ::testing::WithParamInterface<ObjectUnit> {
protected:
    void CaptureUnit()
    {
        const ObjectUnit& unit = GetParam();
        NativeObject* fixture = unit.build(*this);
        ASSERT_NE(fixture, nullptr);
        MoveScalarsOffDefaults(*fixture, unit.keep);
        std::vector<Variant> variants{{"", 0}};
        if (unit.fileForm)
            variants.push_back({"_file", FlagBits(TransferFlags::FileReferences)});
        if (unit.copyForm)
            variants.push_back({"_copy", FlagBits(TransferFlags::CopyingBetweenObjects)});
        CaptureEveryForm(unit.name, *fixture, variants, unit.visitsReferences);
    }
};
