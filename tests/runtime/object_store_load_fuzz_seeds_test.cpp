// The seeds of the object-store load fuzz target (fuzz/object_store_load_fuzz.cpp): object
// files holding one object of each engine class that content stores and that has stored
// fields (the preload object, the build configuration, the dependency manifest, the settings
// and global managers, entities with their transforms; the asset archive has no stored-field
// routines yet, so nothing of it is read from a file), written by the classes' own stream routines, with
// and without field trees. Two entities hold their transforms and the second transform is a
// child of the first, so that the references between objects of one file are real; the file
// also names the external "alias" and a missing file. The test checks that each seed loads
// through LoadFileObjects in both modes and gives every object its class and the entities
// their components; with ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/object_store_load_corpus)
// it also writes them there, each behind its options byte.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "serialize/field_tree.h"
#include "serialize/object_store.h"
#include "serialize/transfer_flags.h"
#include "tests/serialize/object_store_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/engine_test_libraries.h"

namespace {

// Local id i + 1 holds an object of StoredClasses[i].
constexpr int32_t StoredClasses[] = {
    150,  // preload object
    141,  // build configuration
    290,  // dependency manifest
    5,    // time manager
    13,   // input manager
    47,   // quality settings
    129,  // project settings
    78,   // tag and layer manager
    1,    // entity
    4,    // its transform
    1,    // entity
    224,  // its anchored transform, a child of the first transform
};
constexpr int64_t FirstEntity = 9;
constexpr int64_t FirstTransform = 10;
constexpr int64_t SecondEntity = 11;
constexpr int64_t SecondTransform = 12;
constexpr int32_t ObjectCount = int32_t(sizeof(StoredClasses) / sizeof(StoredClasses[0]));

class ObjectStoreLoadFuzzSeedsTest : public ObjectStoreTest {
protected:
    EngineTestStartupOptions StartupOptions() override
    {
        EngineTestStartupOptions options;
        options.libraries = {FilesTestLibrary(), SerializeTestLibrary(), RuntimeTestLibrary()};
        return options;
    }
    EngineTestStage StartupStage() const override { return EngineTestStage::MessageMatrix; }

    static std::vector<uint8_t> StreamBytes(NativeObject& object, uint32_t flags)
    {
        BoundWriter writer(flags);
        object.TransferWrite(writer.transfer);
        return writer.Complete();
    }

    // An image of the objects' stream forms under local ids 1 to ObjectCount.
    static std::vector<uint8_t> Image(const std::vector<NativeObject*>& objects, bool fieldTrees)
    {
        ObjectFileImage image(17, false);
        image.fieldTrees = fieldTrees;
        image.types.clear();
        image.externals = {ExternalSpec{"alias"}, ExternalSpec{"missing/other"}};
        for (int32_t index = 0; index < ObjectCount; ++index) {
            NativeObject& object = *objects[size_t(index)];
            uint32_t typeIndex = 0;
            while (typeIndex < image.types.size() && image.types[typeIndex].classId != StoredClasses[index])
                ++typeIndex;
            if (typeIndex == image.types.size()) {
                TypeSpec type;
                type.classId = StoredClasses[index];
                FieldTree tree(Label75);
                FieldTree::BuildForObject(object, tree, 0);
                type.tree = image.Blob(tree);
                image.types.push_back(type);
            }
            while (image.data.size() % 8 != 0)
                image.data.push_back(0);
            const std::vector<uint8_t> bytes = StreamBytes(object, FlagBits(TransferFlags::FileReferences));
            ObjectSpec entry;
            entry.localId = index + 1;
            entry.start = uint32_t(image.data.size());
            entry.size = uint32_t(bytes.size());
            entry.type = typeIndex;
            image.data.insert(image.data.end(), bytes.begin(), bytes.end());
            image.objects.push_back(entry);
        }
        return image.Build();
    }

    // The objects of local ids 1 to ObjectCount, loaded and integrated; in fast mode their ids
    // are range ids that do not map back to the file, so they come from the load itself.
    std::vector<NativeObject*> LoadAll(const std::string& path, bool fast)
    {
        std::vector<int64_t> localIds;
        for (int32_t index = 0; index < ObjectCount; ++index)
            localIds.push_back(index + 1);
        std::vector<int32_t> ids(localIds.size(), 0);
        LoadProgress progress;
        EXPECT_EQ(store->LoadFileObjects(path, localIds.data(), ids.data(), ObjectCount, fast, progress), 0)
            << store->DescribeFileError(path).c_str();
        store->Integrate();
        std::vector<NativeObject*> objects;
        for (const int32_t instanceId : ids)
            objects.push_back(InstanceIdMap::Get()->Find(instanceId));
        return objects;
    }
};

TEST_F(ObjectStoreLoadFuzzSeedsTest, SeedsLoadEveryClassAndTheHierarchyInBothModes)
{
    // The defaults of every class, loaded so that each object has its place in a file, then
    // linked in memory and written again with their references in file form.
    std::vector<NativeObject*> defaults;
    for (const int32_t classId : StoredClasses) {
        const TypeRecord* record = TypeRegistry::FindByPersistentID(classId);
        ASSERT_NE(record, nullptr) << classId;
        defaults.push_back(ProduceObject(record, 0, LabelCoreRecords, CreateMode::Normal));
    }
    const std::string basePath = Write("base", Image(defaults, false));
    for (NativeObject* object : defaults)
        NativeObject::Destroy(object);

    std::vector<NativeObject*> base = LoadAll(basePath, false);
    for (NativeObject* object : base)
        ASSERT_NE(object, nullptr);
    Entity& firstEntity = static_cast<Entity&>(*base[FirstEntity - 1]);
    Entity& secondEntity = static_cast<Entity&>(*base[SecondEntity - 1]);
    Transform& firstTransform = static_cast<Transform&>(*base[FirstTransform - 1]);
    Transform& secondTransform = static_cast<Transform&>(*base[SecondTransform - 1]);
    firstEntity.AddComponentRaw(&firstTransform);
    secondEntity.AddComponentRaw(&secondTransform);
    ASSERT_TRUE(Transform::SetParent(&secondTransform, &firstTransform, 0));
    store->SetWritingFileIndex(store->FileIndexForPath(basePath, false));
    const std::vector<uint8_t> withTrees = Image(base, true);
    const std::vector<uint8_t> streamOnly = Image(base, false);
    store->SetWritingFileIndex(-1);

    struct Seed {
        const char* name;
        const std::vector<uint8_t>* bytes;
        uint8_t options;  // bit 0 fast, bit 1 produce referenced
    };
    const Seed seeds[] = {
        {"engine_classes_by_name", &withTrees, 0},
        {"engine_classes_by_name_fast", &withTrees, 1},
        {"engine_classes_stream", &streamOnly, 2},
        {"engine_classes_stream_fast", &streamOnly, 3},
    };
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : seeds) {
        if (folder != nullptr) {
            std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
            out.put(char(seed.options));
            out.write(reinterpret_cast<const char*>(seed.bytes->data()), std::streamsize(seed.bytes->size()));
        }
        const std::string path = Write(seed.name, *seed.bytes);
        store->SetProduceReferenced((seed.options & 2) != 0);
        const std::vector<NativeObject*> loaded = LoadAll(path, (seed.options & 1) != 0);
        for (int32_t index = 0; index < ObjectCount; ++index) {
            ASSERT_NE(loaded[size_t(index)], nullptr) << seed.name << " " << index;
            EXPECT_EQ(loaded[size_t(index)]->GetTypeRecord()->persistentId, StoredClasses[index]) << seed.name;
        }
        const Entity& first = static_cast<const Entity&>(*loaded[FirstEntity - 1]);
        const Entity& second = static_cast<const Entity&>(*loaded[SecondEntity - 1]);
        ASSERT_EQ(first.GetComponentCount(), 1u) << seed.name;
        ASSERT_EQ(second.GetComponentCount(), 1u) << seed.name;
        EXPECT_EQ(first.GetComponentAtIndex(0), loaded[FirstTransform - 1]) << seed.name;
        EXPECT_EQ(second.GetComponentAtIndex(0), loaded[SecondTransform - 1]) << seed.name;
        EXPECT_EQ(static_cast<const Transform*>(loaded[SecondTransform - 1])->GetParent(),
                  loaded[FirstTransform - 1])
            << seed.name;
    }
}

}  // namespace
