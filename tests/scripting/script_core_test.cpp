// The script core on the fake runtime: class lookups by name with nested parts, the assembly
// a lookup reaches (core library, listed image, never-loaded slot, bare names only), the
// native-class index and its pairs, the class info registry, construction and removal from
// slot 5, and the stored form with the version-1 conversion of the assembly names.

#include "scripting/script_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/memory/labelled_new.h"
#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "objects/non_object_types.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/type_registry.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_class_info.h"
#include "serialize/object_copy.h"
#include "serialize/remap_transfer.h"
#include "tests/scripting/script_core_fake_test.h"
#include "tests/serialize/listed_record_store.h"

namespace {

class ScriptCoreTest : public ScriptCoreFakeTest {
protected:
    // Position matters in this list: name i belongs to slot i of Images(), and an empty name keeps
    // its slot's place.
    static ScriptCore::AssemblyNames Names(std::initializer_list<const char*> names)
    {
        ScriptCore::AssemblyNames out;
        for (const char* name : names)
            out.emplace_back(name);
        return out;
    }
    // The namespace is left empty and the outer class is set, so the class is reached by stepping
    // in from its outer class and not by a namespace lookup.
    ScriptClassPtr Nested(ScriptClassPtr outer, const char* name)
    {
        ScriptFakeClassDeclaration declaration;
        declaration.nestingClass = outer;
        return fake.AddClass(engineImage, "", name, nullptr, declaration);
    }
};

}  // namespace

TEST_F(ScriptCoreTest, ConstructionTakesSlotFiveAndDestructionLeavesIt)
{
    // The static accessor and the manager table have to agree on the same object, since other code
    // may use either.
    EXPECT_EQ(ScriptCore::Get(), core);
    EXPECT_EQ(GetGlobalManager(ScriptCore::GlobalManagerSlot), core);
    // Construction does not fill the common classes; tests that need some set them by hand.
    EXPECT_TRUE(core->CommonClasses().IsEmpty());
    EXPECT_NE(fake.LibraryLoadHook(), nullptr);
    EXPECT_NE(fake.LibraryNameMapper(), nullptr);
    NativeObject::Destroy(core);
    // TearDown hands this pointer to the startup object before stopping it, so it must be null
    // once the core is destroyed here.
    core = nullptr;
    EXPECT_EQ(ScriptCore::Get(), nullptr);
    EXPECT_FALSE(HasGlobalManager(ScriptCore::GlobalManagerSlot));
}

namespace {

// The provider is a plain function pointer and cannot reach the fixture, so the count lives in a
// function-local static. It outlasts a test, and its user has to set it to zero first.
int& ProviderCalls()
{
    static int calls = 0;
    return calls;
}

// Only counts. The signature is the one the log expects, and the output parameters are left as
// they came.
void CountingProvider(const CoreString&, CoreString&, CoreString&, int32_t, CoreString&, int32_t&, uint32_t, int32_t)
{
    ++ProviderCalls();
}

}  // namespace

TEST_F(ScriptCoreTest, BeforeDestructionTheTraceProviderAndEverySlotHoldingTheCoreAreCleared)
{
    const int32_t errorEntry = static_cast<int32_t>(LogType::Error);
    // The log's settings are shared by the whole process and are not part of the fixture, so the
    // old style is kept and put back at the end.
    const int32_t savedStyle = Log::GetStackTraceStyle(errorEntry);
    // With this style an error report asks the script provider for its trace, which makes the call
    // count a usable signal.
    Log::SetStackTraceStyle(LogType::Error, StackTraceStyle::ScriptOnly);
    Log::SetScriptStackTraceProvider(&CountingProvider);
    ProviderCalls() = 0;
    SetGlobalManager(17, core);  // a second slot that holds it
    ReportAt("before", ReportMode::Error);
    // Shows that the provider is really reached while the core lives. Without this, an unchanged
    // count after the destruction would prove nothing.
    EXPECT_EQ(ProviderCalls(), 1);

    NativeObject::Destroy(core);
    core = nullptr;
    ReportAt("after", ReportMode::Error);
    // Still 1: the second report was made without calling the provider, because destroying the
    // core took it out of the log.
    EXPECT_EQ(ProviderCalls(), 1);
    EXPECT_FALSE(HasGlobalManager(ScriptCore::GlobalManagerSlot));
    // The core has to clear every slot that holds it and not just its own, or slot 17 would keep a
    // pointer to a destroyed object.
    EXPECT_FALSE(HasGlobalManager(17));
    Log::SetStackTraceStyle(errorEntry, savedStyle);
}

// ---- Lookups by name ------------------------------------------------------------------------

TEST_F(ScriptCoreTest, NestedNamesTakeOneStepPerPartAndStopAtTheFirstMissingPart)
{
    ScriptClassPtr outer = fake.AddClass(engineImage, "Game", "Outer", nullptr);
    ScriptClassPtr middle = Nested(outer, "Middle");
    // A sibling of Middle, so that a step has to choose by name and cannot just take the sole
    // nested class.
    Nested(outer, "Other");
    ScriptClassPtr inner = Nested(middle, "Inner");
    const char* assembly = ScriptCore::CoreAssemblyName;

    fake.ClearCalls();
    EXPECT_EQ(ScriptCore::FindClass(assembly, "Game", "Outer/Middle/Inner"), inner);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::FindClass), 1u);  // only the outer class is found by name
    EXPECT_EQ(ScriptCore::FindClass(assembly, "Game", "Outer/Middle"), middle);
    EXPECT_EQ(ScriptCore::FindClass(assembly, "Game", "Outer"), outer);

    struct Case {
        const char* name;
    };
    // Parts match exactly and case counts, so "middle" fails. No level may be skipped, as in
    // "Outer/Inner". An empty part matches nothing, wherever it stands: "Outer/Middle/Inner/"
    // finds Inner and then fails on the empty part after it.
    const Case missing[] = {{"Outer/Missing/Inner"}, {"Outer/middle/Inner"}, {"Outer/Inner"}, {"Missing/Middle"},
                            {"Outer//Middle"},       {"/Outer"},             {"Outer/"},      {""},
                            {"Outer/Middle/Inner/"}};
    for (const Case& c : missing) {
        reports.Clear();
        EXPECT_EQ(ScriptCore::FindClass(assembly, "Game", c.name), nullptr) << c.name;
        // The plain lookup stays silent on a miss. Only the variant called next reports, and
        // exactly once, even when several parts were tried.
        EXPECT_EQ(reports.Count(), 0u) << c.name;
        EXPECT_EQ(ScriptCore::FindClassOrReport(assembly, "Game", c.name), nullptr) << c.name;
        EXPECT_EQ(reports.Count(), 1u) << c.name;
        // Guards the access to the first report. An ASSERT would leave the test at the first bad
        // name, while this lets the remaining names run.
        if (reports.Count() == 1) {
            EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
            // The report has to contain the full nested name as it was asked for, not just the
            // part that was missing.
            EXPECT_EQ(reports.CountContaining({assembly, "Game", c.name}), 1u) << c.name;
        }
    }
}

TEST_F(ScriptCoreTest, MethodsAreFoundInTheClassOrItsBasesAndOnlyFindMethodReports)
{
    ScriptClassPtr base = fake.AddClass(engineImage, "Game", "Base", nullptr);
    ScriptClassPtr derived = fake.AddClass(engineImage, "Game", "Derived", base);
    ScriptFakeMethodDeclaration declaration;
    // The method is static and takes two Int32 parameters, yet the lookups below pass only its
    // name: neither property is needed to find it.
    declaration.isStatic = true;
    declaration.parameters.assign(2, ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32")));
    ScriptMethodPtr inBase = fake.AddMethod(base, "Step", declaration);
    (void)derived;
    const char* assembly = ScriptCore::CoreAssemblyName;

    // Derived declares no method of its own, so the answer has to come from walking up to Base.
    EXPECT_EQ(ScriptCore::TryFindMethod(assembly, "Game", "Derived", "Step").method, inBase);
    EXPECT_EQ(ScriptCore::FindMethod(assembly, "Game", "Derived", "Step").method, inBase);
    EXPECT_EQ(reports.Count(), 0u);

    EXPECT_TRUE(ScriptCore::TryFindMethod(assembly, "Game", "Derived", "Missing").IsEmpty());
    // A missing class is treated like a missing method: an empty result and no report.
    EXPECT_TRUE(ScriptCore::TryFindMethod(assembly, "Game", "NoClass", "Step").IsEmpty());
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_TRUE(ScriptCore::FindMethod(assembly, "Game", "Derived", "Missing").IsEmpty());
    ASSERT_EQ(reports.Count(), 1u);
    // The report names the method as well as the class it was looked for in, which is the derived
    // one that was asked for.
    EXPECT_EQ(reports.CountContaining({"Missing", assembly, "Game", "Derived"}), 1u);
}

TEST_F(ScriptCoreTest, TheCoreLibraryNameReachesTheRuntimesCoreImageAndOnlyThatExactName)
{
    ScriptImagePtr lookalike = fake.AddImage("Lookalike");
    // Gives the second image a class with the same namespace and name as one in the core library,
    // so the class returned shows which image was searched.
    ScriptClassPtr probe = fake.AddClass(lookalike, "System", "Object", nullptr);
    // Slots 2 and 3 both hold the lookalike image, matching the two near-miss names at positions 2
    // and 3 in the list below.
    core->Images().assign({engineImage, nullptr, lookalike, lookalike});
    core->SetAssemblyNames(Names({ScriptCore::CoreAssemblyName, "", "mscorlib.dl", "mscorlib.dllx"}));

    // "mscorlib.dll" is not in the list of names, yet it resolves, because the name is recognised
    // by itself and leads to the runtime's own image.
    EXPECT_EQ(ScriptCore::ClassFromAssembly("Object", "System", "mscorlib.dll"), fake.CoreClass("Object"));
    // Names that differ from the core library's only in length are assembly names like any.
    EXPECT_EQ(ScriptCore::ClassFromAssembly("Object", "System", "mscorlib.dl"), probe);
    EXPECT_EQ(ScriptCore::ClassFromAssembly("Object", "System", "mscorlib.dllx"), probe);
}

TEST_F(ScriptCoreTest, AListedAssemblyWhoseSlotWasNeverLoadedGivesNullAndLoadsNothing)
{
    // The class does exist in the loaded core assembly, so a null below comes from the empty slot
    // and not from a missing class.
    fake.AddClass(engineImage, "Game", "Thing", nullptr);
    core->SetAssemblyNames(Names({ScriptCore::CoreAssemblyName, "Second.dll", "User.dll", "Late.dll"}));
    // Three slots for four names: "Late.dll" has position 3, past the end of the images, so the
    // position must be checked against this list too and not only against the names.
    core->Images().assign({engineImage, nullptr, nullptr});  // no slot at all for Late.dll
    fake.ClearCalls();
    for (const char* assembly : {"Second.dll", "User.dll", "Late.dll"})
        EXPECT_EQ(ScriptCore::ClassFromAssembly("Thing", "Game", assembly), nullptr) << assembly;
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::ParseAssemblyName), 0u);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::LoadAssemblyByName), 0u);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::OpenImageFromData), 0u);
    // The total covers every runtime entry; the three checks before it only make a failure easier
    // to place.
    EXPECT_EQ(fake.TotalCalls(), 0u);
    // The same lookup through a filled slot succeeds, which shows that the setup itself works.
    EXPECT_NE(ScriptCore::ClassFromAssembly("Thing", "Game", ScriptCore::CoreAssemblyName), nullptr);
}

TEST_F(ScriptCoreTest, AnUnlistedNameReachesTheRuntimeOnlyAsABareAssemblyName)
{
    // An assembly the runtime has loaded, reachable by its simple name.
    ScriptImagePtr extra = fake.AddImage("Extra");
    // Ties the text to the image, so that opening these bytes below gives the runtime something to
    // load.
    fake.AddImageData(extra, "extra-bytes");
    ScriptClassPtr tool = fake.AddClass(extra, "Tools", "Tool", nullptr);
    int32_t status = 0;
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    // The 11 is the length of "extra-bytes", without its terminating zero.
    ScriptImagePtr opened = api.OpenImageFromData("extra-bytes", 11, 1, &status, 0, "Extra.dll");
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(api.LoadAssemblyFromImage(opened, "Extra.dll", &status, 0), nullptr);
    // The assembly was loaded from the image first, so it can still be found by name after this
    // handle is closed.
    api.CloseImage(opened);

    fake.ClearCalls();
    EXPECT_EQ(ScriptCore::ClassFromAssembly("Tool", "Tools", "Extra.dll"), tool);  // the extension goes
    EXPECT_EQ(ScriptCore::ClassFromAssembly("Tool", "Tools", "Extra"), tool);
    // One parse per lookup: both spellings go through the runtime's name parser.
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::ParseAssemblyName), 2u);
    // A well-formed name that no loaded assembly has gives null as well, so a null alone does not
    // tell whether a name was refused or just not found.
    EXPECT_EQ(ScriptCore::ClassFromAssembly("Tool", "Tools", "Missing.dll"), nullptr);

    fake.ClearCalls();
    // Holds names with either kind of slash, names with two dots in a row and the empty name.
    // "Extra..dll" has no slash at all and is still refused for its dots.
    for (const char* refused : {"../Extra.dll", "../x", "/abs/Extra.dll", "dir/Extra.dll", "dir\\Extra.dll", "..",
                                "Extra..dll", ""})
        EXPECT_EQ(ScriptCore::ClassFromAssembly("Tool", "Tools", refused), nullptr) << refused;
    // The refusal happens before the runtime sees the name: neither the parser nor the loader is
    // called for any entry of the list.
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::ParseAssemblyName), 0u);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::LoadAssemblyByName), 0u);
}

TEST_F(ScriptCoreTest, EngineClassesAreTriedUnderTheEngineNamespacesInOrder)
{
    // The classes are added from the last namespace tried to the first, and each new one takes
    // over the answer. That gives the order Engine, Rendering, Scenes, and also shows that an
    // earlier answer is not kept.
    ScriptClassPtr scenes = fake.AddClass(engineImage, CoreScriptNamespaces::Scenes, "Probe", nullptr);
    EXPECT_EQ(ScriptCore::FindEngineClass("Probe"), scenes);
    ScriptClassPtr rendering = fake.AddClass(engineImage, CoreScriptNamespaces::Rendering, "Probe", nullptr);
    EXPECT_EQ(ScriptCore::FindEngineClass("Probe"), rendering);
    ScriptClassPtr engine = fake.AddClass(engineImage, CoreScriptNamespaces::Engine, "Probe", nullptr);
    EXPECT_EQ(ScriptCore::FindEngineClass("Probe"), engine);
    fake.AddClass(engineImage, CoreScriptNamespaces::Internal, "Hidden", nullptr);
    // A class in the internal namespace is not found this way, although it lies in the same image.
    EXPECT_EQ(ScriptCore::FindEngineClass("Hidden"), nullptr);
}

TEST_F(ScriptCoreTest, ImageIndexFindsListedImagesOnly)
{
    ScriptImagePtr user = fake.AddImage("User");
    core->Images().assign({engineImage, nullptr, user});
    EXPECT_EQ(core->ImageIndex(engineImage), 0);
    // The empty slot 1 is counted, so the index is the position in the list and not the number of
    // loaded images before it.
    EXPECT_EQ(core->ImageIndex(user), 2);
    // Slot 1 does hold null, but a null image must not match it; otherwise the answer here would
    // be 1.
    EXPECT_EQ(core->ImageIndex(nullptr), -1);
    // The core library's image is loaded but not listed, and so has no index.
    EXPECT_EQ(core->ImageIndex(fake.CoreImage()), -1);
}

// ---- Native-class index -----------------------------------------------------------------------

TEST_F(ScriptCoreTest, ANativeClassWithoutItsOwnEngineClassTakesItsNearestBasesEntryButNoPair)
{
    const char* engine = CoreScriptNamespaces::Engine;
    ScriptClassPtr engineObject = fake.AddClass(engineImage, engine, CoreScriptClasses::EngineObjectBaseName, nullptr);
    ScriptClassPtr manager = fake.AddClass(engineImage, engine, "ManagerObject", engineObject);
    // An engine class of a native name that does not derive from the base counts as none.
    ScriptClassPtr unrelated = fake.AddClass(engineImage, engine, "GlobalManager", nullptr);

    // The index is a snapshot. Classes added to an image appear in it only after a rebuild, so the
    // classes above have to come first.
    core->RebuildNativeClassIndex();
    // One entry for each registered native class, including those whose entry is null.
    EXPECT_EQ(core->GetNativeClassIndex().size(), TypeRegistry::ClassCount());
    EXPECT_EQ(core->ScriptClassOfNative(ManagerObject::typeRecord), manager);
    EXPECT_EQ(core->ScriptClassOfNative(GlobalManager::typeRecord), manager);  // its own is unrelated
    // ScriptCore has no engine class of its own, and that of GlobalManager does not count, so the
    // search goes on up to ManagerObject.
    EXPECT_EQ(core->ScriptClassOfNative(ScriptCore::typeRecord), manager);
    // Entries are taken from bases only, never from derived classes, and NativeObject has no
    // usable engine class itself.
    EXPECT_EQ(core->ScriptClassOfNative(NativeObject::typeRecord), nullptr);
    EXPECT_EQ(core->ScriptClassOfNativeOrBase(ScriptCore::typeRecord), manager);

    // Three native classes lead to this script class, but the way back gives only the one whose
    // own class it is. Inherited entries make no pair, so the answer is unambiguous.
    EXPECT_EQ(core->NativeTypeOfClass(manager), &ManagerObject::typeRecord);
    EXPECT_EQ(core->NativeTypeOfClass(unrelated), nullptr);
    EXPECT_EQ(core->NativeTypeOfClass(engineObject), nullptr);
    ASSERT_EQ(core->GetNativeTypePairs().size(), 1u);
    // The rebuild also stores the native type record in the runtime class as its user data, so the
    // type can be had from the class without a search of the pairs.
    EXPECT_EQ(GetScriptRuntimeApi().ClassUserData(manager), &ManagerObject::typeRecord);

    // The bridge's slot answers the index.
    InstallScriptBridgeSlots();
    EXPECT_EQ(GetScriptBridgeObjectSlots().ScriptClassOfNativeClass(&ScriptCore::typeRecord), manager);
    EXPECT_EQ(GetScriptBridgeObjectSlots().ScriptClassOfNativeClass(&NativeObject::typeRecord), nullptr);
    // The slots are not part of the fixture, so they are taken out again here and do not stay
    // installed for later tests.
    UninstallScriptBridgeSlots();
}

TEST_F(ScriptCoreTest, ThePairsAreSortedByClassAndOfEqualClassesTheFirstStays)
{
    const char* engine = CoreScriptNamespaces::Engine;
    ScriptClassPtr engineObject = fake.AddClass(engineImage, engine, CoreScriptClasses::EngineObjectBaseName, nullptr);
    ScriptClassPtr manager = fake.AddClass(engineImage, engine, "ManagerObject", engineObject);
    ScriptClassPtr global = fake.AddClass(engineImage, engine, "GlobalManager", manager);
    // Has no engine base class, so it counts as no native object's class. It gets its pair from
    // the type records for non-object types instead.
    ScriptClassPtr collision = fake.AddClass(engineImage, engine, "Collision", nullptr);
    // A common class that is also a native class's own engine class: that class's pair comes
    // first, so it stays.
    core->CommonClasses().ClassWordRef(9) = global;
    // A common class that comes from the core library and not from the engine image still gets a
    // pair.
    core->CommonClasses().ClassWordRef(22) = fake.CoreClass("Single");

    core->RebuildNativeClassIndex();
    const ScriptCore::NativeTypePairs& pairs = core->GetNativeTypePairs();
    // Compares strictly, so two pairs of the same class would fail as well as a wrong order. The
    // casts are there because the order of unrelated pointers is not specified in C++, while that
    // of integers is.
    for (size_t index = 1; index < pairs.size(); ++index)
        EXPECT_LT(reinterpret_cast<uintptr_t>(pairs[index - 1].first), reinterpret_cast<uintptr_t>(pairs[index].first));
    // There are five candidates, since GlobalManager's class turns up twice: as its own engine
    // class and as a common class. Dropping the second leaves four.
    EXPECT_EQ(pairs.size(), 4u);  // ManagerObject, GlobalManager, Collision, Single
    EXPECT_EQ(core->NativeTypeOfClass(global), &GlobalManager::typeRecord);
    EXPECT_EQ(core->NativeTypeOfClass(collision), GetNonObjectTypeRecord(100003));
    EXPECT_EQ(core->NativeTypeOfClass(fake.CoreClass("Single")), GetNonObjectTypeRecord(NonObjectTypeId::Float));
    // Int32 exists in the runtime but was not set as a common class, so nothing pairs it.
    EXPECT_EQ(core->NativeTypeOfClass(fake.CoreClass("Int32")), nullptr);

    // A rebuild without the core assembly's classes empties what the old one found.
    core->Images().assign(1, fake.AddImage("Empty"));
    // The common classes are a source of pairs of their own; left filled, they would bring pairs
    // back even with an empty image.
    core->CommonClasses().Clear();
    core->RebuildNativeClassIndex();
    EXPECT_TRUE(core->GetNativeTypePairs().empty());
    EXPECT_EQ(core->ScriptClassOfNative(GlobalManager::typeRecord), nullptr);
}

// ---- Class info registry --------------------------------------------------------------------

TEST_F(ScriptCoreTest, TheRegistryKeepsTheFirstRecordOfAClassAndDropsItWithItsLastOutsideReference)
{
    ScriptClassPtr klass = fake.AddClass(engineImage, "Game", "Mover", nullptr);
    auto* first = NewLabelled<ScriptClassInfo>(Label76, klass, 0);
    auto* second = NewLabelled<ScriptClassInfo>(Label76, klass, 0);
    first->Acquire();   // an asset: the registry now holds the creation reference
    second->Acquire();  // another record of the class is not registered
    EXPECT_EQ(core->FindClassInfo(klass), first);
    // One reference is the creation reference, now the registry's, and one is the asset's. A count
    // of 1 would mean that only the registry still holds the record.
    EXPECT_EQ(first->ReferenceCount(), 2);

    first->Acquire();  // a behaviour as well
    // Goes from 3 to 2. A release that leaves an outside holder must not touch the registry.
    first->Release();
    EXPECT_EQ(core->FindClassInfo(klass), first);
    // Only a record that nobody outside holds may be dropped here. At a count of 2 the call leaves
    // both the record and its entry alone.
    core->ReleaseClassInfo(klass);  // held outside: nothing happens
    EXPECT_EQ(core->FindClassInfo(klass), first);

    first->Release();  // the last outside reference: the registry drops and destroys it
    EXPECT_EQ(core->FindClassInfo(klass), nullptr);
    EXPECT_TRUE(core->GetClassInfoRegistry().empty());
    second->Release();  // unregistered: goes with its last holder (LeakSanitizer checks)
}

// Covers the two states a registered record can be in when the core is destroyed: held from
// outside, and held by the registry alone.
TEST_F(ScriptCoreTest, RecordsStillHeldWhenTheScriptCoreGoesOutliveIt)
{
    ScriptClassPtr held = fake.AddClass(engineImage, "Game", "Held", nullptr);
    ScriptClassPtr idle = fake.AddClass(engineImage, "Game", "Idle", nullptr);
    auto* heldInfo = NewLabelled<ScriptClassInfo>(Label76, held, 0);
    heldInfo->Acquire();
    auto* idleInfo = NewLabelled<ScriptClassInfo>(Label76, idle, 0);
    // Registers the record without an Acquire, so its creation reference is the only one, and the
    // core's destruction has to free it.
    core->AddClassInfo(idleInfo);  // only the registry holds it
    NativeObject::Destroy(core);
    core = nullptr;
    // The count is still 2: the core drops its entry but does not give back the creation
    // reference. The holder's last release therefore has to work without a registry.
    EXPECT_EQ(heldInfo->ReferenceCount(), 2);
    heldInfo->Release();  // no registry any more: the record goes with its holder
}

// ---- Stored form ----------------------------------------------------------------------------

namespace {

// The version-1 layout: the names, then an older set of further assembly names.
struct VersionOneScriptCore {
    static constexpr int32_t Version = 1;
    // Stays empty in the test, but is stored so that the record has the complete layout of that
    // version.
    DynamicArray<ObjectRef> assets{Label76};
    ScriptCore::AssemblyNames names;
    ScriptCore::AssemblyNames olderSet;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // The field names come from ScriptCore's own constants, so the by-name read looks for
        // exactly what is stored here.
        visitor.RefArray(ScriptCore::ScriptAssetsFieldName, assets, "assets", Label76);
        visitor.StringSequence(ScriptCore::AssemblyNamesFieldName, names, "names");
        visitor.StringArray(ScriptCore::OlderAssemblyNameSetFieldName, olderSet, "older names");
    }
};

// Copies into standard strings, so the names can be compared with plain text lists whatever string
// type the core uses.
std::vector<std::string> Texts(const ScriptCore::AssemblyNames& names)
{
    return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace

TEST_F(ScriptCoreTest, VersionOneNamesKeepASingleNameAndAppendTheOlderSetInTextOrder)
{
    struct Case {
        std::vector<const char*> names;
        std::vector<const char*> olderSet;
        std::vector<std::string> expected;
    };
    // In the first case the older set sorts to Alpha, Legacy, Zeta with the second Zeta dropped;
    // Legacy is listed already, so Alpha and Zeta are appended. In the second, three names trigger
    // the rewrite of positions 0 and 1, User.dll keeps position 2 and only Beta.dll is added. In
    // the third there are no names, so no core assembly name is put in either.
    const Case cases[] = {
        // One name is kept as it is; only names not yet listed are appended, sorted.
        {{"Legacy.dll"}, {"Zeta.dll", "Legacy.dll", "Alpha.dll", "Zeta.dll"}, {"Legacy.dll", "Alpha.dll", "Zeta.dll"}},
        // More than one: name 0 becomes the core assembly and name 1 empty.
        {{"Old.dll", "OldSecond.dll", "User.dll"},
         {"User.dll", "Beta.dll"},
         {ScriptCore::CoreAssemblyName, "", "User.dll", "Beta.dll"}},
        {{}, {"B.dll", "A.dll"}, {"A.dll", "B.dll"}},
    };
    for (const Case& c : cases) {
        VersionOneScriptCore old;
        for (const char* name : c.names)
            old.names.emplace_back(name);
        for (const char* name : c.olderSet)
            old.olderSet.emplace_back(name);
        StoredForm stored;
        // The version is stored with the record, and the conversion depends on it.
        StoreListedRecord(stored, old, "ScriptCore", old.Version);
        // The core starts each case with a name that is in none of the expected lists, so a read
        // that added to the old names instead of replacing them would fail.
        core->SetAssemblyNames(Names({"Stale.dll"}));
        {
            BoundByName reader(stored);
            reader.Read(*core, "ScriptCore");
        }
        EXPECT_EQ(Texts(core->GetAssemblyNames()), c.expected);
    }
}

TEST_F(ScriptCoreTest, CurrentDataIsReadAsStoredAndTruncatedDataStaysBounded)
{
    core->SetAssemblyNames(Names({ScriptCore::CoreAssemblyName, "", "User.dll"}));
    for (const int32_t id : {2, 6})
        core->GetScriptAssets().ids.PushBack(ObjectRef{id});
    DynamicArray<uint8_t> bytes(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(bytes, *core, 0));

    // Changes both lists before the read. With the extra id there are three, and the read has to
    // bring them back to the stored two, so it replaces the list and does not append.
    core->SetAssemblyNames(Names({"Other.dll"}));
    core->GetScriptAssets().ids.PushBack(ObjectRef{8});
    ASSERT_TRUE(ReadObjectFromBuffer(*core, bytes, 0));
    EXPECT_EQ(Texts(core->GetAssemblyNames()), (std::vector<std::string>{ScriptCore::CoreAssemblyName, "", "User.dll"}));
    // A reference to the live list and not a copy, so the checks after the remap see the changed
    // ids through it.
    const DynamicArray<ObjectRef>& ids = core->GetScriptAssets().ids;
    ASSERT_EQ(ids.Size(), 2u);
    EXPECT_EQ(ids[0].instanceId, 2);
    EXPECT_EQ(ids[1].instanceId, 6);

    // The remap visits the list's ids.
    struct Doubling : RemapFunctor {
        int32_t Remap(int32_t instanceId, uint32_t) override { return instanceId * 2; }
    } doubling;
    RemapTransfer remap(0, true);
    remap.SetFunctor(&doubling);
    // The new ids are written back into the same list: 2 becomes 4 and 6 becomes 12.
    core->TransferRemap(remap);
    EXPECT_EQ(ids[0].instanceId, 4);
    EXPECT_EQ(ids[1].instanceId, 12);

    // By name, the current version reads no older field.
    StoredForm stored;
    StoreObject(stored, *core);
    // Overwrites the names again, so that the by-name read has to restore them from the stored
    // form.
    core->SetAssemblyNames(Names({"Other.dll"}));
    {
        BoundByName reader(stored);
        reader.Read(*core, "ScriptCore");
    }
    EXPECT_EQ(Texts(core->GetAssemblyNames()), (std::vector<std::string>{ScriptCore::CoreAssemblyName, "", "User.dll"}));

    // Tries every proper prefix of the data, from no bytes to all but the last, so the input ends
    // once inside or at the edge of each stored field.
    for (uint32_t size = 0; size < bytes.Size(); ++size) {
        DynamicArray<uint8_t> cut(LabelTempThread);
        ASSERT_TRUE(cut.Resize(size));
        std::copy(bytes.begin(), bytes.begin() + size, cut.begin());
        reports.Clear();
        // Even a single missing byte makes the read fail. The same core is used for all sizes, so
        // each read starts from whatever the one before it left.
        EXPECT_FALSE(ReadObjectFromBuffer(*core, cut, 0)) << size;
        // The data holds three names, so a cut-off read may leave fewer but must not make the list
        // longer than that.
        EXPECT_LE(core->GetAssemblyNames().size(), 3u) << size;
    }
}
