// Reads by name of every older or renamed stored form the classes still accept: the entity's
// pair list (version 4 and below) and its persistent-active rule (version 3 and below), the
// former field names of the anchored transform, the polyline renderer and the project
// settings, the single widths and colours of line parameters at node version 1, the tag and
// layer manager's separate layer fields (version 1), the input axes added after version 1,
// the build configuration's first flag before version 2, and the quality settings' layouts
// of versions 4, 3 and 2 with quality levels of version 1, and the billboard asset's rotated
// images of version 1, and the trail renderer's two widths and five colours of version 1. Each is captured as the stream and
// the fields the object holds after the read.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "objects/build_configuration.h"
#include "objects/entity.h"
#include "objects/tag_layer_manager.h"
#include "objects/transform/anchored_transform.h"
#include "render/polyline_renderer.h"
#include "render/renderers/billboard_asset.h"
#include "render/renderers/trail_renderer.h"
#include "runtime/input_manager.h"
#include "runtime/project_settings.h"
#include "runtime/quality_settings.h"
#include "tests/serialize/transfers/stored_forms_fixture.h"

namespace {

// Feeds data in older layouts to the read by name and checks what the object holds afterwards.
// There are two routes. One writes a current object together with its tree, then changes names,
// the root's version or trailing fields before CaptureRead. The other lays the older fields out by
// hand with a StoredFormWriter, finishes it and passes it to CaptureByNameRead. An owner, defaults
// or a persistent state that a test gives the reading object is set before the read, and the
// expectations on single fields follow it.
class OlderStoredFormsTest : public StoredFormsTest {
protected:
    // The object's current stored form with some nodes renamed (path, older name).
    struct CurrentForm {
        // The tree says how the bytes are laid out, so the two belong together: a new field needs
        // both a node and its bytes, while a rename touches the tree alone.
        FieldTree tree{LabelTempThread};
        std::vector<uint8_t> bytes;
    };
    // Tree and bytes are both taken with flags 0, so that they describe the same layout. Renames
    // are applied in order to the same tree, so a path through an already renamed node has to use
    // its new name. A failed ASSERT leaves only this helper; the calling test runs on.
    static void TakeCurrentForm(NativeObject& object, CurrentForm& form,
                                const std::vector<std::pair<const char*, const char*>>& renames = {})
    {
        FieldTree::BuildForObject(object, form.tree, 0);
        form.bytes = Write(object, 0);
        for (const auto& [path, name] : renames) {
            const FieldTreeIterator node = FieldTree::FindByPath(form.tree.Root(), path);
            ASSERT_FALSE(node.IsEnd()) << path;
            form.tree.InternName(name, node.Node().fieldName);
        }
    }
    void CaptureRead(const std::string& unit, const std::string& form, NativeObject& read, CurrentForm& stored)
    {
        SCOPED_TRACE(unit + " by name from " + form);
        // The read may consume fewer bytes than are stored, but must not report more.
        EXPECT_LE(ReadByName(read, stored.tree, stored.bytes, uint32_t(stored.bytes.size()), 0),
                  uint32_t(stored.bytes.size()));
        CaptureWritten(unit, "byname_" + form, read);
    }
    // A 32-bit integer field appended to the root of a stored form, with its bytes.
    static void AppendRootInt(CurrentForm& form, const char* name, int32_t value)
    {
        FieldTreeNode node;
        // Depth 1 makes the node a direct child of the root, and being pushed at the end of the
        // node list makes it the last one.
        node.depth = 1;
        form.tree.InternName(CommonString::Int32, node.typeName);
        form.tree.InternName(name, node.fieldName);
        node.byteSize = 4;
        // Takes the index after that of the current last node, so it has to be computed before the
        // push.
        node.index = form.tree.nodes[form.tree.nodes.Size() - 1].index + 1;
        ASSERT_TRUE(form.tree.nodes.PushBack(node));
        const uint8_t* at = reinterpret_cast<const uint8_t*>(&value);
        // Appends the value's four bytes in the machine's own byte order, matching the byteSize of
        // 4 set on the node. Calling the helper repeatedly keeps nodes and bytes in the same
        // order.
        form.bytes.insert(form.bytes.end(), at, at + 4);
    }

    // Hands the ids back in the order of adding, so index 0 is the transform and index 1 the
    // enabled component. WritePairedEntity and the check on the component at index 1 depend on
    // that order.
    Entity* EntityWithTwoComponents(std::vector<int32_t>& componentIds)
    {
        Entity* owner = Make<Entity>();
        Transform* transform = Make<Transform>();
        StoredEnabledComponent* enabled = Make<StoredEnabledComponent>();
        owner->AddComponentInternal(transform);
        owner->AddComponentInternal(enabled);
        componentIds = {transform->GetInstanceId(), enabled->GetInstanceId()};
        return owner;
    }

    // An entity of version 4 or less: the components as {class id, reference} pairs.
    static void WritePairedEntity(StoredFormWriter& form, const std::vector<int32_t>& componentIds, uint8_t active)
    {
        form.Sequence(
            "components", CommonString::Vector, uint32_t(componentIds.size()),
            [&](StoredFormWriter& writer, uint32_t index) {
                writer.Begin(CommonString::Data, CommonString::Pair);
                // The class id follows the order of componentIds: 4 for the transform at index 0,
                // 8 for the component after it.
                writer.Int(CommonString::First, index == 0 ? 4 : 8);
                writer.Ref(CommonString::Second, "ObjectRef<Component>", componentIds[index]);
                writer.End();
            },
            65);
        form.Int("layer", 6);
        form.Text("name", "Paired entity");
        form.UInt16("tag", 12);
        form.Bool("isActiveSelf", active);
        form.Align();
        form.Finish();
    }

    // One quality level in the layout of version 2, or of version 1 (the older sync bool in
    // place of vSyncCount).
    static void WriteQualityLevel(StoredFormWriter& form, const char* field, const QualityLevel& level,
                                  int32_t version, uint8_t olderSync)
    {
        form.Begin(field, QualityLevel::TypeName, version);
        form.Text("name", std::string(level.name.c_str()));
        // The offsets here and below move values away from the level passed in, so a field that
        // the read skipped would keep its default and show up in the capture.
        form.Int("countOption", level.countOption + 1);
        form.Int("shadowMode", level.shadowMode + 2);
        form.Int("shadowResolution", level.shadowResolution + 1);
        // Written without an offset, because the test of versions 3 and 2 compares this field
        // after the read.
        form.Int("shadowProjection", level.shadowProjection);
        form.Int("shadowCascades", level.shadowCascades + 1);
        form.Float("shadowDistance", level.shadowDistance + 10.0f);
        form.Float("auxDistance", level.auxDistance + 0.5f);
        form.Float("shadowCascadeSplit2", 0.25f);
        form.Begin("shadowCascadeSplits4", "Vector3f");
        form.Float("x", 0.125f);
        form.Float("y", 0.25f);
        form.Float("z", 0.5f);
        form.End();
        form.Int("skinWeights", 2);
        form.Int("textureMipLimit", 0);
        form.Int("anisotropicMode", 2);
        form.Int("msaaSamples", 4);
        form.Bool("renderOptionA", 1);
        form.Bool("renderOptionB", 0, 1);
        form.Bool("renderOptionC", 1);
        form.Bool("renderOptionD", 0);
        form.Align();
        // The two sync fields exclude each other: version 2 stores the count here, while version 1
        // leaves it out and stores the older bool near the end of the level.
        if (version >= 2)
            form.Int("vSyncCount", 2);
        form.Float("lodBias", 1.5f);
        form.Int("maximumLodLevel", 1);
        form.Int("particleBudget", 64);
        form.Int("uploadSliceLimit", 3);
        form.Int("uploadBufferLimit", 6);
        if (version < 2)
            form.Bool(QualityLevel::SyncFieldName, olderSync);
        // In version 1 this pads after the single byte of the bool; in version 2 the field before
        // it is already four bytes wide.
        form.Align();
        form.End();
    }
    static void WriteFormerLevelFields(StoredFormWriter& form)
    {
        const int32_t former[4] = {2, 4, 1, 5};
        for (int32_t index = 0; index < 4; ++index)
            form.Int(QualitySettings::FormerLevelFields[index], former[index]);
    }
};

TEST_F(OlderStoredFormsTest, AnEntityOfVersion4ReadsItsPairListAndDropsTheClassIds)
{
    // Only the ids are needed, so the returned entity is ignored; its components are the ones that
    // the stored pairs refer to.
    std::vector<int32_t> componentIds;
    EntityWithTwoComponents(componentIds);
    StoredFormWriter form("Entity", 4, LabelTempThread);
    WritePairedEntity(form, componentIds, 0);
    Entity* read = Make<Entity>();
    CaptureByNameRead("Entity", "version4_pairs", *read, form);
    // An ASSERT, since the next line fetches the component at index 1.
    ASSERT_EQ(read->GetComponentCount(), 2u);
    EXPECT_EQ(read->GetComponentAtIndex(1)->GetInstanceId(), componentIds[1]);
    EXPECT_STREQ(read->GetName(), "Paired entity");
    EXPECT_FALSE(read->IsActiveSelf());
}

TEST_F(OlderStoredFormsTest, APersistentEntityOfVersion3ReadsAsActive)
{
    std::vector<int32_t> componentIds;
    EntityWithTwoComponents(componentIds);
    StoredFormWriter form("Entity", 3, LabelTempThread);
    // Writes the same fields as the version 4 test, again with the active flag at 0. Only the
    // version and the persistent state differ, so an active entity after the read comes from the
    // rule for version 3.
    WritePairedEntity(form, componentIds, 0);
    Entity* read = Make<Entity>();
    // Has to come before the read, which can only take the persistent state into account if it is
    // already set.
    read->SetPersistent(true);
    CaptureByNameRead("Entity", "version3_persistent", *read, form);
    EXPECT_TRUE(read->IsActiveSelf());
}

TEST_F(OlderStoredFormsTest, TheAnchoredTransformFindsItsOffsetUnderTheOlderName)
{
    AnchoredTransform* source = Make<AnchoredTransform>();
    source->SetAnchorOffsetRaw(Vector2f(12.5f, -3.0f));
    CurrentForm form;
    TakeCurrentForm(*source, form, {{"anchorOffset", AnchoredTransform::OlderAnchorOffsetField}});
    AnchoredTransform* read = Make<AnchoredTransform>();
    CaptureRead("AnchoredTransform", "anchoredPosition", *read, form);
    // Comparing whole written forms covers the renamed offset and also shows that the other fields
    // came through the read unchanged.
    EXPECT_EQ(Write(*read, 0), Write(*source, 0));
}

TEST_F(OlderStoredFormsTest, ThePolylineFindsTheWorldSpaceFlagUnderTheOlderName)
{
    PolylineRenderer* source = Make<PolylineRenderer>();
    source->Reset();
    source->SetUseWorldSpace(false);
    CurrentForm form;
    TakeCurrentForm(*source, form, {{"useWorldSpace", "worldSpace"}});
    PolylineRenderer* read = Make<PolylineRenderer>();
    // Both objects start from Reset, so the fields that this test does not touch begin with the
    // same defaults.
    read->Reset();
    CaptureRead("PolylineRenderer", "worldSpace", *read, form);
    EXPECT_FALSE(read->GetUseWorldSpace());
}

TEST_F(OlderStoredFormsTest, LineParametersOfVersion1TurnTheirWidthsAndColoursIntoTheCurveAndGradient)
{
    Entity* owner = Make<Entity>();
    StoredFormWriter form("PolylineRenderer", 0, LabelTempThread);
    form.Ref("entity", "ObjectRef<Entity>", owner->GetInstanceId(), 65);
    form.Bool("enabled", 1);
    form.Align();
    form.Begin("staticBatchInfo", "StaticBatchInfo");
    form.UInt16("firstSubMesh", 1);
    form.UInt16("subMeshCount", 2);
    form.End();
    // Gives two points that differ: (1, 2, -0) at index 0 and (2, 2, -3) at index 1.
    form.Sequence("positions", CommonString::Vector, 2, [](StoredFormWriter& writer, uint32_t index) {
        writer.Begin(CommonString::Data, "Vector3f");
        writer.Float("x", 1.0f + float(index));
        writer.Float("y", 2.0f);
        writer.Float("z", -3.0f * float(index));
        writer.End();
    });
    // The version that matters here sits on this nested node, not on the root, which is written
    // with version 0. The widths and colours below are the layout that goes with it.
    form.Begin("parameters", "LineParameters", 1);
    form.Float("startWidth", 0.5f);
    form.Float("endWidth", 2.0f);
    // All eight bytes of the two colours differ, so swapped channels or swapped ends would show in
    // the captured gradient.
    for (const auto& [name, rgba] : {std::pair{"startColor", 0x11223344u}, std::pair{"endColor", 0xA0B0C0D0u}}) {
        form.Begin(name, "ColorRGBA32", 2);
        form.UInt("rgba", rgba);
        form.End();
    }
    form.Int("numCornerVertices", 2);
    form.Int("numCapVertices", 3);
    form.Int("alignment", 1);
    form.Int("textureMode", 1);
    form.End();
    form.Bool("useWorldSpace", 0);
    form.Align();
    form.Finish();

    PolylineRenderer* read = Make<PolylineRenderer>();
    // The stored entity reference names this owner, so the renderer is attached to it before the
    // read.
    owner->AddComponentInternal(read);
    read->Reset();
    CaptureByNameRead("PolylineRenderer", "lineparameters_version1", *read, form);
    EXPECT_EQ(read->GetPositionCount(), 2);
    EXPECT_EQ(read->GetParameters().numCapVertices, 3);
}

TEST_F(OlderStoredFormsTest, ABillboardAssetOfVersion1NegatesTheRectanglesOfItsRotatedImages)
{
    StoredFormWriter form("BillboardAsset", 1, LabelTempThread);
    form.Text("name", "Old tree");
    form.Float("width", 2.0f);
    form.Float("bottom", 0.0f);
    form.Float("height", 3.0f);
    const float images[2][4] = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}};
    form.Sequence("imageTexCoords", CommonString::Vector, 2, [&](StoredFormWriter& writer, uint32_t index) {
        writer.Begin(CommonString::Data, "Vector4f");
        writer.Float("x", images[index][0]);
        writer.Float("y", images[index][1]);
        writer.Float("z", images[index][2]);
        writer.Float("w", images[index][3]);
        writer.End();
    });
    // One flag for each image: the first is rotated, the second is not, so a single read covers
    // both cases.
    const uint8_t rotated[2] = {1, 0};
    form.Sequence("rotated", CommonString::Vector, 2, [&](StoredFormWriter& writer, uint32_t index) {
        // Each flag is written as one raw byte, so the sequence ends two bytes past its start and
        // the Align after it pads the stream before the next field.
        writer.Scalar(CommonString::Data, CommonString::UInt8, &rotated[index], 1);
    });
    form.Align();
    form.Sequence("vertices", CommonString::Vector, 0, [](StoredFormWriter& writer, uint32_t) {
        writer.Begin(CommonString::Data, "Vector2f");
        writer.Float("x", 0.0f);
        writer.Float("y", 0.0f);
        writer.End();
    });
    form.Finish();

    BillboardAsset* read = Make<BillboardAsset>();
    CaptureByNameRead("BillboardAsset", "version1_rotated", *read, form);
    ASSERT_EQ(read->GetImageCount(), 2);
    const Vector4f& first = read->GetData()->imageTexCoords[0];
    const Vector4f& second = read->GetData()->imageTexCoords[1];
    // The rotated image keeps x and y, while z and w change sign: 0.3 becomes -0.3 and 0.4 becomes
    // -0.4. The second image stays as stored.
    EXPECT_EQ(first, Vector4f(0.1f, 0.2f, -0.3f, -0.4f));
    EXPECT_EQ(second, Vector4f(0.5f, 0.6f, 0.7f, 0.8f));
    EXPECT_EQ(read->GetHeight(), 3.0f);
}

TEST_F(OlderStoredFormsTest, ATrailOfVersion1TurnsItsWidthsAndColoursIntoTheCurveAndGradient)
{
    Entity* owner = Make<Entity>();
    StoredFormWriter form("TrailRenderer", 1, LabelTempThread);
    form.Ref("entity", "ObjectRef<Entity>", owner->GetInstanceId(), 65);
    form.Float("time", 2.0f);
    form.Float("startWidth", 4.0f);
    form.Float("endWidth", 1.0f);
    // The top byte falls from 0xFF through 0x80, 0x40 and 0x20 to 0x00 and the lower bytes vary
    // too, so the order of the five colours can be told from the result.
    const uint32_t colors[5] = {0xFF0000FFu, 0x8000FF00u, 0x40FF0000u, 0x20FFFFFFu, 0x00000000u};
    for (int32_t index = 0; index < 5; ++index) {
        form.Begin(TrailRenderer::OldColorFieldNames[index], "ColorRGBA32", 2);
        form.UInt("rgba", colors[index]);
        form.End();
    }
    form.Float("minVertexDistance", 0.5f);
    form.Bool("autodestruct", 0);
    form.Align();
    form.Finish();

    TrailRenderer* read = Make<TrailRenderer>();
    owner->AddComponentInternal(read);
    read->Reset();
    CaptureByNameRead("TrailRenderer", "version1_widths_colors", *read, form);
    const LineParameters& parameters = read->GetParameters();
    EXPECT_EQ(parameters.widthMultiplier, 4.0f);
    ASSERT_EQ(parameters.widthCurve.keys.Size(), 2u);
    // The keys hold each width divided by the multiplier: 4 / 4 gives 1 at the start and 1 / 4
    // gives 0.25 at the end.
    EXPECT_EQ(parameters.widthCurve.keys[0].value, 1.0f);
    EXPECT_EQ(parameters.widthCurve.keys[1].value, 0.25f);
    EXPECT_EQ(read->GetTime(), 2.0f);
    EXPECT_FALSE(read->HadTrail());
}

TEST_F(OlderStoredFormsTest, TheTagAndLayerManagerOfVersion1ReadsSeparateLayerFields)
{
    StoredFormWriter form("TagLayerManager", 1, LabelTempThread);
    const char* tags[] = {"Enemy", "Pickup"};
    form.Sequence("tags", CommonString::Vector, 2,
                  [&](StoredFormWriter& writer, uint32_t index) { writer.Text(CommonString::Data, tags[index]); });
    // Only three of the separate layer fields are present, so the read also has to cope with the
    // names it does not find.
    form.Text("projectLayer8", "Water");
    form.Text("projectLayer12", "Sky");
    form.Text("projectLayer31", "Last");
    const std::pair<const char*, uint32_t> sorting[] = {{"Base", 0}, {"Front", 77}};
    form.Sequence("sortingLayers", CommonString::Vector, 2, [&](StoredFormWriter& writer, uint32_t index) {
        writer.Begin(CommonString::Data, "SortingLayerRecord");
        writer.Text("name", sorting[index].first);
        writer.UInt("uniqueId", sorting[index].second);
        writer.Align();
        writer.End();
    });
    form.Finish();
    TagLayerManager* read = Make<TagLayerManager>();
    CaptureByNameRead("TagLayerManager", "version1_layer_fields", *read, form);
    EXPECT_EQ(read->LayerFromName("Sky"), 12);
    // Tags from the list are numbered from 20000 by position, so "Pickup" at index 1 becomes
    // 20001.
    EXPECT_EQ(read->TagFromName("Pickup"), 20001);
    EXPECT_EQ(read->SortingLayerCount(), 2u);
}

TEST_F(OlderStoredFormsTest, InputAxesOfVersion1GetTheAxesVersion2Added)
{
    InputManager* source = Make<InputManager>();
    source->Reset();
    MoveScalarsOffDefaults(*source, {});
    CurrentForm form;
    TakeCurrentForm(*source, form);
    // Only the root's version is lowered; the bytes are still those of the current write. The read
    // therefore takes the path for version 1 on data whose fields all match.
    form.tree.nodes[0].version = 1;
    InputManager* read = Make<InputManager>();
    CaptureRead("InputManager", "version1", *read, form);
    // The object read back holds the added axes as well, so writing it again takes more bytes than
    // it was read from.
    EXPECT_GT(Write(*read, 0).size(), form.bytes.size());
}

TEST_F(OlderStoredFormsTest, ABuildConfigurationOfVersion1HasItsFirstFlagOn)
{
    BuildConfiguration* source = Make<BuildConfiguration>();
    source->scenePaths = {"Assets/only.scene"};
    source->versionText = "5.6.2";
    // Both flags are stored as 0. After the read flag 1 is 1 and flag 2 is still 0, so the change
    // comes from the version and not from the data.
    source->Flag(1) = 0;
    source->Flag(2) = 0;
    CurrentForm form;
    TakeCurrentForm(*source, form);
    form.tree.nodes[0].version = 1;
    BuildConfiguration* read = Make<BuildConfiguration>();
    CaptureRead("BuildConfiguration", "version1", *read, form);
    EXPECT_EQ(read->Flag(1), 1);
    EXPECT_EQ(read->Flag(2), 0);
}

TEST_F(OlderStoredFormsTest, QualitySettingsOfVersion4TakeTheFormerLevelFields)
{
    QualitySettings* source = Make<QualitySettings>();
    source->Reset();
    // Differs on purpose from the first former value, 4: the result of 4 shows that the former
    // field wins over the stored currentLevel of 1.
    source->currentLevel = 1;
    source->lodLevelFloor = 2;
    CurrentForm form;
    TakeCurrentForm(*source, form);
    form.tree.nodes[0].version = 4;
    const int32_t former[4] = {4, 1, 0, 3};
    // Runs after TakeCurrentForm, because each call extends both the tree and the bytes which that
    // helper fills.
    for (int32_t index = 0; index < 4; ++index)
        AppendRootInt(form, QualitySettings::FormerLevelFields[index], former[index]);
    QualitySettings* read = Make<QualitySettings>();
    CaptureRead("QualitySettings", "version4", *read, form);
    EXPECT_EQ(read->currentLevel, 4);
}

TEST_F(OlderStoredFormsTest, QualitySettingsOfVersions3And2ReadSixNamedLevels)
{
    for (const int32_t version : {3, 2}) {
        SCOPED_TRACE(version);
        const auto defaults = QualityLevel::BuildDefaultLevels();
        StoredFormWriter form("QualitySettings", version, LabelTempThread);
        form.Int("currentLevel", 2);
        // Even levels use version 1 and odd ones version 2, so both layouts occur in one form. The
        // older bool is on where the index divides by 4, which turns it on for levels 0 and 4 and
        // off for level 2; for odd levels it is never written.
        for (int32_t index = 0; index < QualityLevel::DefaultLevelCount; ++index)
            WriteQualityLevel(form, QualityLevel::DefaultLevelNames[index], defaults[index], index % 2 == 0 ? 1 : 2,
                              index % 4 == 0 ? 1 : 0);
        WriteFormerLevelFields(form);
        form.Int("lodLevelFloor", 1);
        form.Finish();
        QualitySettings* read = Make<QualitySettings>();
        // The version is part of the capture's name, as in "version3_named_levels", so the two
        // passes of the loop do not share one.
        CaptureByNameRead("QualitySettings", "version" + std::to_string(version) + "_named_levels", *read, form);
        ASSERT_EQ(read->levels.size(), size_t(QualityLevel::DefaultLevelCount));
        EXPECT_EQ(read->levels[0].vSyncCount, 1);  // version 1 level, older sync bool on
        EXPECT_EQ(read->levels[2].vSyncCount, 0);  // version 1 level, older sync bool off
        // Level 1 is of version 2, so its count is the 2 that WriteQualityLevel stored directly.
        EXPECT_EQ(read->levels[1].vSyncCount, 2);
        // Both passes store the same projection for this level, so the 0 expected for version 2
        // comes from reading that version, not from the data.
        EXPECT_EQ(read->levels[1].shadowProjection, version == 2 ? 0 : 1);
    }
}

TEST_F(OlderStoredFormsTest, ProjectSettingsFindTheirSevenFormerNames)
{
    ProjectSettings* source = Make<ProjectSettings>();
    source->Reset();
    MoveScalarsOffDefaults(*source, {});
    source->settingsText1 = "renamed text one";
    source->settingsText2 = "renamed text two";
    std::vector<std::pair<const char*, const char*>> renames;
    // Each entry of FormerNames has the older name first and the current one second. The pair is
    // turned round because TakeCurrentForm looks a node up by its current path and then gives it
    // the older name.
    for (const auto& names : ProjectSettings::FormerNames)
        renames.push_back({names[1], names[0]});
    CurrentForm form;
    TakeCurrentForm(*source, form, renames);
    ProjectSettings* read = Make<ProjectSettings>();
    read->Reset();
    CaptureRead("ProjectSettings", "former_names", *read, form);
    // With scalars moved off their defaults, a former name that was not recognised would leave a
    // default behind and make the two forms differ.
    EXPECT_EQ(Write(*read, 0), Write(*source, 0));
}

}  // namespace
