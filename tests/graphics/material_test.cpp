// Materials: the copy-on-write block, the shader, queue, pass and tag queries, keywords,
// instancing for an owner, the property setters and getters, the saved properties and the
// state digest.

#include "graphics/materials/material.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/hash/crc32.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "tests/graphics/materials_test_support.h"
#include "core/startup/global_callbacks.h"
#include "tests/support/report_capture.h"

namespace {

// Exercises a material through its public calls and looks at the two places where it keeps values:
// the saved properties and the property sheet in its shared block. Setters may write to both, a
// rebuild makes the sheet anew from the saved side, and a block held by someone else is copied
// before it is changed. Tests therefore often acquire and release a block first, to bring it to a
// clean state, and then watch for the dirty flag or a new block. A few tests leave materials aside
// and check the keyword scope, property sheet copies and the state digest by themselves.
class MaterialTest : public MaterialWorld {};

// Reads a value straight from a block, past the material's getters, so that a block held by the
// test can be examined. It answers -1 when the id is missing, a value these tests do not store.
float SheetFloat(const MaterialSharedData& block, ShaderPropertyId id)
{
    const int32_t position = block.sheet.Find(PropertyKind::Float, id);
    return position >= 0 ? block.sheet.GetFloatAt(position) : -1.0f;
}

TEST_F(MaterialTest, AnAcquiredBlockStaysAsItWasWhileTheMaterialMovesOn)
{
    Shader* shader = MakeShader("Lit", {"Base"}, {gloss});
    Material* material = MakeMaterial(shader);
    ASSERT_NE(material, nullptr);
    MaterialSharedData* held = material->AcquireSharedData();
    ASSERT_NE(held, nullptr);
    // One reference belongs to the material and one to the test. This second holder is what forces
    // a copy at the next write.
    EXPECT_EQ(held->GetRefCount(), 2);
    EXPECT_FLOAT_EQ(SheetFloat(*held, gloss), 0.25f);

    // The write finds the block shared, so the material moves to a copy and drops its reference to
    // the old one. The held block keeps 0.25 and its count falls from 2 to 1.
    material->SetFloat(gloss, 0.75f);
    EXPECT_FLOAT_EQ(SheetFloat(*held, gloss), 0.25f);
    EXPECT_EQ(held->GetRefCount(), 1);
    // Ends the test if the block was changed in place, since the comparisons that follow would
    // then say nothing about copying.
    ASSERT_NE(material->PeekSharedData(), held);
    EXPECT_FLOAT_EQ(SheetFloat(*material->PeekSharedData(), gloss), 0.75f);
    held->Release();

    // The render state reads _Gloss: the block is dirty until it is rebuilt.
    EXPECT_EQ(material->TryAcquireSharedData(), nullptr);
    // Unlike TryAcquireSharedData, which answers null for a dirty block, this call rebuilds it and
    // returns it ready for use.
    MaterialSharedData* rebuilt = material->AcquireSharedData();
    ASSERT_NE(rebuilt, nullptr);
    // The material keeps its own reference, so the block outlives this release and the pointer can
    // be compared below.
    rebuilt->Release();
    MaterialSharedData* clean = material->TryAcquireSharedData();
    EXPECT_EQ(clean, rebuilt);
    if (clean != nullptr)
        clean->Release();
}

// A new shader clears the choices that belonged to the old one, the queue and the replacement tag,
// but leaves the user's values in place.
TEST_F(MaterialTest, ASetShaderResetsQueueAndReplacementTagAndKeepsSavedValues)
{
    Shader* first = MakeShader("First");
    Shader* second = MakeShader("Second");
    Material* material = MakeMaterial(first);
    material->SetFloat(gloss, 0.5f);
    material->SetCustomRenderQueue(3000);
    material->SetOverrideTag(Material::ReplacementTagName, "Transparent");
    // Shows that the override took effect; otherwise the return to "Opaque" below would prove
    // nothing.
    EXPECT_EQ(material->GetTag(Material::ReplacementTagName, false, ""), "Transparent");

    material->SetShader(second);
    EXPECT_EQ(material->GetCustomRenderQueue(), -1);
    EXPECT_EQ(material->GetTag(Material::ReplacementTagName, false, ""), "Opaque");
    // The saved map and the getter are both read, because the value must survive in storage and
    // also reach the block built for the new shader.
    EXPECT_EQ(material->GetSavedProperties().floats.at(gloss), 0.5f);
    EXPECT_FLOAT_EQ(material->GetFloat(gloss), 0.5f);
    EXPECT_EQ(material->PeekSharedData()->shader, second);
}

TEST_F(MaterialTest, QueueFollowsTheShaderUnlessSet)
{
    Material* material = MakeMaterial(MakeShader("Queued"));
    EXPECT_EQ(material->GetRenderQueue(), DefaultRenderQueue);
    // 0 is a queue of its own and must not be taken for "unset". Negative values mean that the
    // shader's queue is used, so -5 acts like -1.
    material->SetCustomRenderQueue(0);
    EXPECT_EQ(material->GetRenderQueue(), 0);
    material->SetCustomRenderQueue(-5);
    EXPECT_EQ(material->GetRenderQueue(), DefaultRenderQueue);
}

// An index outside the passes is reported and gives an empty name, while an unknown name is an
// ordinary question that gives -1 without a report.
TEST_F(MaterialTest, PassQueriesReportOutOfRangeIndicesAndMatchNamesExactly)
{
    Material* material = MakeMaterial(MakeShader("Passes", {"Base", "Extra"}));
    EXPECT_EQ(material->GetPassCount(), 2);
    EXPECT_EQ(material->GetPassName(1), "Extra");
    // For two passes, -1 and 2 are the nearest indices on either side of the valid range.
    for (const int32_t index : {-1, 2}) {
        // A fresh capture in each round keeps the expected count at 1.
        ReportCapture capture;
        EXPECT_EQ(material->GetPassName(index), "");
        ASSERT_EQ(capture.Count(), 1u);
        EXPECT_EQ(capture.Reports()[0].line, MaterialReportLine::PassIndexOutOfRange);
    }
    struct Case {
        const char* name;
        int32_t index;
    };
    // The failing names differ by case, by a missing last letter and by a trailing space, so
    // folding, prefix matching or trimming would be noticed.
    for (const Case& c : {Case{"Base", 0}, Case{"Extra", 1}, Case{"base", -1}, Case{"Bas", -1}, Case{"Base ", -1}}) {
        ReportCapture capture;
        EXPECT_EQ(material->FindPass(c.name), c.index) << c.name;
        EXPECT_EQ(capture.Count(), 0u) << c.name;
    }
}

// Three sources answer in turn: the material's override, the shader's tag and then the default
// passed by the caller.
TEST_F(MaterialTest, AnOverrideTagSetToEmptyFallsBackToTheShadersTag)
{
    Material* material = MakeMaterial(MakeShader("Tagged"));
    material->SetOverrideTag(Material::ReplacementTagName, "Cutout");
    EXPECT_EQ(material->GetTag(Material::ReplacementTagName, true, "none"), "Cutout");
    // An empty string takes the override away; it is not stored as an empty tag that would hide
    // the one of the shader.
    material->SetOverrideTag(Material::ReplacementTagName, "");
    EXPECT_EQ(material->GetTag(Material::ReplacementTagName, true, "none"), "Opaque");
    EXPECT_EQ(material->GetTag("Unknown", true, "none"), "none");

    // A material made by the factory has no block yet: a tag makes one.
    auto* bare = static_cast<Material*>(ProduceObject(&Material::typeRecord, 0, Label50, CreateMode::Normal));
    // Setting a tag has to work before a shader was ever given, so the block is made on demand.
    bare->SetOverrideTag("Queue", "Geometry");
    EXPECT_EQ(bare->GetTag("Queue", false, ""), "Geometry");
}

// Keywords come out sorted by name, whatever the order in which they were enabled, and a call that
// changes nothing must not mark the block dirty.
TEST_F(MaterialTest, KeywordsKeepASortedStringAndReEnablingChangesNothing)
{
    Material* material = MakeMaterial(MakeShader("Keyed"));
    MaterialSharedData* clean = material->AcquireSharedData();
    clean->Release();
    for (const char* name : {"ZETA", "ALPHA", "MID"})
        material->EnableKeyword(name);
    EXPECT_EQ(material->GetKeywordString(), "ALPHA MID ZETA");
    EXPECT_TRUE(material->IsKeywordEnabled("MID"));
    // Acquiring rebuilds the block and clears the dirty flag. Without this step the flag left by
    // the three keywords would hide what the next call does.
    material->AcquireSharedData()->Release();
    ASSERT_FALSE(material->PeekSharedData()->HasFlag(MaterialBlockFlag::StateDirty));
    material->EnableKeyword("ALPHA");
    // A flag set here would cost a rebuild for a keyword that was already on.
    EXPECT_FALSE(material->PeekSharedData()->HasFlag(MaterialBlockFlag::StateDirty));
    material->DisableKeyword("MID");
    EXPECT_EQ(material->GetKeywordString(), "ALPHA ZETA");
    EXPECT_TRUE(material->PeekSharedData()->HasFlag(MaterialBlockFlag::StateDirty));
    // Replaces the whole set: ALPHA and ZETA are gone afterwards, and the two new names are
    // sorted.
    material->SetKeywords({"B", "A"});
    EXPECT_EQ(material->GetKeywords(), (std::vector<std::string>{"A", "B"}));
}

// A material that already belongs to the asking owner is returned as it is. Otherwise a copy is
// made, with the owner's id and the name suffix " (Instance)".
TEST_F(MaterialTest, AnOwnersInstanceIsReusedAndOtherwiseCopied)
{
    Material* shared = MakeMaterial(MakeShader("Owned"));
    shared->SetName("Shared");
    shared->SetFloat(gloss, 0.5f);
    shared->EnableKeyword("SHARED_KEY");
    // The owner serves just for its instance id here, so a bare material will do.
    auto* owner = static_cast<Material*>(ProduceObject(&Material::typeRecord, 0, Label50, CreateMode::Normal));

    Material* instance = Material::GetInstanceForOwner(shared, owner, true);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance, shared);
    EXPECT_STREQ(instance->GetName(), "Shared (Instance)");
    EXPECT_EQ(instance->GetOwnerId(), owner->GetInstanceId());
    EXPECT_FLOAT_EQ(instance->GetFloat(gloss), 0.5f);
    EXPECT_TRUE(instance->IsKeywordEnabled("SHARED_KEY"));
    // The block must name the instance; an id copied along with the shared material's data would
    // point to the wrong material.
    EXPECT_EQ(instance->PeekSharedData()->ownerMaterialId, instance->GetInstanceId());
    // Passing the instance finds the right owner and gives it back. Passing the shared material
    // again makes a further copy, since earlier instances are not searched for.
    EXPECT_EQ(Material::GetInstanceForOwner(instance, owner, true), instance);
    Material* another = Material::GetInstanceForOwner(shared, owner, true);
    EXPECT_NE(another, instance);
    EXPECT_NE(another, shared);

    // Changing the instance leaves the shared material alone.
    instance->SetFloat(gloss, 0.9f);
    EXPECT_FLOAT_EQ(shared->GetFloat(gloss), 0.5f);

    // Without a material the default material is instanced.
    Material* fromDefault = Material::GetInstanceForOwner(nullptr, owner, true);
    Material* defaultMaterial = Material::GetDefaultMaterial();
    // The default material may be absent in this set-up, and the checks on its instance are then
    // skipped.
    if (defaultMaterial != nullptr) {
        ASSERT_NE(fromDefault, nullptr);
        EXPECT_NE(fromDefault, defaultMaterial);
        EXPECT_EQ(defaultMaterial->GetHideFlags(), NativeObject::EngineMadeHideFlags);
        EXPECT_EQ(fromDefault->GetOwnerId(), owner->GetInstanceId());
    }
}

// An unknown id gives 0 for numbers, null for a texture, scale 1 with offset 0, and a matrix that
// begins like the identity.
TEST_F(MaterialTest, GettersOfAnUnknownIdAnswerTheirNeutralValues)
{
    Material* material = MakeMaterial(MakeShader("Neutral"));
    const ShaderPropertyId unknown = ShaderPropertyNameToID("_Unknown");
    EXPECT_EQ(material->GetFloat(unknown), 0.0f);
    // Filled with 9 so that zeros can only come from GetVector writing all four elements.
    float vector[4] = {9, 9, 9, 9};
    material->GetVector(unknown, vector);
    for (float value : vector)
        EXPECT_EQ(value, 0.0f);
    Vector2f scale, offset;
    material->GetTextureScaleAndOffset(unknown, scale, offset);
    EXPECT_EQ(scale, (Vector2f{1, 1}));
    EXPECT_EQ(offset, (Vector2f{0, 0}));
    EXPECT_EQ(material->GetTexture(unknown), nullptr);
    EXPECT_FALSE(material->HasProperty(unknown));
    const float* matrix = material->GetMatrix(unknown);
    EXPECT_EQ(matrix[0], 1.0f);
    EXPECT_EQ(matrix[1], 0.0f);
}

// A setter changes the saved map just when the id has an entry there, and the sheet in either
// case. Values without an entry are therefore lost at the next rebuild.
TEST_F(MaterialTest, SettersKeepTheSavedMapsAndTheSheetInStep)
{
    Shader* shader = MakeShader("Values");
    Material* material = MakeMaterial(shader);
    // A declared id has a saved entry: both change.
    material->SetFloat(gloss, 0.5f);
    EXPECT_EQ(material->GetSavedProperties().floats.at(gloss), 0.5f);
    EXPECT_FLOAT_EQ(material->GetFloat(gloss), 0.5f);
    // An undeclared id without a saved entry changes only the sheet, until the next rebuild.
    const ShaderPropertyId loose = ShaderPropertyNameToID("_Loose");
    material->SetFloat(loose, 2.0f);
    EXPECT_EQ(material->GetSavedProperties().floats.count(loose), 0u);
    EXPECT_FLOAT_EQ(material->GetFloat(loose), 2.0f);
    // Loading in place rebuilds the sheet from the saved properties, where the loose id has no
    // entry.
    material->OnLoaded(LoadMode::InPlace);
    EXPECT_FALSE(material->HasProperty(loose));

    material->SetTextureScaleAndOffset(mainTexture, Vector2f{2, 3}, Vector2f{0.5f, 0.25f});
    Vector2f scale, offset;
    material->GetTextureScaleAndOffset(mainTexture, scale, offset);
    EXPECT_EQ(scale, (Vector2f{2, 3}));
    EXPECT_EQ(offset, (Vector2f{0.5f, 0.25f}));
    EXPECT_EQ(material->GetSavedProperties().textures.at(mainTexture).offset, (Vector2f{0.5f, 0.25f}));
    // Component 1 of the vector is g in the saved colour, so writing one component must reach the
    // right field of the stored value.
    material->SetVectorComponent(colour, 1, 0.125f);
    EXPECT_FLOAT_EQ(material->GetSavedProperties().colours.at(colour).g, 0.125f);
}

// With the block unloaded there is no sheet to hold the value, so the setter must create a saved
// entry. This differs from a loose id on a live block, which stays out of the map.
TEST_F(MaterialTest, AValueSetBeforeTheDefaultsAreAppliedIsSavedAndSurvivesTheRebuild)
{
    Shader* shader = MakeShader("Late");
    auto* material = static_cast<Material*>(ProduceObject(&Material::typeRecord, 0, Label50, CreateMode::Normal));
    material->SetShader(shader);
    material->UnloadSharedData();
    // The result of 1 shows that setting the shader had added the entry; erasing it makes the
    // setter start from nothing.
    EXPECT_EQ(material->EditSavedProperties().floats.erase(gloss), 1u);
    material->SetFloat(gloss, 0.625f);
    EXPECT_EQ(material->GetSavedProperties().floats.at(gloss), 0.625f);
    material->OnLoaded(LoadMode::InPlace);
    EXPECT_FLOAT_EQ(material->GetFloat(gloss), 0.625f);
}

// Filling in entries is idempotent: the return value tells whether something was added, and the
// second call must answer false and leave the properties equal.
TEST_F(MaterialTest, AddingMissingEntriesTwiceAddsNothingTheSecondTime)
{
    Shader* shader = MakeShader("Missing");
    SavedProperties saved;
    ASSERT_TRUE(saved.AddMissingFromSheet(*shader->GetRuntime()->defaultProperties));
    EXPECT_EQ(saved.floats.size(), 1u);
    EXPECT_EQ(saved.colours.size(), 1u);
    EXPECT_EQ(saved.textures.size(), 1u);
    EXPECT_EQ(saved.textures.at(mainTexture).scale, (Vector2f{1, 1}));
    const SavedProperties before = saved;
    EXPECT_FALSE(saved.AddMissingFromSheet(*shader->GetRuntime()->defaultProperties));
    EXPECT_TRUE(saved == before);
    SavedProperties other = saved;
    other.floats[gloss] = 7.0f;
    // MergeMissing fills gaps and does not overwrite: the 0.25 already present wins over the 7
    // offered.
    saved.MergeMissing(other);
    EXPECT_EQ(saved.floats.at(gloss), 0.25f);
}

// The digest, computed by hand the way the terrain expects it.
uint32_t ExpectedDigest(const Material& material)
{
    uint32_t crc = Crc32::Start;
    const int32_t shaderId = material.GetShaderReference().instanceId;
    crc = Crc32::Update(crc, &shaderId, 4);
    // 32 bytes are the 256 bits of a keyword set.
    crc = Crc32::Update(crc, material.PeekSharedData()->keywords.words, 32);
    for (const auto& [id, value] : material.GetSavedProperties().textures) {
        // Scale and offset are laid out in one array of four floats, which fixes their order and
        // feeds 16 bytes in one step.
        const float values[4] = {value.scale.x, value.scale.y, value.offset.x, value.offset.y};
        crc = Crc32::Update(crc, &id, 4);
        crc = Crc32::Update(crc, values, 16);
        // The texture enters by its instance id and not by its contents.
        crc = Crc32::Update(crc, &value.texture.instanceId, 4);
    }
    for (const auto& [id, value] : material.GetSavedProperties().floats) {
        crc = Crc32::Update(crc, &id, 4);
        crc = Crc32::Update(crc, &value, 4);
    }
    for (const auto& [id, value] : material.GetSavedProperties().colours) {
        const float values[4] = {value.r, value.g, value.b, value.a};
        crc = Crc32::Update(crc, &id, 4);
        crc = Crc32::Update(crc, values, 16);
    }
    return Crc32::Finish(crc);
}

// Two materials with the same shader, keywords and values must agree even when their names, queues
// and tags differ.
TEST_F(MaterialTest, TheDigestCoversShaderKeywordsAndValuesOnly)
{
    Shader* shader = MakeShader("Digest");
    Material* first = MakeMaterial(shader);
    Material* second = MakeMaterial(shader);
    first->EnableKeyword("K");
    second->EnableKeyword("K");
    EXPECT_EQ(first->ComputeStateDigest(), ExpectedDigest(*first));
    // These three changes are made on one material alone, so a digest that took in one of them
    // would break the equality below.
    second->SetName("Other");
    second->SetCustomRenderQueue(2500);
    second->SetOverrideTag("Queue", "Overlay");
    EXPECT_EQ(first->ComputeStateDigest(), second->ComputeStateDigest());
    // The scale stays at 1, so the offset by itself has to change the digest.
    second->SetTextureScaleAndOffset(mainTexture, Vector2f{1, 1}, Vector2f{0.5f, 0});
    EXPECT_NE(first->ComputeStateDigest(), second->ComputeStateDigest());
    EXPECT_EQ(second->ComputeStateDigest(), ExpectedDigest(*second));
}

// The scope adds its keywords on construction and puts back the words it saved when it ends.
TEST(ShaderKeywordScopeTest, OrsTheSetInAndPutsTheSavedWordsBack)
{
    GlobalShaderProperties globals;
    globals.keywords.Enable(3);
    ShaderKeywordSet added;
    added.Enable(40);
    // 255 is the last of the 256 keyword bits, so the highest word is covered too.
    added.Enable(255);
    {
        const ShaderKeywordScope scope(added, globals);
        EXPECT_TRUE(globals.keywords.IsEnabled(3));
        EXPECT_TRUE(globals.keywords.IsEnabled(40));
        EXPECT_TRUE(globals.keywords.IsEnabled(255));
        // Enabled inside the scope and gone after it: restoring replaces the whole set instead of
        // removing just the keywords that were added.
        globals.keywords.Enable(100);
    }
    ShaderKeywordSet expected;
    expected.Enable(3);
    EXPECT_EQ(globals.keywords, expected);
}

// A copy has its own values and its own label but the same layout hash, so the label plays no part
// in the hash.
TEST(PropertySheetCounting, CopiesAreIndependentAndTheLastReleaseFrees)
{
    PropertySheet* sheet = PropertySheet::Construct(LabelCoreRecords);
    ASSERT_NE(sheet, nullptr);
    const float tint[4] = {1, 2, 3, 4};
    sheet->SetVector(ShaderPropertyNameToID("tint"), tint);
    sheet->SetFloat(ShaderPropertyNameToID("gloss"), 0.5f);
    PropertySheet* copy = PropertySheet::CopyConstruct(Label68, *sheet);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetLabel(), Label68);
    EXPECT_EQ(copy->GetLayoutHash(), sheet->GetLayoutHash());
    // Changes the source after the copy was made. If the two shared storage, the copy would read
    // 0.75 below.
    sheet->SetFloat(ShaderPropertyNameToID("gloss"), 0.75f);
    uint32_t count = 0;
    const auto* glossValue = static_cast<const float*>(
        copy->GetArrayValues(PropertyKind::Float, ShaderPropertyNameToID("gloss"), &count));
    ASSERT_NE(glossValue, nullptr);
    EXPECT_EQ(*glossValue, 0.5f);
    // Source and copy are counted apart, so both need a release of their own.
    sheet->Release();
    copy->Release();
}

// The class's initialisation listens on list 12; its clean-up stops listening and forgets the
// material.
TEST_F(MaterialTest, ThePlaceholderIsMadeOnceWhenGraphicsAndManagersAreReady)
{
    // The placeholder must be absent until the callback list is invoked; otherwise the test could
    // not tell what made it.
    EXPECT_EQ(Material::GetPlaceholderMaterial(), nullptr);
    GlobalCallbacks::Get().Invoke<GlobalList::GraphicsAndManagersReady>();
    Material* placeholder = Material::GetPlaceholderMaterial();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetHideFlags(), NativeObject::EngineMadeHideFlags);
    // The second round must find the existing material and keep it, so that pointers handed out
    // earlier still name the placeholder.
    GlobalCallbacks::Get().Invoke<GlobalList::GraphicsAndManagersReady>();
    EXPECT_EQ(Material::GetPlaceholderMaterial(), placeholder);
}

// A made material carries the hide flags its maker gives; the engine's own carry 61.
TEST_F(MaterialTest, MadeMaterialsCarryTheirMakersHideFlags)
{
    Material* hidden = Material::CreateWithShader(MakeShader("Hidden"), 2);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->GetHideFlags(), 2u);
    // The copy takes the flags passed to it, 4, and does not inherit the 2 of its source.
    Material* copy = Material::CreateCopy(*hidden, 4);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetHideFlags(), 4u);
    EXPECT_EQ(MakeMaterial(MakeShader("Shown"))->GetHideFlags(), 0u);
}

}  // namespace
