// The stored-class check of an object file against the build configuration's hashes: native
// classes by class record, script types by script hash, a missing entry as the zero hash.

#include "serialize/serialized_file_classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/build_configuration.h"
#include "objects/global_manager_table.h"
#include "objects/manager_object.h"
#include "tests/serialize/object_file_test_support.h"
#include "tests/serialize/object_store_test_support.h"

namespace {

// Writes small object files with chosen type hashes, installs a build configuration with hashes of
// its own, and checks the verdict and error text of the comparison. Both sides build their hashes
// from a single byte, so a case is just a few small numbers. The configuration is shared through
// the global manager slot and must be installed before a check that gets as far as comparing
// hashes. Afterwards the slot is emptied before the object is destroyed, either by the test or by
// TearDown.
class SerializedFileClassesTest : public ObjectStoreTest {
protected:
    EngineTestStartupOptions StartupOptions() override
    {
        EngineTestStartupOptions options = ObjectStoreTest::StartupOptions();
        // This assignment replaces the base fixture's callback instead of adding to it, so the
        // four record classes are registered here again, ahead of the manager classes.
        options.registerClasses = [] {
            StoreRecord::RegisterClass();
            AbstractStoreRecord::RegisterClass();
            ScriptBehaviourRecord::RegisterClass();
            ScriptAssetRecord::RegisterClass();
            ManagerObject::RegisterClass();
            GlobalManager::RegisterClass();
            BuildConfiguration::RegisterClass();
        };
        return options;
    }
    void TearDown() override
    {
        // The slot is emptied first so that it never points at a destroyed object. A configuration
        // is still set here only if a test ended before its own cleanup, and it must go before the
        // base TearDown stops the engine.
        SetGlobalManager(BuildConfiguration::Slot, nullptr);
        if (build != nullptr)
            NativeObject::DestroyWithoutStore(build);
        ObjectStoreTest::TearDown();
    }

    // A file of one StoreRecord type and one script type, with the given first hash bytes.
    std::string WriteTyped(const std::string& name, uint8_t recordHash, uint8_t scriptHash)
    {
        // The image gets types but no objects, since the check compares only what the type list
        // stores.
        ObjectFileImage image(17, false);
        image.fieldTrees = false;
        image.types.clear();
        TypeSpec record;
        record.classId = StoreRecord::PersistentId;
        record.typeHashByte = recordHash;
        TypeSpec script;
        script.classId = 114;
        script.typeHashByte = scriptHash;
        image.types = {record, script};
        return Write(name, image.Build());
    }
    static Hash128 FirstByte(uint8_t value)
    {
        // The remaining bytes are zero, so FirstByte(0) equals the zero hash that a missing entry
        // counts as.
        Hash128 hash{};
        hash.bytes[0] = value;
        return hash;
    }
    // Native classes are keyed by their type record, script types by script hash. Without
    // withScript the script table stays empty, which gives the missing-entry cases.
    void InstallBuild(uint8_t recordHash, bool withScript, uint8_t scriptHash)
    {
        build = static_cast<BuildConfiguration*>(
            ProduceObject(&BuildConfiguration::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        build->classHashes.Insert(&StoreRecord::typeRecord, FirstByte(recordHash));
        // The file's script types carry the zero script hash as their key.
        if (withScript)
            build->scriptHashes.Insert(Hash128{}, FirstByte(scriptHash));
        SetGlobalManager(BuildConfiguration::Slot, build);
    }

    BuildConfiguration* build = nullptr;
};

}  // namespace

TEST_F(SerializedFileClassesTest, EveryStoredHashMustEqualTheBuildsWithMissingEntriesAsZero)
{
    struct Case {
        uint8_t fileRecord, fileScript;
        bool buildListsScript;
        uint8_t buildRecord, buildScript;
        bool matches;
        const char* fragment;
    };
    // In the second row the file has 5 and the build 4 for the native class, so the error names
    // class 320. In the last row the script isn't listed and counts as 0, which differs from the
    // stored 6.
    const Case cases[] = {
        {5, 6, true, 5, 6, true, ""},
        {5, 6, true, 4, 6, false, "class 320"},
        {5, 6, true, 5, 7, false, "script type"},
        {5, 0, false, 5, 0, true, ""},     // an unlisted script type looks up as zero
        {5, 6, false, 5, 0, false, "script type"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.fileRecord) + "/" + std::to_string(entry.fileScript));
        // The reference's distance from the start of the array is the row index, so the cases
        // write typed0.bin to typed4.bin and none reuses another's file.
        const std::string path = WriteTyped("typed" + std::to_string(&entry - cases) + ".bin", entry.fileRecord,
                                            entry.fileScript);
        InstallBuild(entry.buildRecord, entry.buildListsScript, entry.buildScript);
        // The old text shows that a successful check also empties the error.
        CoreString error = "stale";
        EXPECT_EQ(CheckSerializedFileClasses(path, "source.bundle", error), entry.matches);
        if (entry.matches) {
            EXPECT_TRUE(error.empty());
        } else {
            // The error carries the source name passed in, so a caller can report the bundle and
            // not just the file on disk.
            EXPECT_NE(error.find("source.bundle"), CoreString::npos) << error;
            EXPECT_NE(error.find(entry.fragment), CoreString::npos) << error;
        }
        SetGlobalManager(BuildConfiguration::Slot, nullptr);
        NativeObject::DestroyWithoutStore(build);
        // Back to null, so that TearDown doesn't destroy the same object a second time.
        build = nullptr;
    }
}

TEST_F(SerializedFileClassesTest, AFileThatCannotOpenFailsNamingTheSource)
{
    CoreString error;
    // No build configuration is installed here: the file fails to open before any hash matters.
    EXPECT_FALSE(CheckSerializedFileClasses(folder + "/missing.bin", "gone.bundle", error));
    EXPECT_NE(error.find("gone.bundle"), CoreString::npos);
}
