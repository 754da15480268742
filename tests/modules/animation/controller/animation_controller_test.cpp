// The animation controller component: its class, stored form, the by-name read of older data,
// the check of its stored modes, its defaults and the playback stage and time mode it asks for.

#include "modules/animation/controller/animation_controller.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/log/report_once.h"
#include "modules/animation/playback/playback_system.h"
#include "objects/native_class_registration.h"
#include "serialize/field_meta_flags.h"
#include "serialize/field_tree.h"
#include "serialize/transfer_flags.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

// Checks the controller component as a stored object: its class record and defaults, the playback
// stages its update mode selects, and its data read and written as bytes, as a field tree and by
// name from older versions. The fixture starts the class and transfer registries, then the
// playback system, and takes them down in reverse. Tests build the expected bytes by hand and
// compare them with what the transfers read or write. Each object is made through the class record
// and must be destroyed by its test. Reports that appear once are cleared between uses, so that
// warnings can be counted.
class AnimationControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary animation;
        animation.registerClasses = [] {
            PlaybackGraphOwner::RegisterClass();
            AnimationController::RegisterClass();
        };
        animation.registerTransfers = [] {
            PlaybackGraphOwner::RegisterTransfers();
            AnimationController::RegisterTransfers();
        };
        options.libraries = {SerializeTestLibrary(), animation};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        PlaybackSystem::Create();
        ReportOnce::Clear();
    }
    void TearDown() override
    {
        PlaybackSystem::Get()->RunStage(2);
        PlaybackSystem::DestroyInstance();
        ReportOnce::Clear();
        startup.Stop();
    }

    AnimationController* Make()
    {
        return static_cast<AnimationController*>(
            ProduceObject(&AnimationController::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }

    EngineTestStartup startup;
};

// Raw stored values, not enums, so that a case can hold modes outside the defined range, such as 7
// or -1.
struct StoredModes {
    int32_t cullingMode;
    int32_t updateMode;
    uint8_t applyRootMotion;
    uint8_t keepBlendedVelocity;
    uint8_t transformHierarchy;
    uint8_t bindingOption;
};

// The stored form field by field: the entity reference and enabled byte of the owner with its
// padding, the two null references, the modes, two bytes, alignment, two bytes, alignment.
std::vector<uint8_t> StoredController(bool swapped, const StoredModes& modes)
{
    std::vector<uint8_t> bytes;
    // Writes the bytes one at a time, so the result does not depend on the machine's own order.
    // The value 2 becomes 2, 0, 0, 0, or 0, 0, 0, 2 when swapped.
    const auto word = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (swapped ? 24 - 8 * i : 8 * i)));
    };
    // A reference takes 12 bytes, here all zero, so it looks the same in both byte orders.
    const auto nullReference = [&] {
        for (int i = 0; i < 3; ++i)
            word(0);
    };
    nullReference();
    // The enabled byte is followed by three bytes of padding, so the next reference starts at
    // offset 16.
    bytes.insert(bytes.end(), {1, 0, 0, 0});
    nullReference();
    nullReference();
    // The cast keeps the bits of a negative mode: -1 is stored as four bytes of 0xFF.
    word(uint32_t(modes.cullingMode));
    word(uint32_t(modes.updateMode));
    bytes.insert(bytes.end(), {modes.applyRootMotion, modes.keepBlendedVelocity, 0, 0});
    // Single bytes are not affected by swapping. The two bytes of padding end the form at 12 + 4 +
    // 24 + 8 + 4 + 4 = 56 bytes.
    bytes.insert(bytes.end(), {modes.transformHierarchy, modes.bindingOption, 0, 0});
    return bytes;
}

TEST_F(AnimationControllerTest, TheClassIsAConcreteGraphOwnerWithItsDefaults)
{
    EXPECT_EQ(AnimationController::typeRecord.persistentId, 95);
    EXPECT_EQ(AnimationController::typeRecord.size, int32_t(sizeof(AnimationController)));
    EXPECT_EQ(AnimationController::typeRecord.base, &PlaybackGraphOwner::typeRecord);
    EXPECT_EQ(AnimationController::typeRecord.isAbstract, 0);

    AnimationController* controller = Make();
    ASSERT_NE(controller, nullptr);
    // The object has to start on a 16-byte boundary, which the allocation made by ProduceObject
    // must provide.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(controller) % 16, 0u);
    EXPECT_EQ(controller->GetSpeed(), 1.0f);
    EXPECT_TRUE(controller->GetWarningsEnabled());
    EXPECT_TRUE(controller->GetFireEvents());
    EXPECT_TRUE(controller->GetTransformHierarchy());
    EXPECT_EQ(controller->GetBindingOption(), 1);

    // The three values are moved away from their defaults first; otherwise a Reset that did
    // nothing would pass as well.
    controller->StoreCullingMode(2);
    controller->StoreUpdateMode(1);
    controller->SetApplyRootMotion(true);
    controller->Reset();
    EXPECT_EQ(controller->GetCullingMode(), AnimationController::CullingMode::AlwaysAnimate);
    EXPECT_EQ(controller->GetUpdateMode(), AnimationController::UpdateMode::Normal);
    EXPECT_FALSE(controller->GetApplyRootMotion());
    NativeObject::Destroy(controller);
}

TEST_F(AnimationControllerTest, UpdateModesChooseTheStagesAndTheTimeMode)
{
    struct Case {
        int32_t updateMode, evaluateStage, writeStage;
        TimeMode timeMode;
    };
    AnimationController* controller = Make();
    // Modes 0 and 2 share stages 3 and 4 and differ in the time mode, while mode 1 moves to stages
    // 0 and 1 and keeps scaled time.
    for (const Case& c : {Case{0, 3, 4, TimeMode::ScaledAlt}, Case{1, 0, 1, TimeMode::ScaledAlt},
                          Case{2, 3, 4, TimeMode::Unscaled}}) {
        SCOPED_TRACE(c.updateMode);
        controller->StoreUpdateMode(c.updateMode);
        EXPECT_EQ(controller->GetEvaluateStage(), c.evaluateStage);
        EXPECT_EQ(controller->GetWriteStage(), c.writeStage);
        EXPECT_EQ(controller->GetTimeMode(), int32_t(c.timeMode));
        // One controller makes a graph for each mode in turn, so the checks below also show that
        // GetGraph returns one made with the new mode and not the graph of the previous pass.
        EXPECT_EQ(controller->CreateGraph(Handle{}, nullptr), 1);
        ASSERT_NE(controller->GetGraph(), nullptr);
        EXPECT_EQ(controller->GetGraph()->GetStage(), c.evaluateStage);
        EXPECT_EQ(controller->GetGraph()->GetTimeMode(), c.timeMode);
    }
    // This test gives its controller a graph, so the owner's cleanup is run before the object
    // itself is destroyed.
    controller->OnOwnerDestroyed();
    NativeObject::Destroy(controller);
}

std::vector<uint8_t> Written(AnimationController& controller)
{
    BoundWriter writer;
    controller.TransferWrite(writer.transfer);
    return writer.Complete();
}

TEST_F(AnimationControllerTest, TheStoredFormReadsInEveryByteOrderAndChecksTheModes)
{
    struct Case {
        const char* what;
        StoredModes stored;
        int32_t cullingMode, updateMode;
        size_t warnings;
    };
    // A mode outside its range is read as 0 with one warning, and the other mode keeps its stored
    // value: update mode 7 becomes 0 while culling mode 2 stays.
    const Case cases[] = {
        {"defined modes", {1, 2, 1, 0, 0, 3}, 1, 2, 0},
        {"update mode out of range", {2, 7, 0, 1, 1, 1}, 2, 0, 1},
        {"culling mode negative", {-1, 1, 0, 0, 1, 0}, 0, 1, 1},
    };
    for (const Case& c : cases) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (swapped ? " swapped" : ""));
            ReportCapture capture;
            // Both byte orders cause the same warning. Without clearing, the second pass would
            // find it already reported and count none.
            ReportOnce::Clear();
            AnimationController* read = Make();
            const std::vector<uint8_t> bytes = StoredController(swapped, c.stored);
            ASSERT_EQ(bytes.size(), 56u);
            BoundReader reader(bytes, 0);
            if (swapped)
                read->TransferReadSwapped(reader.transfer);
            else
                read->TransferRead(reader.transfer);
            EXPECT_FALSE(reader.transfer.Failed());
            // The reader must stop exactly at the end; a wrong size or a missed alignment would
            // leave it short of byte 56 or past it.
            EXPECT_EQ(reader.End(), bytes.size());
            EXPECT_EQ(int32_t(read->GetCullingMode()), c.cullingMode);
            EXPECT_EQ(int32_t(read->GetUpdateMode()), c.updateMode);
            EXPECT_EQ(read->GetApplyRootMotion(), c.stored.applyRootMotion != 0);
            EXPECT_EQ(read->GetKeepBlendedVelocity(), c.stored.keepBlendedVelocity != 0);
            EXPECT_EQ(read->GetTransformHierarchy(), c.stored.transformHierarchy != 0);
            EXPECT_EQ(read->GetBindingOption(), c.stored.bindingOption);
            EXPECT_EQ(capture.CountContaining({"taken as 0"}), c.warnings);
            for (const ReportCapture::Entry& entry : capture.Reports())
                EXPECT_EQ(entry.mode, ReportMode::Warning);
            NativeObject::Destroy(read);
        }
    }

    // Velocity keeping and the hierarchy flag are not set here, so the expected 0 and 1 are the
    // defaults of a new object.
    AnimationController* written = Make();
    written->StoreCullingMode(1);
    written->StoreUpdateMode(2);
    written->SetApplyRootMotion(true);
    written->SetBindingOption(3);
    EXPECT_EQ(Written(*written), StoredController(false, {1, 2, 1, 0, 1, 3}));

    FieldTree tree(Label75);
    FieldTree::BuildForObject(*written, tree, 0);
    EXPECT_EQ(tree.Root().Node().version, AnimationController::ClassVersion);
    struct Field {
        const char* name;
        int32_t byteSize;
        bool alignedAfter;
    };
    // The flag sits on the last byte of each pair, because the padding to the next multiple of
    // four follows there. A flag on the first byte would split the pair.
    for (const Field& field : {Field{AnimationController::HumanoidRigFieldName, 12, false},
                               Field{AnimationController::ControllerAssetFieldName, 12, false},
                               Field{AnimationController::CullingModeFieldName, 4, false},
                               Field{AnimationController::UpdateModeFieldName, 4, false},
                               Field{AnimationController::ApplyRootMotionFieldName, 1, false},
                               Field{AnimationController::KeepBlendedVelocityFieldName, 1, true},
                               Field{AnimationController::TransformHierarchyFieldName, 1, false},
                               Field{AnimationController::BindingOptionFieldName, 1, true}}) {
        SCOPED_TRACE(field.name);
        const FieldTreeIterator found = FieldTree::FindByPath(tree.Root(), field.name);
        ASSERT_FALSE(found.IsEnd());
        EXPECT_EQ(found.Node().byteSize, field.byteSize);
        EXPECT_EQ((found.Node().metaFlags & MetaBits(FieldMetaFlags::AlignAfter)) != 0, field.alignedAfter);
    }
    NativeObject::Destroy(written);
}

// The fields a version-2 tree held, by name.
struct Version2Controller {
    uint8_t fixedStep = 0;
    // The value 1 differs from the default mode, so finding it after the read proves that the
    // field was matched by name.
    int32_t cullingMode = 1;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // There is no update mode among these fields, so what the controller ends up with comes
        // from the old byte or from its earlier value.
        visitor.Int32(AnimationController::CullingModeFieldName, cullingMode);
        visitor.Bool(AnimationController::FixedStepFieldName, fixedStep);
        visitor.Align();
    }
};

TEST_F(AnimationControllerTest, AVersionTwoTreeTakesTheFixedStepByteAsTheUpdateMode)
{
    for (const uint8_t fixedStep : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(int(fixedStep));
        Version2Controller old;
        old.fixedStep = fixedStep;
        StoredForm stored;
        StoreListedRecord(stored, old, "AnimationController", 2);
        AnimationController* controller = Make();
        // Starts from a mode that neither outcome produces. A byte of 1 must turn it into 1 and a
        // byte of 0 into 0, so a read that ignored the byte would leave 2 and fail.
        controller->StoreUpdateMode(2);
        BoundByName reader(stored);
        controller->TransferByName(reader.transfer);
        EXPECT_EQ(int32_t(controller->GetUpdateMode()), fixedStep != 0 ? 1 : 0);
        EXPECT_EQ(controller->GetCullingMode(), AnimationController::CullingMode::CullWriteBack);
        NativeObject::Destroy(controller);
    }

    // A version-3 tree keeps its update mode, whatever an old byte says.
    Version2Controller current;
    // The byte is set, so a conversion that did not look at the version would give mode 1. The
    // tree holds no update mode, and the controller therefore keeps the 2 it had before the read.
    current.fixedStep = 1;
    StoredForm stored;
    StoreListedRecord(stored, current, "AnimationController", 3);
    AnimationController* controller = Make();
    controller->StoreUpdateMode(2);
    BoundByName reader(stored);
    controller->TransferByName(reader.transfer);
    EXPECT_EQ(controller->GetUpdateMode(), AnimationController::UpdateMode::UnscaledTime);
    NativeObject::Destroy(controller);
}

}  // namespace
