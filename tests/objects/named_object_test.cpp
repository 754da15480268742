/*
 * Checks the name of a NamedObject through the NativeObject interface, using a small concrete
 * class made for the purpose. The fixture hands that class to the engine start-up, which brings up
 * the type registry so that ProduceObject can build an instance.
 */
#include "objects/named_object.h"

#include <gtest/gtest.h>

#include <utility>

#include "tests/objects/test_class_registration.h"
#include "tests/support/engine_test_startup.h"

namespace {

class Asset : public NamedObject {
public:
    static constexpr int32_t PersistentId = 305;
    static inline TypeRecord typeRecord{};
    // Run by the start-up through its options, so that the record is in the registry before the
    // registry is finalised.
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NamedObject::typeRecord, "Asset", PersistentId, &ConstructObject<Asset>, 0, 0,
                       sizeof(Asset));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    Asset(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}
};

class NamedObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.registerClasses = &Asset::RegisterClass;
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
    }
    void TearDown() override { startup.Stop(); }

    EngineTestStartup startup;
};

}  // namespace

TEST_F(NamedObjectTest, ANewObjectHasTheEmptyNameAndSetNameReplacesIt)
{
    NativeObject* asset = ProduceObject(&Asset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(asset->GetName(), "");
    EXPECT_TRUE(asset->IsDerivedFrom(NamedObject::typeRecord));
    EXPECT_TRUE(asset->IsDerivedFrom(ContentObject::typeRecord));
    EXPECT_STREQ(asset->GetClassName(), "Asset");

    asset->SetName("Rock albedo, a name longer than the inline buffer");
    EXPECT_STREQ(asset->GetName(), "Rock albedo, a name longer than the inline buffer");
    // The address of the stored text is kept to detect a needless assignment, which comparing the
    // text alone couldn't show.
    const char* text = asset->GetName();
    asset->SetName("Rock albedo, a name longer than the inline buffer");
    EXPECT_EQ(asset->GetName(), text);  // equal text: nothing assigned
    asset->SetName("Rock");
    EXPECT_STREQ(asset->GetName(), "Rock");
    // Null counts as the empty name, so GetName still returns a readable string.
    asset->SetName(nullptr);
    EXPECT_STREQ(asset->GetName(), "");
    NativeObject::Destroy(asset);
}
