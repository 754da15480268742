// Script assets and text assets on the fake runtime: the class they resolve (a missing one, one
// in an assembly named by a path, one shared with another asset), the full class name, the
// script core's asset list, assets made at run time, the identity text of nested classes, the
// text that scripts must be able to read, and the stored forms: version 4 through write, the
// native, swapped and by-name reads, and the older assembly identifiers read by name.

#include "scripting/script_asset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "files/cache/byte_array_cache_providers.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "serialize/object_store_script_slots.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/transfer_by_name.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_class_info.h"
#include "tests/scripting/script_world_fixture.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/serialize/transfers/transfer_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The fixture makes assets on the fake runtime that the base class sets up, and gives the
// stored-form tests one write and two reads. Named leaves an asset unresolved, so each test picks
// the moment of resolving through OnLoaded, AfterRead or ResolveClass. Write turns an object into
// plain bytes, which Read and ReadByName load into a second object for comparison.
class ScriptAssetTest : public ScriptWorldTest {
protected:
    // The cast is unchecked. It holds because the object is produced from T's own type record, so
    // T must be the exact type wanted.
    template <class T>
    T* Make()
    {
        return static_cast<T*>(ProduceObject(&T::typeRecord, 0, Label50, CreateMode::Normal));
    }
    // Sets the three names and nothing else: until something resolves the asset, Class() is null
    // and ClassStatus() is -1.
    ScriptAsset* Named(const char* nameSpace, const char* className, const char* assembly = "User.dll")
    {
        ScriptAsset* asset = Make<ScriptAsset>();
        asset->SetNamespace(nameSpace);
        asset->SetClassName(className);
        asset->SetAssemblyName(assembly);
        return asset;
    }
    static Bytes Write(NativeObject& object)
    {
        DynamicArray<uint8_t> buffer(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(buffer, object, 0));
        // The bytes are copied out before the temporary buffer goes, and a std::vector lets tests
        // compare two writes with ==.
        return Bytes(buffer.begin(), buffer.end());
    }
    // The stream read of exactly the bytes, in the machine's or the other byte order.
    static void Read(NativeObject& object, const Bytes& bytes, bool swapped)
    {
        DynamicArray<uint8_t> stored(LabelTempThread);
        // A failed ASSERT returns from this helper only. The calling test runs on with an object
        // that was not read.
        ASSERT_TRUE(stored.Resize(uint32_t(bytes.size())));
        std::memcpy(stored.Data(), bytes.data(), bytes.size());
        ByteArrayReadProvider provider(stored);
        StreamReadTransfer transfer(0, 0, object.GetMemoryLabel());
        transfer.reader.Init(&provider, 0, stored.Size());
        // The flag only picks the read function and does not touch the bytes, so a caller passing
        // true must hand in bytes already in the other order.
        if (swapped)
            object.TransferReadSwapped(transfer);
        else
            object.TransferRead(transfer);
        EXPECT_FALSE(transfer.reader.HasError());
        // Reading must stop exactly at the last byte. A field missing from the read or read at the
        // wrong width would shift this position.
        EXPECT_EQ(transfer.reader.End(), stored.Size());
    }
    static void ReadByName(NativeObject& object, FieldTree& tree, const Bytes& bytes)
    {
        DynamicArray<uint8_t> stored(LabelTempThread);
        ASSERT_TRUE(stored.Resize(uint32_t(bytes.size())));
        std::memcpy(stored.Data(), bytes.data(), bytes.size());
        ByteArrayReadProvider provider(stored);
        // Unlike Read, this checks an upper bound only: a by-name read may end before the last
        // byte but not beyond it.
        EXPECT_LE(ReadObjectByName(object, tree, provider, 0, stored.Size(), 0), stored.Size());
    }
    // The ids of the script core's asset list, in order.
    std::vector<int32_t> ListedIds() const
    {
        std::vector<int32_t> ids;
        for (const ObjectRef& reference : core->GetScriptAssets().ids)
            ids.push_back(reference.instanceId);
        return ids;
    }
};

}  // namespace

// ===== Resolving the class =====

TEST_F(ScriptAssetTest, AResolvedAssetHoldsTheSharedClassInfoOfItsClass)
{
    const ScriptClassPtr player = UserClass("Player", behaviourBase);
    ScriptAsset* first = Named("Game", "Player");
    ScriptAsset* second = Named("Game", "Player");
    // Status -1 means not resolved yet. It differs from 0, a class that was found, and from -7, a
    // lookup that failed.
    EXPECT_EQ(first->Class(), nullptr);
    EXPECT_EQ(first->ClassStatus(), -1);
    first->OnLoaded(LoadMode::MadeByCode);
    second->OnLoaded(LoadMode::MadeByCode);
    EXPECT_EQ(first->Class(), player);
    EXPECT_EQ(first->ClassStatus(), 0);
    // This must stop the test on null, because the reference count is read through the pointer
    // below.
    ASSERT_NE(first->ClassInfo(), nullptr);
    EXPECT_EQ(first->ClassInfo(), second->ClassInfo());
    EXPECT_EQ(core->FindClassInfo(player), first->ClassInfo());
    EXPECT_EQ(first->ClassInfo()->ReferenceCount(), 3);  // the registry and two assets

    // Resolving again keeps one reference per asset.
    first->ResolveClass();
    // A second resolve that took a new reference without giving up the old one would show 4 here.
    EXPECT_EQ(first->ClassInfo()->ReferenceCount(), 3);
    // The last asset to go takes the record out of the registry.
    NativeObject::Destroy(first);
    // The second asset still holds the record. Once that asset goes too, the lookup gives null, so
    // the registry's own reference does not keep a record alive.
    EXPECT_NE(core->FindClassInfo(player), nullptr);
    NativeObject::Destroy(second);
    EXPECT_EQ(core->FindClassInfo(player), nullptr);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptAssetTest, AReadResolvesOnTheMainThreadOrAtItsLoadCompletion)
{
    const ScriptClassPtr player = UserClass("Player", behaviourBase);
    // A load completion of mode bit 2 follows a read that resolved already.
    ScriptAsset* loaded = Named("Game", "Player");
    loaded->OnLoaded(LoadMode::Bit2);
    // The Bit2 completion leaves the asset unresolved by itself. The AfterRead call on this main
    // thread is what fills in the record.
    EXPECT_EQ(loaded->ClassInfo(), nullptr);
    loaded->AfterRead();
    EXPECT_EQ(loaded->Class(), player);
    ScriptClassInfo* info = loaded->ClassInfo();
    loaded->OnLoaded(LoadMode::AfterRead);
    // A completion that comes after a resolving read must leave the same record in place.
    EXPECT_EQ(loaded->ClassInfo(), info);

    // Read on a loading thread: nothing reaches the runtime there; the completion resolves.
    ScriptAsset* threaded = Named("Game", "Player");
    // Calls made during the setup are dropped here, so the total below counts only what the
    // reading thread does.
    fake.ClearCalls();
    std::thread reader([threaded] { threaded->AfterRead(); });
    // The join must come before the checks: it ends the other thread's use of the asset and of the
    // fake's counters.
    reader.join();
    EXPECT_EQ(fake.TotalCalls(), 0u);
    EXPECT_EQ(threaded->ClassInfo(), nullptr);
    threaded->OnLoaded(LoadMode::AfterRead);
    EXPECT_EQ(threaded->Class(), player);

    // Releasing puts the asset back to its unresolved state, with no record and status -1, not the
    // -7 of a missing class.
    threaded->ReleaseClassInfo();
    EXPECT_EQ(threaded->ClassInfo(), nullptr);
    EXPECT_EQ(threaded->ClassStatus(), -1);
}

TEST_F(ScriptAssetTest, AMissingClassGivesStatusMinusSevenWithoutAReport)
{
    ScriptAsset* asset = Named("Game", "Ghost");
    asset->ResolveClass();
    // A failed lookup still leaves a record, one with a null class. A non-null ClassInfo()
    // therefore does not prove that the class exists; the status or Class() must be checked.
    ASSERT_NE(asset->ClassInfo(), nullptr);
    EXPECT_EQ(asset->ClassStatus(), -7);
    EXPECT_EQ(asset->Class(), nullptr);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptAssetTest, AnAssemblyNamedByAPathLoadsNothing)
{
    // The class does exist in the user assembly, so the -7 below comes from the form of the
    // assembly name and not from a missing class.
    const ScriptClassPtr player = UserClass("Player", behaviourBase);
    (void)player;
    // The names cover a parent folder with and without an extension, an absolute path, a subfolder
    // and a backslash. Several end in User.dll, so cutting the path down to its last part would
    // find the class and fail the test.
    for (const char* assembly : {"../User.dll", "../x", "/work/User.dll", "Scripts/User.dll", "..\\User.dll"}) {
        SCOPED_TRACE(assembly);
        fake.ClearCalls();
        // The list is compared with this snapshot, as the fake may already have assemblies loaded
        // before the asset is resolved.
        const std::vector<std::string> loadedBefore = fake.LoadedAssemblyNames();
        ScriptAsset* asset = Named("Game", "Player", assembly);
        asset->ResolveClass();
        EXPECT_EQ(asset->ClassStatus(), -7);
        EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::ParseAssemblyName), 0u);
        EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::LoadAssemblyByName), 0u);
        EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::OpenImageFromData), 0u);
        EXPECT_EQ(fake.LoadedAssemblyNames(), loadedBefore);
        NativeObject::Destroy(asset);
    }
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptAssetTest, TheFullClassNameHasADotOnlyAfterANamespace)
{
    EXPECT_EQ(std::string(Named("", "Player")->FullClassName().c_str()), "Player");
    EXPECT_EQ(std::string(Named("Game.Units", "Player")->FullClassName().c_str()), "Game.Units.Player");
}

// ===== The script core's list =====

TEST_F(ScriptAssetTest, TheAssetListStaysSortedAndFindsByExactNameOrClass)
{
    const ScriptClassPtr player = UserClass("Player", behaviourBase);
    // Play is a prefix of Player, so a search that compared only the beginning of a name could
    // return the wrong asset.
    UserClass("Play", behaviourBase);
    ScriptAsset* a = Named("Game", "Player");
    ScriptAsset* b = Named("Game", "Play");
    ScriptAsset* c = Named("Game", "Ghost");
    ScriptAssetList& list = core->GetScriptAssets();
    list.Insert(b);
    list.Insert(c);
    list.Insert(a);
    std::vector<int32_t> expected = {a->GetInstanceId(), b->GetInstanceId(), c->GetInstanceId()};
    // The expected order is sorted from the real ids, so the test does not assume that later
    // objects get higher ids.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListedIds(), expected);
    // Inserting an asset that is already listed changes nothing.
    list.Insert(b);
    EXPECT_EQ(ListedIds(), expected);
    // A null asset is stored as id 0 at its sorted place. The later searches must step over this
    // entry.
    list.Insert(nullptr);
    const std::vector<int32_t> withNull = ListedIds();
    EXPECT_EQ(std::count(withNull.begin(), withNull.end(), 0), 1);
    EXPECT_TRUE(std::is_sorted(withNull.begin(), withNull.end()));

    EXPECT_EQ(list.FindByClassName("Play"), b);
    EXPECT_EQ(list.FindByClassName("Player"), a);
    EXPECT_EQ(list.FindByClassName("Pla"), nullptr);
    // Searching by class needs resolved assets, while the name searches above work from the stored
    // names alone.
    EXPECT_EQ(list.FindByClass(player), nullptr);  // nothing resolved yet
    a->ResolveClass();
    c->ResolveClass();
    EXPECT_EQ(list.FindByClass(player), a);
    // An id that resolves to nothing is passed over.
    NativeObject::Destroy(a);
    EXPECT_EQ(list.FindByClassName("Player"), nullptr);
    // The asset c was resolved to a missing class, so its record holds a null class and matches.
    // The asset b also answers null from Class(), but it was never resolved and is not returned.
    EXPECT_EQ(list.FindByClass(nullptr), c);
}

TEST_F(ScriptAssetTest, AnAssetMadeForAClassIsNamedListedAndResolved)
{
    const ScriptClassPtr player = UserClass("Player", behaviourBase);
    // The runtime names the class's assembly without its file extension.
    ScriptCore::AssemblyNames names = core->GetAssemblyNames();
    names.emplace_back("User");
    // The name list is taken, extended and handed back, and the image is added beside it, before
    // the asset is made for a class of that assembly.
    core->SetAssemblyNames(names);
    core->Images().push_back(user);
    // No insert or resolve follows in this test: the call itself fills in the names, lists the
    // asset and resolves its class.
    ScriptAsset* asset = ScriptAsset::CreateForClass(player);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetMemoryLabel(), Label50);
    // The object name stays empty; the class name is kept in a field of its own.
    EXPECT_STREQ(asset->GetName(), "");
    EXPECT_STREQ(asset->ClassName().c_str(), "Player");
    EXPECT_STREQ(asset->Namespace().c_str(), "Game");
    EXPECT_STREQ(asset->AssemblyName().c_str(), "User");
    EXPECT_EQ(asset->Flag(), 0);
    EXPECT_EQ(asset->ContentHash(), Hash128{});
    EXPECT_EQ(asset->Class(), player);
    EXPECT_EQ(ListedIds(), std::vector<int32_t>{asset->GetInstanceId()});
    EXPECT_EQ(core->GetScriptAssets().FindByClass(player), asset);
}

TEST_F(ScriptAssetTest, TheObjectStoreSlotAnswersTheAssetsClass)
{
    const ScriptClassPtr player = UserClass("Player", behaviourBase);
    ScriptAsset* asset = Named("Game", "Player");
    asset->ResolveClass();
    InstallScriptBridgeSlots();
    ASSERT_NE(GetObjectStoreScriptSlots().ScriptAssetClass, nullptr);
    EXPECT_EQ(GetObjectStoreScriptSlots().ScriptAssetClass(asset), player);
    // The slots sit behind a global getter, so they are taken out again; the check below expects
    // null afterwards.
    UninstallScriptBridgeSlots();
    EXPECT_EQ(GetObjectStoreScriptSlots().ScriptAssetClass, nullptr);
}

TEST_F(ScriptAssetTest, IdentityTextNamesAssemblyNamespaceAndNestedPath)
{
    const ScriptClassPtr outer = UserClass("Outer", root);
    const ScriptClassPtr middle = UserClass("Middle", root, {.nestingClass = outer});
    const ScriptClassPtr inner = UserClass("Inner", root, {.nestingClass = middle});
    // The text runs from the outermost class inwards, although the links go the other way: Inner
    // points to Middle and Middle to Outer. Nested names are joined with a slash, and the
    // namespace appears once.
    EXPECT_EQ(ScriptClass::IdentityText(inner), "[User] Game::Outer/Middle/Inner");
    EXPECT_EQ(ScriptClass::IdentityText(outer), "[User] Game::Outer");
    EXPECT_EQ(ScriptClass::IdentityText(nullptr), "");
}

// ===== Text =====

TEST_F(ScriptAssetTest, TextTheRuntimeRefusesKeepsOnlyItsBytesBelow0x7F)
{
    struct Case {
        const char* name;
        std::string text;
        int32_t raw;
        std::string kept;
    };
    // In the invalid case 0xFF, 0x80 and the cut-off 0xC3 go, and so does 0x7F, as only bytes
    // below it stay: "abc" is left. Valid text keeps its high bytes, and raw 1 skips the filter.
    // The literals are split because b and c would otherwise be read as further hex digits.
    const std::vector<Case> cases = {
        {"valid UTF-8", "caf\xC3\xA9 \xE2\x82\xAC", 0, "caf\xC3\xA9 \xE2\x82\xAC"},
        {"invalid", "a\xFF" "b\x80\x7F" "c\xC3", 0, "abc"},
        {"invalid, raw", "a\xFF" "b", 1, "a\xFF" "b"},
        {"empty", "", 0, ""},
    };
    // One asset serves all cases, so each SetText must replace the previous text; the empty case
    // last shows that nothing is left over.
    TextAsset* asset = Make<TextAsset>();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        asset->SetText(test.text, test.raw);
        EXPECT_EQ(std::string(asset->Text().data(), asset->Text().size()), test.kept);
    }
}

// This uses no fixture: the engine starts only as far as initialised classes, with the scripting
// classes registered and no script core.
TEST(TextAssetWithoutScriptCore, KeepsTheTextAsGiven)
{
    EngineTestStartup startup;
    EngineTestStartupOptions options;
    EngineTestLibrary scripting;
    scripting.registerClasses = &RegisterScriptingClasses;
    options.libraries = {scripting};
    startup.Start(EngineTestStage::ClassesInitialised, options);
    auto* asset = static_cast<TextAsset*>(ProduceObject(&TextAsset::typeRecord, 0, Label50, CreateMode::Normal));
    asset->SetText("a\xFF", 0);
    // Both bytes stay, though raw is 0 and 0xFF is not valid UTF-8. With a script core the same
    // call would keep only the "a".
    EXPECT_EQ(asset->Text().size(), 2u);
}

// ===== Stored forms =====

TEST_F(ScriptAssetTest, VersionFourRoundTripsThroughEveryRead)
{
    ScriptAsset* stored = Named("Game.Units", "Player", "User.dll");
    stored->SetName("Player");
    stored->SetText("class Player {}", 1);
    stored->SetPath("Assets/Player.cs");
    // Four different bytes make a wrong byte order visible: a missed swap would read back as
    // 0x04030201.
    stored->SetExecutionOrder(0x01020304);
    Hash128 hash;
    for (uint8_t index = 0; index < 16; ++index)
        hash.bytes[index] = uint8_t(0xA0 + index);
    stored->SetContentHash(hash);
    stored->SetFlag(3);
    const Bytes bytes = Write(*stored);
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*stored, tree, 0);

    ScriptAsset* native = Make<ScriptAsset>();
    Read(*native, bytes, false);
    // Writing the copy again compares all stored fields at once, without a check for each.
    EXPECT_EQ(Write(*native), bytes);

    ScriptAsset* swapped = Make<ScriptAsset>();
    // The walk uses the field tree to turn the bytes into the other order, and the swapped read
    // must undo exactly that.
    Read(*swapped, StoredFormWalk::Swapped(tree, bytes), true);
    EXPECT_EQ(Write(*swapped), bytes);

    ScriptAsset* byName = Make<ScriptAsset>();
    ReadByName(*byName, tree, bytes);
    EXPECT_EQ(Write(*byName), bytes);
    // Equal bytes cannot reveal a field that the write itself leaves out, so some values are also
    // checked through their getters.
    EXPECT_EQ(byName->ExecutionOrder(), 0x01020304);
    EXPECT_EQ(byName->Flag(), 3);
    EXPECT_STREQ(byName->AssemblyName().c_str(), "User.dll");

    // Swapped data reads back into the same order: the swapped read reversed it.
    EXPECT_EQ(swapped->ExecutionOrder(), 0x01020304);
    // The hash is stored as sixteen single bytes, so swapping must leave their order alone: 0xA0
    // stays first and 0xAF last.
    EXPECT_EQ(swapped->ContentHash(), hash);
}

TEST_F(ScriptAssetTest, TheFieldTreeListsTheFieldsInStreamOrderWithTheirFlags)
{
    const std::vector<std::string> lines = TransferTestSupport::TreeLinesOf(*Named("Game", "Player"));
    std::vector<std::string> fields;
    for (const std::string& line : lines) {
        const std::string path = line.substr(0, line.find(' '));
        // One dot marks a direct child of the root: "root.text" counts, while "root" and
        // "root.contentHash.byte15" do not. The substr call then drops the five characters of
        // "root.".
        if (std::count(path.begin(), path.end(), '.') == 1)
            fields.push_back(path.substr(5));
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"name", "text", "path", "executionOrder", "contentHash", "className",
                                                "namespace", "assemblyName", "flags"}));
    // Whole lines are compared, so a change of type, size or flags fails as well as a missing
    // field. The number after the type is the size in bytes, with -1 for the strings and the root.
    const auto has = [&](const char* line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("root ScriptAsset -1 meta 0x8000 version 4"));
    EXPECT_TRUE(has("root.text string -1 meta 0x4008001"));
    EXPECT_TRUE(has("root.executionOrder int32 4 meta 0x10"));
    EXPECT_TRUE(has("root.contentHash Hash128 16 meta 0x10"));
    EXPECT_TRUE(has("root.contentHash.byte15 uint8 1 meta 0x10"));
    EXPECT_TRUE(has("root.flags uint8 1 meta 0x4001"));
}

TEST_F(ScriptAssetTest, OlderDataNamesItsAssemblyByIdentifier)
{
    struct Case {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    };
    // The first two identifiers are replaced by a fixed assembly and namespace. Others become
    // "Scripts-" plus the identifier plus ".dll" and keep the stored namespace. The last case
    // lacks one letter of a known identifier, which shows that the match is exact.
    const Case cases[] = {
        {"EngineCoreIdentifier", "EngineCore.dll", "Engine.Core"},
        {"EngineEditIdentifier", "EngineEdit.dll", "Engine.Edit"},
        {"Game", "Scripts-Game.dll", "Kept"},
        {"EngineEditIdentifie", "Scripts-EngineEditIdentifie.dll", "Kept"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.identifier);
        StoredFormWriter form("ScriptAsset", 1, LabelTempThread);
        form.Text("name", "Player");
        form.Text("className", "Player");
        // Every case stores the same namespace, so a replaced one stands out from one that was
        // kept.
        form.Text("namespace", "Kept");
        form.Text("assemblyIdentifier", test.identifier);
        form.Finish();
        ScriptAsset* asset = Make<ScriptAsset>();
        EXPECT_TRUE(TransferTestSupport::ReadWrittenForm(*asset, form));
        EXPECT_STREQ(asset->AssemblyName().c_str(), test.assembly);
        EXPECT_STREQ(asset->Namespace().c_str(), test.nameSpace);
        EXPECT_STREQ(asset->ClassName().c_str(), "Player");
    }
    // Version 2 data keeps its assembly name even beside an identifier field.
    StoredFormWriter current("ScriptAsset", 2, LabelTempThread);
    current.Text("assemblyName", "User.dll");
    // Had this identifier been applied, the assembly name would read back as EngineCore.dll.
    current.Text("assemblyIdentifier", "EngineCoreIdentifier");
    current.Finish();
    ScriptAsset* asset = Make<ScriptAsset>();
    EXPECT_TRUE(TransferTestSupport::ReadWrittenForm(*asset, current));
    EXPECT_STREQ(asset->AssemblyName().c_str(), "User.dll");
}
