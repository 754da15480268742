/*
 * Checks the rules RigBuilder applies to a rig set-up: the bone mapping by itself, then the
 * mapping and the parent names against records collected from a small transform hierarchy. The
 * tests change a set-up step by step and look for part of the error text. In the table tests each
 * row gets its own set-up, and its own records where they are used, so that one row's change can't
 * reach the next. The fixture starts the engine libraries before it makes an entity and stops them
 * after the test.
 */
#include "modules/animation/rig/rig_setup_validation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "modules/animation/rig/human_index.h"
#include "modules/animation/runtime/human_tables.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "tests/support/engine_test_libraries.h"

namespace {

// A six-node hierarchy: root / body / hips / {legs, spine / head}, plus one bone name for
// every required body bone mapped to hips, spine or head where the hierarchy lacks its own.
class RigSetupValidationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary()};
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        root = Make("root", nullptr);
        body = Make("body", root);
        hips = Make("hips", body);
        legs = Make("legs", hips);
        spine = Make("spine", hips);
        head = Make("head", spine);
    }
    void TearDown() override { startup.Stop(); }

    static Transform* Make(const char* name, Transform* parent)
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform"});
        if (parent != nullptr)
            Transform::SetParent(entity->GetTransform(), parent, 0);
        return entity->GetTransform();
    }
    // Every required body bone named; only hips, spine and head name a transform.
    static RigSetup Mapping()
    {
        RigSetup setup;
        for (int32_t bone = 0; bone < HumanIndex::BodyBoneCount; ++bone) {
            // Optional bones get no entry, and the entries stand in bone order. Hips is bone 0 and
            // so comes first, which the case that erases bones.begin() relies on.
            if (!HumanIndex::IsRequired(bone))
                continue;
            RigSetupBone entry;
            entry.humanName = HumanIndex::BoneName(bone);
            // An empty transform name still counts as mapped in ValidateMapping, so the set-up is
            // complete with just three names.
            entry.boneName = bone == HumanTables::Hips ? "hips" : bone == HumanTables::Spine ? "spine"
                             : bone == HumanTables::Head ? "head" : "";
            setup.bones.push_back(entry);
        }
        return setup;
    }
    // Every required body bone on a transform of the hierarchy: the legs' chain on the legs,
    // the arms' on the head.
    static RigSetup HierarchyMapping()
    {
        // Many bones share "head" or "legs" here. ValidateMapping refuses a transform that plays
        // two bones, so this set-up suits the collection and hierarchy checks alone.
        RigSetup setup = Mapping();
        for (RigSetupBone& entry : setup.bones) {
            // The three names from Mapping stay; a blank is filled by the words in the humanoid
            // name, so one with "Arm" or "Hand" goes to the head and the rest to the legs.
            if (entry.boneName.empty())
                entry.boneName = Entry(setup, HumanTables::LeftUpperArm) == &entry ||
                                         entry.humanName.find("Arm") != CoreString::npos ||
                                         entry.humanName.find("Hand") != CoreString::npos
                                     ? "head"
                                     : "legs";
        }
        return setup;
    }
    // Gives a pointer into setup.bones, or null for a bone without an entry. Adding or erasing
    // entries can invalidate it, so the callers use it at once.
    static RigSetupBone* Entry(RigSetup& setup, int32_t bone)
    {
        for (RigSetupBone& entry : setup.bones) {
            if (entry.humanName == HumanIndex::BoneName(bone))
                return &entry;
        }
        return nullptr;
    }

    EngineTestStartup startup;
    Transform* root = nullptr;
    Transform* body = nullptr;
    Transform* hips = nullptr;
    Transform* legs = nullptr;
    Transform* spine = nullptr;
    Transform* head = nullptr;
};

RigSetupBone Bone(const char* boneName, int32_t humanBone)
{
    RigSetupBone bone;
    bone.boneName = boneName;
    bone.humanName = HumanIndex::BoneName(humanBone);
    return bone;
}

TEST_F(RigSetupValidationTest, MappingRulesReportTheFirstBrokenOne)
{
    struct Case {
        const char* name;
        std::function<void(RigSetup&)> change;
        const char* reported;  // null: valid
    };
    // Added entries come last, and the messages name the later entry first: pushing "other" for
    // bone 0 reports 'other' before 'hips', and pushing "hips" for bone 9 reports 'Neck' before
    // 'Hips'. With the earlier name empty, "neck" for bone 1 breaks no rule.
    const Case cases[] = {
        {"complete", [](RigSetup&) {}, nullptr},
        {"required bone missing", [](RigSetup& s) { s.bones.erase(s.bones.begin()); }, "'Hips' is not mapped"},
        // Rule 2 only from an earlier entry with a transform name.
        {"bone twice, earlier empty", [](RigSetup& s) { s.bones.push_back(Bone("neck", 1)); }, nullptr},
        {"bone twice", [](RigSetup& s) { s.bones.push_back(Bone("other", 0)); }, "'Hips' is mapped twice: to 'other' and to 'hips'"},
        {"transform twice", [](RigSetup& s) { s.bones.push_back(Bone("hips", 9)); }, "'hips' plays two humanoid bones: 'Neck' and 'Hips'"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RigSetup setup = Mapping();
        test.change(setup);
        CoreString error;
        EXPECT_EQ(RigBuilder::ValidateMapping(setup, error), test.reported == nullptr);
        if (test.reported != nullptr) {
            EXPECT_NE(std::string(error.c_str()).find(test.reported), std::string::npos) << error.c_str();
        }
    }
}

TEST_F(RigSetupValidationTest, CollectionFiltersPrunesAndChecksTheHierarchy)
{
    RigSetup setup = HierarchyMapping();
    RigTransformRecords all, pruned;
    CoreString error;
    ASSERT_TRUE(RigBuilder::CollectTransforms(*root, all, pruned, setup, RigKind::Humanoid, false, error)) << error.c_str();
    // Records come parent first and depth first: root, body, hips, legs, spine, head. Paths leave
    // out the root's own name, so the root's is empty and the head's starts at body.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].path, "");
    EXPECT_EQ(all[5].path, "body/hips/spine/head");
    ASSERT_EQ(pruned.size(), 6u) << "every transform mapped or above a mapped one";
    // Without the legs' mapping they are neither: pruned (the hierarchy check then fails on
    // the legs' bones).
    RigSetup armsOnly = HierarchyMapping();
    for (RigSetupBone& entry : armsOnly.bones) {
        if (entry.boneName == "legs")
            entry.boneName = "";
    }
    // A copy, since PruneUnused removes records in place. Of six, the legs alone go: root and body
    // are unmapped too, but they stand above the mapped hips.
    RigTransformRecords kept = all;
    RigBuilder::PruneUnused(kept, armsOnly);
    EXPECT_EQ(kept.size(), 5u);
    EXPECT_EQ(RigBuilder::IndexOfRecord(kept, "legs"), -1);

    // A root that has a parent names itself and the hierarchy's root.
    EXPECT_FALSE(RigBuilder::CollectTransforms(*body, all, pruned, setup, RigKind::Humanoid, false, error));
    EXPECT_NE(std::string(error.c_str()).find("'body' is not the root of its hierarchy, 'root'"), std::string::npos);

    // A generic root-motion transform must exist.
    setup.rootName = "tail";
    EXPECT_FALSE(RigBuilder::CollectTransforms(*root, all, pruned, setup, RigKind::Generic, false, error));
    setup.rootName = "legs";
    EXPECT_TRUE(RigBuilder::CollectTransforms(*root, all, pruned, setup, RigKind::Generic, false, error));

    // Filtered by the set-up skeleton, the unnamed spine gets no record but its head does:
    // the head's parent is then outside the skeleton.
    for (const char* name : {"root", "body", "hips", "head"}) {
        RigSetupSkeletonBone bone;
        bone.name = name;
        setup.skeleton.push_back(bone);
    }
    // Moves the bones off spine and legs, which the skeleton leaves out. Otherwise their missing
    // transforms could make the call fail before the head's parent is looked at.
    Entry(setup, HumanTables::Spine)->boneName = "hips";
    for (RigSetupBone& entry : setup.bones) {
        if (entry.boneName == "legs")
            entry.boneName = "hips";
    }
    EXPECT_FALSE(RigBuilder::CollectTransforms(*root, all, pruned, setup, RigKind::Humanoid, true, error));
    // The failed call has still filled in the records, so the filter's effect can be read from
    // them: spine is gone since the earlier calls and head is there.
    EXPECT_EQ(RigBuilder::IndexOfRecord(all, "spine"), -1);
    EXPECT_NE(RigBuilder::IndexOfRecord(all, "head"), -1);
}

TEST_F(RigSetupValidationTest, HierarchyRulesNameTheirTransforms)
{
    struct Case {
        const char* name;
        std::function<void(RigSetup&, RigTransformRecords&)> change;
        const char* reported;
    };
    // Rows edit the set-up or the records. With the spine bone on legs, the head's path
    // body/hips/spine/head doesn't pass through it, so the ancestry rule fails; a second record
    // called "head" makes the count 2, though its transform is another one.
    const Case cases[] = {
        {"valid", [](RigSetup&, RigTransformRecords&) {}, nullptr},
        {"mapped transform missing",
         [](RigSetup& s, RigTransformRecords&) { Entry(s, HumanTables::Spine)->boneName = "tail"; },
         "'tail' of the humanoid bone 'Spine'"},
        {"hips parent outside",
         [](RigSetup&, RigTransformRecords& r) { r.erase(r.begin() + RigBuilder::IndexOfRecord(r, "body")); },
         "parent 'body' of the humanoid root"},
        // The head (bone 10) must lie below its required ancestor's transform.
        {"ancestry", [](RigSetup& s, RigTransformRecords&) { Entry(s, HumanTables::Spine)->boneName = "legs"; },
         "'legs' must be an ancestor of 'head'"},
        {"duplicate names",
         [this](RigSetup&, RigTransformRecords& r) { r.push_back(RigTransformRecord{"head", "x", legs}); },
         "'head' of the humanoid bone 'Head' is used by 2"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RigSetup setup = HierarchyMapping();
        RigTransformRecords records;
        CoreString path;
        // Collected directly, without the checks and pruning of CollectTransforms, so that a row
        // can damage the records before ValidateHierarchy sees them.
        RigBuilder::CollectRecursive(*root, path, records, {});
        test.change(setup, records);
        CoreString error;
        EXPECT_EQ(RigBuilder::ValidateHierarchy(setup, records, *root, error), test.reported == nullptr) << error.c_str();
        if (test.reported != nullptr) {
            EXPECT_NE(std::string(error.c_str()).find(test.reported), std::string::npos) << error.c_str();
        }
    }
}

TEST_F(RigSetupValidationTest, ParentNamesFollowTheSetupSkeleton)
{
    RigSetup setup;
    // The order of the calls matters: the first entry is the one whose children may have any
    // parent.
    auto add = [&setup](const char* name, const char* parent) {
        RigSetupSkeletonBone bone;
        bone.name = name;
        bone.parentName = parent;
        setup.skeleton.push_back(bone);
    };
    add("root", "");
    add("body", "root");
    add("hips", "anything");
    RigTransformRecords records;
    CoreString path;
    RigBuilder::CollectRecursive(*root, path, records, {});
    // Keeps root, body and hips, the first three in depth-first order. The others aren't in this
    // skeleton and would be reported for that instead.
    records.resize(3);
    CoreString error;
    EXPECT_FALSE(RigBuilder::ValidateParents(setup, records, error));
    EXPECT_NE(std::string(error.c_str()).find("'hips' has the parent 'body' where the set-up names 'anything'"),
              std::string::npos);
    // A child of the set-up's first entry takes any parent.
    setup.skeleton[2].parentName = "root";
    EXPECT_TRUE(RigBuilder::ValidateParents(setup, records, error)) << error.c_str();
    // Brings back a transform the set-up doesn't list; the three before it have just passed, so
    // the new error comes from legs.
    records.push_back(RigTransformRecord{"legs", "body/hips/legs", legs});
    EXPECT_FALSE(RigBuilder::ValidateParents(setup, records, error));
    EXPECT_NE(std::string(error.c_str()).find("'legs' is not in the set-up skeleton"), std::string::npos);
}

}  // namespace
