// The operations of generated materials: binding to the archive and the output textures, the
// time input, rebuilds that first replace shared outputs, the regeneration of every material
// after a texture reload, and the job manager that the class's start-up creates.

#include "graphics/generated/generated_material.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/threads/thread_identity.h"
#include "graphics/generated/generated_texture.h"
#include "graphics/generated/generator_archive.h"
#include "graphics/generated/material_job_manager.h"
#include "graphics/texture/texture_service_slots.h"
#include "tests/graphics/materials_test_support.h"

namespace {

// Materials by instance id; runs compute nothing.
struct ObjectHost : MaterialJobHost {
    // Looks the object up at the moment of the call, so an id whose material is gone is answered
    // by FromInstanceId and not by a kept pointer.
    MaterialJobMaterial* ResolveMaterial(int32_t instanceId) override { return GeneratedMaterial::FromInstanceId(instanceId); }
    bool UploadResult(uint32_t, const GeneratorImage&) override { return false; }
    TextureReadback ReadTexture(uint32_t, ImageBuffer&) override { return TextureReadback::Missing; }
    double CurrentTime() override { return 0.0; }
    // Reports no result for any state, so what the tests observe comes from binding, posting and
    // flags, never from computed pixels.
    bool Generate(GeneratorState&, MaterialJobManager&) override { return false; }
};

// Fixture for tests that may or may not need a job manager. Objects come from Make and are owned
// by the list; a manager exists only after StartManager.
class GeneratedMaterialOperationsTest : public MaterialWorld {
protected:
    // Undoes the set-up in a fixed order: pending work, objects, manager with the thread identity,
    // then the base world that the objects live in.
    void TearDown() override
    {
        // Queued jobs find their material through the host, so they have to finish before the
        // materials are destroyed.
        if (manager != nullptr)
            manager->WaitForIdle(nullptr);
        // Backwards, because a material is made after the archive and textures it refers to and so
        // goes before them.
        for (auto object = made.rbegin(); object != made.rend(); ++object)
            NativeObject::Destroy(*object);
        made.clear();
        if (manager != nullptr) {
            MaterialJobManager::DestroyInstance();
            // Restored only when a manager was started. Otherwise previousMainThread still holds
            // its initial 0, and writing that would overwrite the real identity.
            SetMainThreadIdentity(previousMainThread);
        }
        MaterialWorld::TearDown();
    }
    void StartManager()
    {
        // The old identity is read before it is replaced, and the test's thread counts as the main
        // thread by the time the manager is created.
        previousMainThread = GetMainThreadIdentity();
        SetMainThreadIdentity(GetCurrentThreadIdentity());
        manager = MaterialJobManager::Create(host);
    }
    template <class T>
    T* Make()
    {
        auto* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, Label50, CreateMode::Normal));
        // A produced object is reset before use, so each test starts from the class's default
        // values.
        object->Reset();
        made.push_back(object);
        return object;
    }
    GeneratorArchive* Archive()
    {
        auto* archive = Make<GeneratorArchive>();
        // Arbitrary bytes are enough: the tests compare only the content pointer, and the host's
        // Generate never reads a package.
        const uint8_t package[4] = {1, 2, 3, 4};
        archive->SetPackage(package, sizeof(package));
        return archive;
    }
    GeneratedTexture* Output(int32_t key)
    {
        GeneratedTexture* texture = Make<GeneratedTexture>();
        texture->EditRecord().outputKey = key;
        // The archive id sits in the high 32 bits, so key 1 gives archive id 101 and key 2 gives
        // 102. The cast comes before the shift; shifting a 32-bit value by 32 would be undefined.
        texture->EditRecord().idPair = uint64_t(100 + key) << 32;
        return texture;
    }
    // A material of the mode with an archive (or none) and the outputs.
    GeneratedMaterial* MaterialOf(int32_t mode, GeneratorArchive* archive, const std::vector<int32_t>& outputIds)
    {
        GeneratedMaterial* material = Make<GeneratedMaterial>();
        // OnLoaded would set the owner id, but these tests call Bind directly, so it is filled in
        // by hand.
        material->State().ownerId = material->GetInstanceId();
        material->State().generationMode = mode;
        if (archive != nullptr)
            material->SetArchive(ObjectRef{archive->GetInstanceId()});
        // Takes plain ids rather than texture pointers, so that a test can also pass an id that
        // belongs to no object.
        for (int32_t id : outputIds)
            material->EditOutputs().PushBack(ObjectRef{id});
        return material;
    }

    // The manager is created with this host, so the host has to outlive it. TearDown destroys the
    // manager while the members still exist.
    ObjectHost host;
    MaterialJobManager* manager = nullptr;
    uint32_t previousMainThread = 0;
    std::vector<NativeObject*> made;
};

// Each row binds a fresh material against one shared archive. The rows separate three causes of
// failure: no archive outside mode 3, an empty output list, and an output that cannot be resolved.
TEST_F(GeneratedMaterialOperationsTest, BindingFailsWithoutOutputsOrArchiveOutsideModeThreeAndStopsAtABadOutput)
{
    GeneratorArchive* archive = Archive();
    struct Case {
        const char* name;
        int32_t mode;
        bool withArchive;
        int32_t outputs;  // 0 none, 1 one good, 2 a good one then one that does not resolve
        bool failed;
    };
    const Case cases[] = {
        {"mode 3 without archive", 3, false, 1, false},
        {"mode 1 without archive", 1, false, 1, true},
        {"mode 4 with archive", 4, true, 1, false},
        {"no outputs", 3, true, 0, true},
        {"second output missing", 4, true, 2, true},
    };
    for (const Case& each : cases) {
        GeneratedTexture* first = Output(1);
        std::vector<int32_t> ids;
        if (each.outputs >= 1)
            ids.push_back(first->GetInstanceId());
        // An id that none of the objects made here is expected to have, so the lookup of the
        // second output finds nothing.
        if (each.outputs == 2)
            ids.push_back(0x7ABCDEF);
        GeneratedMaterial* material = MaterialOf(each.mode, each.withArchive ? archive : nullptr, ids);
        material->Bind();
        EXPECT_EQ((material->State().flags & GeneratorStateFlags::Failed) != 0, each.failed) << each.name;
        // The second and fourth rows end here: they fail for want of an archive or of outputs, so
        // no filled record is expected of them.
        if (each.outputs == 0 || (!each.withArchive && each.mode != 3))
            continue;
        EXPECT_EQ(material->State().archiveContent, each.withArchive ? archive->Content() : nullptr) << each.name;
        // The last row expects two records although binding failed: the list has its full size
        // even when a later output is bad.
        ASSERT_EQ(material->State().outputs.size(), size_t(each.outputs)) << each.name;
        const OutputRecord& record = material->State().outputs[0];
        EXPECT_EQ(record.textureId, uint32_t(first->GetInstanceId())) << each.name << ": the first record is filled";
        EXPECT_EQ(record.ArchiveId(), 101u) << each.name;
        EXPECT_EQ(first->GetOwner(), material) << each.name;
        if (each.outputs == 2) {
            EXPECT_EQ(material->Outputs()[1].instanceId, 0) << "the bad reference is cleared";
            EXPECT_EQ(material->State().outputs[1].textureId, 0u);
        }
    }
}

TEST_F(GeneratedMaterialOperationsTest, AlphaSourcesTakeTheArchiveIdOfTheOutputWithTheirKey)
{
    GeneratedTexture* colour = Output(1);
    GeneratedTexture* mask = Output(2);
    // Set before Bind, because the later checks read the material's own output records, which Bind
    // fills from the textures. Source 2 is the key of the mask.
    colour->EditRecord().alphaSource = 2;
    GeneratedMaterial* material = MaterialOf(3, nullptr, {colour->GetInstanceId(), mask->GetInstanceId()});
    material->Bind();
    // A non-zero low word put in beforehand shows whether resolving writes the whole pair or only
    // its archive half.
    material->State().outputs[0].SetAlphaSourceRuntimeId(7);
    material->ResolveAlphaSources();
    EXPECT_EQ(material->State().outputs[0].AlphaSourceArchiveId(), 102u);
    EXPECT_EQ(material->State().outputs[0].AlphaSourceRuntimeId(), 7u) << "the low word stays";
    // The mask names no alpha source, so its archive half stays 0.
    EXPECT_EQ(material->State().outputs[1].AlphaSourceArchiveId(), 0u);
}

// Interval 0 never feeds the time input; a positive one waits for its interval to pass, and
// time going backwards updates at once.
TEST_F(GeneratedMaterialOperationsTest, TheTimeInputFollowsTheIntervalAndTimeGoingBackwards)
{
    GeneratedMaterial* material = MaterialOf(3, nullptr, {Output(1)->GetInstanceId()});
    GeneratorInput time;
    time.name = GeneratedMaterial::TimeInputName;
    time.valueType = InputValueType::Float1;
    // Limits far outside the times used below, so that no expected value depends on clamping.
    time.minimum = -1000.0f;
    time.maximum = 1000.0f;
    material->State().inputs = {time};
    material->Bind();

    material->SetUpdateInterval(0);
    material->UpdateTime(5.0f);
    // The refused 5.0 must not become the last update time either. If it did, the first step
    // below, 0.05, would count as time going backwards and update at once.
    EXPECT_EQ(material->GetFloat(GeneratedMaterial::TimeInputName), 0.0f);

    material->SetUpdateInterval(100);  // 0.1 s
    struct Step {
        float time;
        float expected;
    };
    // Traced from a last update at 0: 0.05 is too early, 0.5 passes, 0.55 is only 0.05 later and
    // is refused, 0.2 lies before 0.5 and passes at once, and 0.31 is 0.11 after 0.2 and passes.
    for (const Step& step : {Step{0.05f, 0.0f}, Step{0.5f, 0.5f}, Step{0.55f, 0.5f}, Step{0.2f, 0.2f}, Step{0.31f, 0.31f}}) {
        material->UpdateTime(step.time);
        EXPECT_EQ(material->GetFloat(GeneratedMaterial::TimeInputName), step.expected) << step.time;
        EXPECT_EQ(material->LastUpdateTime(), step.expected) << step.time;
    }
}

TEST_F(GeneratedMaterialOperationsTest, ARebuildOfAMaterialWithSharedOutputsReplacesThemFirst)
{
    StartManager();
    GeneratedTexture* shared = Output(1);
    shared->SetName("Albedo");
    GeneratedMaterial* material = MaterialOf(1, Archive(), {shared->GetInstanceId()});
    material->Bind();
    // Marks the outputs as shared with another material, the state a clone starts in. Rebuild acts
    // on this mark before it posts its request.
    material->State().flags |= GeneratorStateFlags::DuplicateOutputs;
    material->Rebuild();
    const int32_t replacedId = material->Outputs()[0].instanceId;
    ASSERT_NE(replacedId, shared->GetInstanceId());
    GeneratedTexture* replaced = GeneratedTexture::FromInstanceId(replacedId);
    ASSERT_NE(replaced, nullptr);
    // The material produced this texture itself, not Make, so it is handed to the list for
    // TearDown to destroy.
    made.push_back(replaced);
    EXPECT_STREQ(replaced->GetName(), (std::string("Albedo") + GeneratedMaterial::RecreatedSuffix).c_str());
    EXPECT_EQ(replaced->GetOwner(), material);
    EXPECT_EQ(material->State().outputs[0].textureId, uint32_t(replacedId));
    // The mark is used up by the replacement, so a later rebuild would keep the textures this
    // material now owns.
    EXPECT_EQ(material->State().flags & GeneratorStateFlags::DuplicateOutputs, 0u);
    EXPECT_EQ(material->PendingJobs().load(), 1) << "a request was posted";
}

// After a reload of every texture: the material one of whose outputs shows only its
// placeholder keeps its other outputs reset but is not regenerated.
TEST_F(GeneratedMaterialOperationsTest, RegeneratingAllSkipsAMaterialWithAnOutputThatShowsNoContent)
{
    StartManager();
    GeneratorArchive* archive = Archive();
    GeneratedTexture* generated = Output(1);
    generated->EditRecord().uploadState = OutputUploadState::GeneratorResult;
    generated->EditRecord().flags |= GeneratedTexture::DeviceTextureFlag;
    GeneratedTexture* placeholder = Output(2);
    placeholder->EditRecord().uploadState = OutputUploadState::Placeholder;
    GeneratedMaterial* mixed = MaterialOf(1, archive, {generated->GetInstanceId(), placeholder->GetInstanceId()});
    GeneratedTexture* stored = Output(3);
    stored->EditRecord().uploadState = OutputUploadState::StoredPixels;
    GeneratedMaterial* whole = MaterialOf(1, archive, {stored->GetInstanceId()});
    // Binding comes first, so that both materials hold filled output records when the regeneration
    // goes through them.
    for (GeneratedMaterial* material : {mixed, whole})
        material->Bind();

    GeneratedMaterial::RegenerateAll(true, true);
    // Reset although its material is skipped, because the placeholder next to it holds back the
    // queueing and not the reset.
    EXPECT_EQ(generated->Record().uploadState, OutputUploadState::None) << "reset";
    EXPECT_EQ(placeholder->Record().uploadState, OutputUploadState::Placeholder);
    for (GeneratedMaterial* material : {mixed, whole})
        EXPECT_NE(material->State().flags & GeneratorStateFlags::RegeneratedAll, 0u);
    // Only the whole material was queued; both counts are back to 0 once the manager is idle.
    EXPECT_EQ(mixed->State().flags & GeneratorStateFlags::RegenerateAll, 0u);
    // Two flags with similar names are checked: RegeneratedAll is on both materials, while
    // RegenerateAll is only on the one that was queued.
    EXPECT_NE(whole->State().flags & GeneratorStateFlags::RegenerateAll, 0u);
    EXPECT_EQ(mixed->PendingJobs().load(), 0);
    EXPECT_EQ(whole->PendingJobs().load(), 0);
}

// Uses no fixture, since the test runs a complete start-up and stop of its own and checks what the
// class registers and takes back.
TEST(GeneratedMaterialClass, ItsStartUpCreatesTheJobManagerAndFillsTheTextureReloadSlot)
{
    EngineTestStartupOptions options;
    EngineTestLibrary graphics;
    graphics.registerClasses = &RegisterGraphicsClasses;
    graphics.registerTransfers = &RegisterGraphicsClassTransfers;
    options.libraries.push_back(graphics);
    EngineTestStartup startup;
    startup.Start(EngineTestStage::MessageMatrix, std::move(options));
    EXPECT_NE(MaterialJobManager::Get(), nullptr);
    // The slot holds the function itself, so a texture reload reaches RegenerateAll without the
    // texture code naming the material class.
    EXPECT_EQ(GetTextureServiceSlots().ReloadGeneratedTextures, &GeneratedMaterial::RegenerateAll);
    startup.Stop();
    EXPECT_EQ(MaterialJobManager::Get(), nullptr);
    EXPECT_EQ(GetTextureServiceSlots().ReloadGeneratedTextures, nullptr);
}

}  // namespace
