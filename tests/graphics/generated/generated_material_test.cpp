// The generated material: its stored form read back in the stream and by name, the flags a
// write and a read leave, clones, the input getters and setters with their flags, the
// released material's exception, and the load callback that queues a regeneration.

#include "graphics/generated/generated_material.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "core/threads/thread_identity.h"
#include "files/cache/byte_array_cache_providers.h"
#include "graphics/generated/generated_texture.h"
#include "graphics/generated/generator_archive.h"
#include "graphics/generated/material_job_manager.h"
#include "graphics/image_buffer.h"
#include "platform/script_runtime/script_native_call.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/transfer_by_name.h"
#include "tests/graphics/materials_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lets the manager find materials but gives it no uploads, readbacks or results, so a queued job
// has no effect on textures.
struct QuietHost : MaterialJobHost {
    MaterialJobMaterial* ResolveMaterial(int32_t instanceId) override
    {
        return GeneratedMaterial::FromInstanceId(instanceId);
    }
    bool UploadResult(uint32_t, const GeneratorImage&) override { return false; }
    TextureReadback ReadTexture(uint32_t, ImageBuffer&) override { return TextureReadback::Missing; }
    double CurrentTime() override { return 0.0; }
    bool Generate(GeneratorState&, MaterialJobManager&) override { return false; }
};

// Fixture without a job manager, as most of these tests only touch stored state and inputs. The
// one that needs a manager creates and destroys it itself.
class GeneratedMaterialTest : public MaterialWorld {
protected:
    void TearDown() override
    {
        for (NativeObject* object : made)
            NativeObject::Destroy(object);
        // Emptied after the loop so that no destroyed pointer stays behind. A test may also
        // destroy its objects early and clear the list, and this loop then does nothing.
        made.clear();
        MaterialWorld::TearDown();
    }
    template <class T>
    T* Make()
    {
        // The object is not reset here, unlike in Material(), which adds that step for generated
        // materials.
        auto* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, Label50, CreateMode::Normal));
        made.push_back(object);
        return object;
    }
    GeneratedMaterial* Material()
    {
        auto* material = Make<GeneratedMaterial>();
        material->Reset();
        return material;
    }
    GeneratorArchive* Archive()
    {
        auto* archive = Make<GeneratorArchive>();
        const uint8_t package[4] = {1, 2, 3, 4};
        archive->SetPackage(package, sizeof(package));
        return archive;
    }
    static GeneratorInput Input(const char* name, int32_t valueType, int32_t widget = InputWidget::Default)
    {
        GeneratorInput input;
        input.name = name;
        input.valueType = valueType;
        input.widgetKind = widget;
        // Cleared explicitly, so that any flag seen later was set by the call under test.
        input.flags = 0;
        return input;
    }
    // Reads an object from the whole buffer in the plain stream form, where fields are found by
    // their order alone.
    static void StreamRead(NativeObject& object, const DynamicArray<uint8_t>& stored)
    {
        ByteArrayReadProvider provider(stored);
        StreamReadTransfer transfer(0, 0, object.GetMemoryLabel());
        transfer.reader.Init(&provider, 0, stored.Size());
        object.TransferRead(transfer);
        EXPECT_FALSE(transfer.reader.HasError());
        // The reader has to stop exactly at the end. A field read but not written, or the reverse,
        // shifts this position even if the values checked happen to agree.
        EXPECT_EQ(transfer.reader.End(), stored.Size());
    }

    std::vector<NativeObject*> made;
};

// Compares a read material with the values the stored-form test writes. Most are literals, so a
// fault that changed the written material as well would still show; ids and the hash come from the
// written one.
void ExpectSameStoredState(GeneratedMaterial& read, GeneratedMaterial& written)
{
    EXPECT_EQ(read.FirstSize(), 4);
    EXPECT_EQ(read.SecondSize(), 5);
    EXPECT_EQ(read.FlagSetting(), 0);
    EXPECT_EQ(read.UpdateInterval(), 7);
    EXPECT_EQ(read.Archive().instanceId, written.Archive().instanceId);
    ASSERT_EQ(read.Outputs().Size(), 1u);
    EXPECT_EQ(read.Outputs()[0].instanceId, written.Outputs()[0].instanceId);
    GeneratorState& state = read.State();
    EXPECT_EQ(state.generationMode, 4);
    // The writer's state also had CacheBypassed. Its absence here shows that the bypass does not
    // reach the stored form.
    EXPECT_EQ(state.flags, GeneratorStateFlags::UseLinkCache | GeneratorStateFlags::ReadableOutputs);
    EXPECT_STREQ(state.generatorName.c_str(), "Stored/Bricks");
    EXPECT_EQ(state.contentHash, written.State().contentHash);
    ASSERT_EQ(state.inputs.size(), 2u);
    const GeneratorInput& colour = state.inputs[0];
    EXPECT_STREQ(colour.name.c_str(), "tint");
    EXPECT_STREQ(colour.label.c_str(), "Tint");
    EXPECT_STREQ(colour.condition.c_str(), "cells > 2");
    EXPECT_EQ(colour.value.components[2], 0.5f);
    EXPECT_EQ(colour.archiveId, 11);
    EXPECT_EQ(colour.maximum, 2.0f);
    // Both sides are made plain vectors, so the comparison covers length and order as well as the
    // values.
    EXPECT_EQ(std::vector<uint32_t>(colour.affectedOutputs.begin(), colour.affectedOutputs.end()),
              (std::vector<uint32_t>{3, 9}));
    // Read inputs are sent at the next run and carry no hint.
    EXPECT_EQ(colour.flags, InputFlags::Changed | InputFlags::Clamped);
    const GeneratorInput& kind = state.inputs[1];
    ASSERT_EQ(kind.entries.size(), 2u);
    // The second entry has value 7 at index 1, so a read that confused values with positions would
    // be noticed.
    EXPECT_EQ(kind.entries[1].value, 7);
    EXPECT_STREQ(kind.entries[1].label.c_str(), "seven");
    ASSERT_EQ(kind.strings.size(), 1u);
    EXPECT_STREQ(kind.strings[0].c_str(), "extra");
}

// One buffer is read twice, once by field order and once through a field tree, and both results
// must pass the same checks.
TEST_F(GeneratedMaterialTest, TheStoredFormReadsBackFromTheStreamAndByName)
{
    GeneratedMaterial* material = Material();
    material->SetName("Stored/Bricks");
    GeneratorArchive* archive = Archive();
    material->SetArchive(ObjectRef{archive->GetInstanceId()});
    // The archive's id stands in as an output. Only the stored id is compared and the material is
    // never bound, so the type of the object does not matter.
    material->EditOutputs().PushBack(ObjectRef{archive->GetInstanceId()});
    material->SetSizes(4, 5);
    material->SetFlagSetting(0);
    material->SetUpdateInterval(7);
    GeneratorState& state = material->State();
    state.generationMode = 4;
    state.flags = GeneratorStateFlags::UseLinkCache | GeneratorStateFlags::ReadableOutputs |
                  GeneratorStateFlags::CacheBypassed;
    // The first and last bytes are set, so a hash that is cut short or shifted does not compare
    // equal.
    state.contentHash.bytes[0] = 0xAB;
    state.contentHash.bytes[15] = 0x01;
    GeneratorInput colour = Input("tint", InputValueType::Float4);
    colour.label = "Tint";
    colour.condition = "cells > 2";
    colour.value.components[2] = 0.5f;
    colour.archiveId = 11;
    colour.maximum = 2.0f;
    // Hinted is there to be dropped by the read and Clamped to be kept. Changed is left out here,
    // because the read has to add it.
    colour.flags = InputFlags::Hinted | InputFlags::Clamped;
    colour.affectedOutputs = {3, 9};
    GeneratorInput kind = Input("kind", InputValueType::Integer1, InputWidget::Enumeration);
    kind.entries = {{1, "one"}, {7, "seven"}};
    kind.strings = {"extra"};
    state.inputs = {colour, kind};

    // Written with an empty generator name, which becomes the object's; the written material
    // keeps no cache bypass.
    DynamicArray<uint8_t> written(LabelTempThread);
    // Writing also alters the source object, which is why its flags and generator name are checked
    // right after the call.
    ASSERT_TRUE(WriteObjectToBuffer(written, *material, 0));
    EXPECT_EQ(state.flags & GeneratorStateFlags::CacheBypassed, 0u);
    EXPECT_STREQ(state.generatorName.c_str(), "Stored/Bricks");

    GeneratedMaterial* fromStream = Material();
    StreamRead(*fromStream, written);
    ExpectSameStoredState(*fromStream, *material);

    GeneratedMaterial* byName = Material();
    FieldTree tree(LabelTempThread);
    // The tree describes the fields of the written object, and the by-name read uses it to locate
    // each one in the same bytes.
    FieldTree::BuildForObject(*material, tree, 0);
    ByteArrayReadProvider provider(written);
    EXPECT_LE(ReadObjectByName(*byName, tree, provider, 0, written.Size(), 0), written.Size());
    ExpectSameStoredState(*byName, *material);
}

// Stores the old mode bit together with an explicit mode 2, to show which of them wins when both
// are present.
TEST_F(GeneratedMaterialTest, AReadMovesTheOldModeBitAndNamesAnUnnamedGenerator)
{
    GeneratedMaterial* material = Material();
    material->SetName("Stored/Moss");
    material->State().flags = GeneratorStateFlags::StoredModeBit | GeneratorStateFlags::Quick;
    material->State().generationMode = 2;
    DynamicArray<uint8_t> written(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(written, *material, 0));

    GeneratedMaterial* read = Material();
    // The name is set before the read, so an object name is at hand while the generator name is
    // settled.
    read->SetName("Stored/Moss");
    StreamRead(*read, written);
    // The stream carries its mode; the old bit only goes.
    EXPECT_EQ(read->State().generationMode, 2);
    EXPECT_EQ(read->State().flags, GeneratorStateFlags::Quick);
    EXPECT_STREQ(read->State().generatorName.c_str(), "Stored/Moss");
}

// Data of a form without the mode field, read by name: the old bit gives mode 1 and goes.
TEST_F(GeneratedMaterialTest, AByNameReadWithoutAModeFieldTakesModeOneFromTheOldBit)
{
    GeneratedMaterial* material = Material();
    material->SetName("Stored/Moss");
    material->State().flags = GeneratorStateFlags::StoredModeBit | GeneratorStateFlags::Quick;
    material->State().generationMode = 2;
    DynamicArray<uint8_t> written(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(written, *material, 0));
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*material, tree, 0);
    const FieldTreeIterator mode = FieldTree::FindByPath(tree.Root(), "generationMode");
    ASSERT_FALSE(mode.IsEnd());
    // Renames the field in the tree only. The bytes and their layout stay valid, but a lookup of
    // generationMode finds nothing, as with data that never had the field.
    tree.InternName("formerMode", mode.Node().fieldName);

    GeneratedMaterial* read = Material();
    // Neither the stored 2 nor this 5 may survive. A result of 1 can therefore come only from the
    // old bit, not from stored data or from a value left in place.
    read->State().generationMode = 5;
    ByteArrayReadProvider provider(written);
    EXPECT_LE(ReadObjectByName(*read, tree, provider, 0, written.Size(), 0), written.Size());
    EXPECT_EQ(read->State().generationMode, 1);
    EXPECT_EQ(read->State().flags, GeneratorStateFlags::Quick);
}

// The source gets flags that a clone must lose and flags that it must keep, so both directions of
// the change are visible.
TEST_F(GeneratedMaterialTest, ACloneSharesTheArchiveAndMarksItsOutputsForCopying)
{
    GeneratedMaterial* source = Material();
    source->SetName("Bricks");
    GeneratorArchive* archive = Archive();
    source->SetArchive(ObjectRef{archive->GetInstanceId()});
    source->State().inputs = {Input("tint", InputValueType::Float4)};
    source->State().flags = GeneratorStateFlags::FixedLinkInputs | GeneratorStateFlags::ReadableOutputs;
    source->State().generationMode = 2;
    source->State().generatorName = "Bricks";
    // Loading gives the source its archive content before the clone is taken.
    source->OnLoaded(LoadMode::MadeByCode);

    GeneratedMaterial* clone = source->Clone();
    ASSERT_NE(clone, nullptr);
    // The caller owns the clone, so it joins the list that TearDown destroys.
    made.push_back(clone);
    EXPECT_NE(clone->GetInstanceId(), 0);
    const uint32_t flags = clone->State().flags;
    EXPECT_EQ(flags & GeneratorStateFlags::FixedLinkInputs, 0u);
    // With this mark, a rebuild of the clone first replaces the outputs it still shares with its
    // source.
    EXPECT_NE(flags & GeneratorStateFlags::DuplicateOutputs, 0u);
    // The source never had this flag, so cloning adds it and does not merely copy it.
    EXPECT_NE(flags & GeneratorStateFlags::UseLinkCache, 0u);
    EXPECT_NE(flags & GeneratorStateFlags::ReadableOutputs, 0u);
    // The same pointer, not equal bytes: the clone uses the archive's content without a copy of
    // its own.
    EXPECT_EQ(clone->State().archiveContent, archive->Content());
    EXPECT_EQ(clone->State().generationMode, 2);
    ASSERT_EQ(clone->State().inputs.size(), 1u);
    EXPECT_STREQ(clone->State().generatorName.c_str(), "Bricks");
}

TEST_F(GeneratedMaterialTest, SettersMarkOnlyRealChangesAndAReservedInputUnfixesTheLink)
{
    GeneratedMaterial* material = Material();
    GeneratorState& state = material->State();
    state.generationMode = 4;
    GeneratorInput seed = Input(GeneratorInputConstants::ReservedSeedName, InputValueType::Integer1);
    GeneratorInput image = Input("pattern", InputValueType::Image, InputWidget::Texture);
    image.label = "Pattern";
    // The order matters for the checks below: tint is input 0, the reserved seed is input 1 and
    // the image is input 2.
    state.inputs = {Input("tint", InputValueType::Float4), seed, image};
    // One slot for the single image input. SetTexture stores the id here as well as in the input's
    // value, so the slot has to exist first.
    state.imageSlots.resize(1);
    state.flags = GeneratorStateFlags::FixedLinkInputs;

    // An equal value changes nothing, yet the reserved input still ends the fixed link.
    material->SetFloat(GeneratorInputConstants::ReservedSeedName, 0.0f);
    // The seed's value is already 0, so setting 0 leaves no unsent mark on it. Only the flags of
    // the material change.
    EXPECT_EQ(state.inputs[1].flags & InputFlags::Unsent, 0u);
    EXPECT_EQ(state.flags & GeneratorStateFlags::CacheBypassed, 0u);
    EXPECT_EQ(state.flags & GeneratorStateFlags::FixedLinkInputs, 0u);
    EXPECT_NE(state.flags & GeneratorStateFlags::RegenerateAll, 0u);

    // A change in mode 4 bypasses the cache and marks every input.
    material->SetVector("tint", 1, 0.5f, 0, 1);
    EXPECT_NE(state.inputs[0].flags & InputFlags::Unsent, 0u);
    EXPECT_NE(state.flags & GeneratorStateFlags::CacheBypassed, 0u);
    for (const GeneratorInput& input : state.inputs)
        EXPECT_NE(input.flags & InputFlags::Changed, 0u);
    // Components are kept in argument order, so the second argument after the name comes back at
    // index 1.
    EXPECT_EQ(material->GetVector("tint").components[1], 0.5f);

    // A texture goes by name only.
    material->SetTexture("Pattern", 42);
    // "Pattern" is the label, while the name is "pattern". The id stays 0, so neither the label
    // nor a name in other case is accepted.
    EXPECT_EQ(state.imageSlots[0].textureId, 0);
    material->SetTexture("pattern", 42);
    EXPECT_EQ(state.imageSlots[0].textureId, 42);
    EXPECT_EQ(state.inputs[2].value.texture.instanceId, 42);

    // A stored component beyond every integer matches no entry and still prints.
    GeneratorInput huge = Input("huge", InputValueType::Integer1, InputWidget::Enumeration);
    huge.entries = {{1, "one"}};
    // Converting a float this large to an integer is undefined in C++, so the enumeration lookup
    // and the text export both have to cope with it before any cast.
    huge.value.components[0] = 7.17e22f;
    state.inputs.push_back(huge);
    EXPECT_EQ(material->GetEnumIndex("huge"), -1);
    EXPECT_NE(material->DescribeInputsAsText().find("identifier=\"huge\""), std::string::npos);

    // An unknown name gives a neutral value and no error: false, 0, and -1 for an index, because 0
    // would be a real entry.
    EXPECT_FALSE(material->GetBoolean("missing"));
    EXPECT_EQ(material->GetFloat("missing"), 0.0f);
    EXPECT_EQ(material->GetEnumIndex("missing"), -1);

    // A failed material takes no value.
    state.flags |= GeneratorStateFlags::Failed;
    material->SetFloat("tint", 0.25f);
    // The 1.0 is the first component from SetVector above. GetFloat on a four-part input reads
    // that component, and the refused 0.25 has not replaced it.
    EXPECT_EQ(material->GetFloat("tint"), 1.0f);
}

// Mode 3 refuses edits while the global run flag is set, and the refusal is reported under the
// material's name.
TEST_F(GeneratedMaterialTest, StoredPixelsCannotBeEditedWhilePlaying)
{
    const bool wasRunning = GetGlobalFlag();
    GeneratedMaterial* material = Material();
    material->SetName("Frozen");
    material->State().generationMode = 3;
    material->State().inputs = {Input("tint", InputValueType::Float1)};
    ReportCapture reports;
    // The flag is shared by the whole process, so it is on only for the one call and gets its
    // earlier value back before the checks.
    SetGlobalFlag(true);
    material->SetFloat("tint", 0.75f);
    SetGlobalFlag(wasRunning);
    EXPECT_EQ(material->GetFloat("tint"), 0.0f);
    // Exactly one report, so a single refused call neither stays silent nor complains twice.
    EXPECT_EQ(reports.CountContaining({"Frozen", "cannot be changed"}), 1u);
}

TEST_F(GeneratedMaterialTest, AReleasedMaterialRaisesNamingItAndTheOperation)
{
    GeneratedMaterial* material = Material();
    material->SetName("Spent");
    material->State().inputs = {Input("tint", InputValueType::Float1)};
    // Written straight into the state, so the value does not depend on what a setter does.
    material->State().inputs[0].value.components[0] = 0.5f;
    material->State().flags |= GeneratorStateFlags::Released;
    ScriptNativeCallScope scope;
    try {
        material->ThrowIfReleased("SetFloat");
        // Reached only if the call returns normally; without this line a missing exception would
        // let the test pass.
        ADD_FAILURE() << "no exception raised";
    } catch (const ScriptRaise& raise) {
        EXPECT_EQ(raise.Kind(), ScriptRaiseKind::InvalidOperation);
        EXPECT_NE(std::strstr(raise.Message(), "Spent"), nullptr);
        EXPECT_NE(std::strstr(raise.Message(), "SetFloat"), nullptr);
    }
    // The getter still answers after release. The exception comes from ThrowIfReleased, which
    // callers have to invoke themselves, not from reading a value.
    EXPECT_EQ(material->GetFloat("tint"), 0.5f);
}

// The export reads back into another material; lines that do not fit their input are skipped.
TEST_F(GeneratedMaterialTest, InputTextReadsBackAndSkipsLinesThatDoNotFitTheirInput)
{
    GeneratedMaterial* source = Material();
    source->SetName("Bricks");
    source->State().inputs = {Input("tint", InputValueType::Float4), Input("cells", InputValueType::Integer1),
                              Input("pattern", InputValueType::Image),
                              Input(GeneratorInputConstants::ReservedSeedName, InputValueType::Integer1)};
    source->SetVector("tint", 1, 0.25f, 0.125f, 1);
    source->SetFloat("cells", 6);
    source->SetFloat(GeneratorInputConstants::ReservedSeedName, 9);
    const std::string text = source->DescribeInputsAsText();
    // The integer is printed as 6 without a decimal part, although the setter took a float.
    EXPECT_NE(text.find("identifier=\"cells\" uid=\"0\" type=\"4\" value=\"6\""), std::string::npos) << text;

    GeneratedMaterial* target = Material();
    target->State().inputs = source->State().inputs;
    // The target has the same inputs with blank values, so a value found later must have come from
    // the text.
    for (GeneratorInput& input : target->State().inputs)
        input.value = InputValue{};
    ASSERT_TRUE(target->ApplyInputsFromText(text.c_str()));
    // 0.125 is exact in binary, so the trip through text can be compared without a tolerance.
    EXPECT_EQ(target->GetVector("tint").components[2], 0.125f);
    EXPECT_EQ(target->GetFloat("cells"), 6.0f);
    EXPECT_EQ(target->GetFloat(GeneratorInputConstants::ReservedSeedName), 0.0f);  // the system's own

    struct Case {
        const char* line;
    };
    // In order: three values for a four-part input, another type number, two names in one
    // identifier, a part that is not a number, and an image input, which takes no value from text.
    for (const Case& c : {Case{"<input identifier=\"tint\" uid=\"0\" type=\"3\" value=\"5,5,5\"/>"},
                          Case{"<input identifier=\"tint\" uid=\"0\" type=\"2\" value=\"5,5,5\"/>"},
                          Case{"<input identifier=\"tint,cells\" uid=\"0\" type=\"3\" value=\"5,5,5,5\"/>"},
                          Case{"<input identifier=\"tint\" uid=\"0\" type=\"3\" value=\"5,5,x,5\"/>"},
                          Case{"<input identifier=\"pattern\" uid=\"0\" type=\"5\" value=\"5\"/>"}}) {
        SCOPED_TRACE(c.line);
        const std::string one = std::string("<generatedmaterial name=\"B\">\n<inputs>\n") + c.line + "\n</inputs>\n";
        // True even though the line was skipped: the result tells whether the document could be
        // read, not whether a value was applied.
        EXPECT_TRUE(target->ApplyInputsFromText(one.c_str()));
        // The first component still has the 1 from the earlier import. A line applied even in part
        // would have left a 5 here.
        EXPECT_EQ(target->GetVector("tint").components[0], 1.0f);
    }
    // Without the enclosing generatedmaterial element the text is refused as a whole.
    EXPECT_FALSE(target->ApplyInputsFromText("<inputs>\n</inputs>\n"));
}

TEST_F(GeneratedMaterialTest, ARenderersInstanceOfAGeneratedMaterialIsAGeneratedClone)
{
    GeneratedMaterial* material = Material();
    material->SetName("Bricks");
    material->State().flags = GeneratorStateFlags::FixedLinkInputs;
    // Any object can serve as the owner, and an archive is simply easy to make.
    NativeObject* owner = Make<GeneratorArchive>();
    // The leading :: is needed because the fixture's method Material() hides the class of the same
    // name.
    auto* instance = ::Material::GetInstanceForOwner(material, owner, true);
    ASSERT_NE(instance, nullptr);
    made.push_back(instance);
    // The exact type is asserted first, since the static_cast below would be undefined on a plain
    // material.
    ASSERT_EQ(instance->GetTypeRecord(), &GeneratedMaterial::typeRecord);
    const uint32_t flags = static_cast<GeneratedMaterial*>(instance)->State().flags;
    EXPECT_EQ(flags & GeneratorStateFlags::FixedLinkInputs, 0u);
    EXPECT_NE(flags & GeneratorStateFlags::DuplicateOutputs, 0u);
    EXPECT_STREQ(instance->GetName(), "Bricks (Instance)");
}

TEST_F(GeneratedMaterialTest, LoadingQueuesTheModesThatRegenerateAndDisablesAMaterialWithoutArchive)
{
    const uint32_t previousMainThread = GetMainThreadIdentity();
    SetMainThreadIdentity(GetCurrentThreadIdentity());
    QuietHost host;
    MaterialJobManager* single = MaterialJobManager::Create(host);
    GeneratorArchive* archive = Archive();
    struct Case {
        int32_t mode;
        bool withArchive;
        bool queued;
        bool failed;
        // True by default, so only the last row, which tests a material without outputs, has to
        // mention it.
        bool withOutput = true;
    };
    // A material without outputs is disabled whatever its mode.
    for (const Case& c : {Case{1, true, true, false}, Case{4, true, true, false}, Case{2, true, false, false},
                          Case{1, false, false, true}, Case{3, false, false, false}, Case{1, true, false, true, false}}) {
        SCOPED_TRACE(c.mode);
        GeneratedMaterial* material = Material();
        material->State().generationMode = c.mode;
        if (c.withArchive)
            material->SetArchive(ObjectRef{archive->GetInstanceId()});
        if (c.withOutput)
            material->EditOutputs().PushBack(ObjectRef{Make<GeneratedTexture>()->GetInstanceId()});
        // All rows share one manager and its commands may still be waiting, so a row is judged by
        // the difference and not by the total.
        const int32_t before = single->QueuedCommands();
        material->OnLoaded(LoadMode::AfterRead);
        EXPECT_EQ(material->State().ownerId, material->GetInstanceId());
        EXPECT_EQ(single->QueuedCommands() - before, c.queued ? 1 : 0);
        // The material's own count has to match the queue: one pending job where a command was
        // posted, none where loading was refused or needs no run.
        EXPECT_EQ(material->PendingJobs().load(), c.queued ? 1 : 0);
        EXPECT_EQ((material->State().flags & GeneratorStateFlags::Failed) != 0, c.failed);
        // Holds for the failed last row too: the archive is resolved even when missing outputs
        // disable the material.
        EXPECT_EQ(material->State().archiveContent, c.withArchive ? archive->Content() : nullptr);
    }
    {
        ReportCapture reports;  // the queued materials fail their link: no generator package
        // The queued jobs have to end before the materials they name are destroyed below.
        single->WaitForIdle(nullptr);
    }
    // Done here and not left to TearDown, because the manager uses the local host and must be gone
    // before this function returns, and the materials are to go before the manager.
    for (NativeObject* object : made)
        NativeObject::Destroy(object);
    // Keeps TearDown from destroying the same objects a second time.
    made.clear();
    MaterialJobManager::DestroyInstance();
    SetMainThreadIdentity(previousMainThread);
}

}  // namespace
