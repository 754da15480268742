// The resource path rules and the resource loading calls on the fake runtime: folder matching
// by case and separator, backslash paths, a type no entry matches, the empty folder, an
// entity's component found for a component type, and the refusals of null and empty
// arguments.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/global_manager_table.h"
#include "runtime/resource_path.h"
#include "runtime/resource_path_index.h"
#include "scripting/script_array.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// A folder matches when it is a prefix of the path, ignoring case, and the prefix ends at a
// separator or at the end of the path. "texturesx/a" starts with all eight letters of "Textures",
// but an x follows them, so it is refused. A trailing slash on the folder changes nothing about
// this, and the empty folder matches every path in the table, even the empty one. The last row
// shows that only ASCII letters are folded: Ä and ä stay different.
TEST(ResourcePathTest, FoldersMatchWithoutCaseAtAComponentBoundary)
{
    struct Case {
        const char* path;
        const char* folder;
        bool matches;
    };
    for (const Case& c : {Case{"textures/a", "Textures", true}, Case{"texturesx/a", "Textures", false},
                          Case{"textures", "TEXTURES", true}, Case{"texturesx/a", "textures/", false},
                          Case{"textures/deep/a", "textures/", true}, Case{"texturesabc", "textures/", false},
                          Case{"any/path", "", true}, Case{"", "", true}, Case{"tex", "textures", false},
                          Case{"Ä/b", "ä", false}}) {
        EXPECT_EQ(ResourcePath::MatchesFolder(c.path, c.folder), c.matches) << c.path << " in " << c.folder;
    }
    // Only the separators change; the capital C is kept, since case is left to the matching.
    EXPECT_EQ(ResourcePath::Normalize("a\\b\\C.png"), "a/b/C.png");
}

// Puts three entities into a path index and installs it as the global manager the resource calls
// look in. Two paths lie under textures, one of them a level deeper, and the third lies under
// texturesx, which shares only the prefix.
class ResourcesBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        textureClass = EngineClass("Texture", engineObject);
        core->RebuildNativeClassIndex();
        index = static_cast<ResourcePathIndex*>(
            ProduceObject(&ResourcePathIndex::typeRecord, 0, Label50, CreateMode::Normal));
        SetGlobalManager(ResourcePathIndex::GlobalManagerSlot, index);
        first = MakeEntity("first");
        second = MakeEntity("second");
        outside = MakeEntity("outside");
        ResourcePathIndex::Entries entries;
        // An entry refers to its entity by instance id, not by pointer.
        entries.push_back({CoreString("textures/a"), ObjectRef{first->GetInstanceId()}});
        entries.push_back({CoreString("textures/deep/b"), ObjectRef{second->GetInstanceId()}});
        entries.push_back({CoreString("texturesx/c"), ObjectRef{outside->GetInstanceId()}});
        index->Assign(std::move(entries), {});
        reports.Clear();
    }
    void TearDown() override
    {
        // The slot is emptied first, so that it never points to a destroyed index.
        SetGlobalManager(ResourcePathIndex::GlobalManagerSlot, nullptr);
        NativeObject::Destroy(index);
        BindingTest::TearDown();
    }
    // Copies the references into a vector, so that one comparison covers length, order and
    // identity.
    std::vector<ScriptObjectPtr> Elements(ScriptArrayPtr array)
    {
        std::vector<ScriptObjectPtr> elements;
        for (uint32_t i = 0; i < ScriptArray::Length(array); ++i)
            elements.push_back(ScriptArray::GetRef(array, i));
        return elements;
    }

    ScriptClassPtr textureClass = nullptr;
    ResourcePathIndex* index = nullptr;
    Entity* first = nullptr;
    Entity* second = nullptr;
    Entity* outside = nullptr;
};

TEST_F(ResourcesBindingsTest, LoadFindsAPathWrittenEitherWayAndAnEntitysComponent)
{
    const ScriptObjectPtr entityType = TypeOf(entityClass);
    // Differs from the stored "textures/a" in both case and separator, yet must give the same
    // wrapper as the next line.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Resources::Load", Text("Textures\\A"), entityType), WrapperOf(first));
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Resources::Load", Text("textures/a"), entityType), WrapperOf(first));
    EXPECT_EQ(Raised(), "");
    // The entry holds an entity, which is not itself a transform, so the lookup goes on to its
    // components and returns the wrapper of the one that fits.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Resources::Load", Text("textures/a"), TypeOf(transformClass)),
              WrapperOf(first->GetTransform()));
    // A known path with an unsuitable type gives null without an exception, just like the unknown
    // path below.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Resources::Load", Text("textures/a"), TypeOf(textureClass)), nullptr);
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Resources::Load", Text("textures/none"), entityType), nullptr);
    EXPECT_EQ(Raised(), "");
}

TEST_F(ResourcesBindingsTest, LoadAllTakesTheFolderAndTheEmptyFolderTakesEverything)
{
    const ScriptObjectPtr entityType = TypeOf(entityClass);
    ScriptArrayPtr inFolder = Call<ScriptArrayPtr>("Engine.Core.Resources::LoadAll", Text("TEXTURES"), entityType);
    // The nested entry is included, "texturesx/c" is left out, and the results keep the order of
    // the index.
    EXPECT_EQ(Elements(inFolder), (std::vector<ScriptObjectPtr>{WrapperOf(first), WrapperOf(second)}));
    ScriptArrayPtr all = Call<ScriptArrayPtr>("Engine.Core.Resources::LoadAll", Text(""), entityType);
    EXPECT_EQ(Elements(all).size(), 3u);
    ScriptArrayPtr none = Call<ScriptArrayPtr>("Engine.Core.Resources::LoadAll", Text(""), TypeOf(textureClass));
    // No match gives an empty array, not null, so a script can loop over the result without a
    // check.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ScriptArray::Length(none), 0u);
    EXPECT_EQ(Raised(), "");
}

TEST_F(ResourcesBindingsTest, NullTypesNullPathsAndEmptyNamesRaise)
{
    Call<ScriptObjectPtr>("Engine.Core.Resources::Load", Text("textures/a"), ScriptObjectPtr{});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // The empty folder is valid, as the previous test shows, so the null type is the only thing
    // wrong here.
    Call<ScriptArrayPtr>("Engine.Core.Resources::LoadAll", Text(""), ScriptObjectPtr{});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // A null path is not the same as the empty folder: it is refused with an argument exception,
    // while a null type raises null-reference.
    Call<ScriptArrayPtr>("Engine.Core.Resources::LoadAll", NullText(), TypeOf(entityClass));
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    Call<ScriptObjectPtr>("Engine.Core.Resources::GetBuiltinResource", TypeOf(textureClass), Text(""));
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    Call<ScriptObjectPtr>("Engine.Core.Resources::GetBuiltinResource", ScriptObjectPtr{}, Text("x"));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

}  // namespace
