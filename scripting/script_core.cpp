/*
 * Finds script classes and methods by name, pairs native type records with script classes in both
 * directions, and owns the registry of class info records. Name lookups narrow down to
 * ClassFromAssembly, which picks the image; failures come back as null or an empty handle, and
 * only FindClassOrReport and FindMethod report them. RebuildNativeClassIndex reads the Boolean,
 * Int32 and Float classes that BuildCommonClasses fills, so the common table has to be built first
 * for those pairs to exist. Work that needs the script runtime is skipped while none is installed.
 */
#include "scripting/script_core.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/log/log.h"
#include "core/log/report.h"
#include "core/text/path_utilities.h"
#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "objects/non_object_types.h"
#include "objects/native_class_registration.h"
#include "runtime/native_plugins.h"
#include "scripting/core_script_classes.h"
#include "scripting/native_library_hooks.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_class_info.h"
#include "scripting/script_type_handle_classes.h"

namespace {

// The per-class user-data word's offset, answered by the runtime when a script core is made.
int32_t classUserDataOffset = -1;

// Asked before the runtime's function table is used, so lookups without a runtime answer null and
// do not call through it.
bool RuntimeReady()
{
    return ScriptRuntimeApiInstalled();
}

// Building a string_view from a null pointer is undefined, so null becomes the empty view.
std::string_view View(const char* text)
{
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// Any part may be null and then shows as empty quotes, as in assembly 'A', namespace '', class
// 'B'.
CoreString ClassDescription(const char* assemblyName, const char* nameSpace, const char* className)
{
    CoreString text("assembly '");
    text += View(assemblyName);
    text += "', namespace '";
    text += View(nameSpace);
    text += "', class '";
    text += View(className);
    text += "'";
    return text;
}

// A name the runtime may resolve on its own: no folder part, no parent step.
bool IsBareAssemblyName(std::string_view name)
{
    // Single dots are allowed, so "Game.Logic" passes, while "Sub/Game", "..Game" and the empty
    // name are refused.
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

ScriptClassPtr NestedClassNamed(ScriptClassPtr outer, std::string_view name)
{
    std::vector<ScriptClassPtr> nested;
    ScriptClass::NestedClasses(outer, nested);
    for (ScriptClassPtr candidate : nested) {
        // Compares simple names only; FindClass takes care of the outer part of the path.
        if (View(ScriptClass::Name(candidate)) == name)
            return candidate;
    }
    return nullptr;
}

bool DerivesFromEngineBase(ScriptClassPtr klass, ScriptClassPtr engineBase)
{
    // A missing engine base makes this false for every class, so a rebuild without it leaves no
    // native class with a script class.
    return klass != nullptr && engineBase != nullptr && ScriptClass::DerivesFrom(klass, engineBase);
}

// ---- The common class table's classes and methods ----------------------------------------

struct CommonClassEntry {
    // The position handed to ClassWordRef, which decides where the found class is stored; the
    // order of the table itself does not matter.
    int32_t word;
    const char* nameSpace;
    const char* name;
};

// Word 23 is absent because its class is not looked up by name: BuildCommonClasses derives it from
// Single once the other words are filled.
constexpr CommonClassEntry CommonClassEntries[] = {
    {2, ScriptCore::CollectionsNamespace, "IEnumerator"},
    {3, ScriptCore::SystemNamespace, "Object"},
    {4, ScriptCore::SystemNamespace, "String"},
    {5, ScriptCore::SystemNamespace, "Byte"},
    {6, ScriptCore::SystemNamespace, "Char"},
    {7, ScriptCore::SystemNamespace, "Int16"},
    {8, ScriptCore::SystemNamespace, "UInt16"},
    {9, ScriptCore::SystemNamespace, "Int32"},
    {10, ScriptCore::SystemNamespace, "UInt32"},
    {11, ScriptCore::SystemNamespace, "Boolean"},
    {12, ScriptCore::SystemNamespace, "Delegate"},
    {13, ScriptCore::SystemNamespace, "Int64"},
    {14, ScriptCore::SystemNamespace, "UInt64"},
    {15, ScriptCore::SystemNamespace, "SByte"},
    {16, ScriptCore::SystemNamespace, "Array"},
    {17, ScriptCore::SystemNamespace, "Enum"},
    {18, ScriptCore::SystemNamespace, "ValueType"},
    {19, ScriptCore::SystemNamespace, "Type"},
    {20, ScriptCore::SystemNamespace, "Exception"},
    {21, ScriptCore::SystemNamespace, "Attribute"},
    {22, ScriptCore::SystemNamespace, "Single"},
    {24, ScriptCore::SystemNamespace, "Double"},
};
static_assert(std::size(CommonClassEntries) == CommonScriptClasses::ClassCount - 1,
              "every class word but the array class of word 22 is looked up by name");

struct CommonMethodEntry {
    const char* className;
    const char* methodName;
};

// The index of an entry is also its index in the methods table, so the order matters here.
// IEnumerable has no class word of its own and is looked up just for its method.
constexpr CommonMethodEntry CommonMethodEntries[CommonScriptClasses::MethodCount] = {
    {"IEnumerator", "MoveNext"},
    {"IEnumerator", "get_Current"},
    {"IEnumerable", "GetEnumerator"},
};

// The engine classes paired with a native type besides those of the native classes.
struct ExtraPair {
    const char* engineClassName;
    int32_t persistentId;
};
// Their records come from GetNonObjectTypeRecord, not from the walk over records derived from
// NativeObject, so they get a pair but no class index entry and no user data.
constexpr ExtraPair ExtraEnginePairs[] = {
    {"Collision", 100003},
    {"Collision2D", 100004},
};

}  // namespace

// ---- Common class table ---------------------------------------------------------------------

bool CommonScriptClasses::IsEmpty() const
{
    // One filled entry of any sort makes the table non-empty, so a table in which only some
    // lookups succeeded does not count as empty.
    if (engineImage != nullptr || runtimeWord != nullptr)
        return false;
    for (ScriptClassPtr klass : classes) {
        if (klass != nullptr)
            return false;
    }
    for (const ScriptMethodHandle& method : methods) {
        if (!method.IsEmpty())
            return false;
    }
    return true;
}

// ---- Registration, construction, destruction -----------------------------------------------

void ScriptCore::RegisterClass()
{
    // Takes the name from the manager table's slot, so the registered class and the slot cannot
    // drift apart.
    RegisterNativeClass<ScriptCore, GlobalManager>(GlobalManagerTable::SlotClassNames[GlobalManagerSlot]);
}

ScriptCore::ScriptCore(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode)
{
    SetGlobalManager(GlobalManagerSlot, this);
    if (RuntimeReady())
        InstallNativeLibraryHooks(NativePluginFolder());
    commonClasses.Clear();
    // Without a runtime the offset keeps its earlier value, which is -1 if no script core was ever
    // made with a runtime installed.
    if (RuntimeReady())
        classUserDataOffset = GetScriptRuntimeApi().ClassUserDataOffset();
}

ScriptCore::~ScriptCore()
{
    // A runtime started later may place other classes where these were.
    ForgetTypeHandleClasses();
    // Records still registered keep their outside holders; the registry's own reference of a
    // record nobody else holds goes now.
    ClassInfoRegistry registered;
    // Emptying the member before releasing means that a release which looks into the registry
    // finds it empty and cannot disturb the loop over the records.
    registered.swap(classInfos);
    for (auto& [klass, info] : registered) {
        (void)klass;
        if (info->ReferenceCount() == 1)
            info->Release();
    }
}

ScriptCore* ScriptCore::Get()
{
    NativeObject* manager = GetGlobalManager(GlobalManagerSlot);
    // The slot's object is checked for its type before the cast, so an empty slot or a manager of
    // another type gives null.
    return manager != nullptr && manager->IsDerivedFrom(typeRecord) ? static_cast<ScriptCore*>(manager) : nullptr;
}

void ScriptCore::WillDestroy()
{
    // The log is detached from the script stack traces before the manager leaves its table, so a
    // message logged from here on asks no provider.
    Log::SetScriptStackTraceProvider(nullptr);
    GlobalManagerTable::RemoveManager(this);
}

int32_t ScriptCore::ClassUserDataOffset()
{
    return classUserDataOffset;
}

// ---- Lookups by name --------------------------------------------------------------------------

ScriptClassPtr ScriptCore::ClassFromAssembly(const char* className, const char* nameSpace, const char* assemblyName)
{
    // A null namespace is accepted and later read as the empty one; a null class or assembly name
    // is not.
    if (!RuntimeReady() || className == nullptr || assemblyName == nullptr)
        return nullptr;
    const std::string_view name(assemblyName);
    ScriptImagePtr image = nullptr;
    // The core library is answered first because it needs neither a ScriptCore object nor the list
    // of assembly names.
    if (name == CoreLibraryName) {
        image = ScriptApi::CoreImage();
    } else {
        const ScriptCore* core = Get();
        const AssemblyNames* names = core != nullptr ? &core->assemblyNames : nullptr;
        // The default iterator is only a placeholder: the next condition tests names before
        // comparing, since iterators that do not belong to the same list must not be compared.
        const auto listed = names != nullptr ? std::find(names->begin(), names->end(), name) : AssemblyNames::const_iterator{};
        if (names != nullptr && listed != names->end()) {
            // The two lists run in parallel: the name at index 2 uses images[2]. If images is
            // shorter, or that entry is null, the lookup fails without asking the runtime for the
            // assembly.
            const size_t index = static_cast<size_t>(listed - names->begin());
            image = index < core->images.size() ? core->images[index] : nullptr;
        } else {
            // Names come from stored data: only a bare assembly name reaches the runtime.
            if (!IsBareAssemblyName(name))
                return nullptr;
            // Only the assembly extension is cut. The last part of "Game.Logic" belongs to the
            // name, and removing it would ask for another assembly.
            const CoreString runtimeName =
                PathGetExtension(name) == AssemblyExtension ? PathDeleteExtension(name) : CoreString(name);
            const ScriptRuntimeApi& api = GetScriptRuntimeApi();
            ScriptAssemblyName parsed;
            // An answer of 0 means the name could not be parsed; the parsed structure is freed on
            // this path too.
            if (api.ParseAssemblyName(runtimeName.c_str(), &parsed) == 0) {
                api.FreeAssemblyName(&parsed);
                return nullptr;
            }
            ScriptAssemblyPtr assembly = api.LoadAssemblyByName(&parsed);
            // Freed only after the load, which still reads it, and before the result is tested, so
            // that both outcomes release it.
            api.FreeAssemblyName(&parsed);
            image = assembly != nullptr ? api.AssemblyImage(assembly) : nullptr;
        }
    }
    if (image == nullptr)
        return nullptr;
    return ScriptImage::FindClass(image, nameSpace != nullptr ? nameSpace : "", className);
}

// Accepts nested classes as a path with slashes. "Outer/Inner" finds Outer in the assembly and
// then Inner among its nested classes. An empty part, as in "/Inner" or "Outer/", gives null.
ScriptClassPtr ScriptCore::FindClass(const char* assemblyName, const char* nameSpace, const char* className)
{
    if (className == nullptr)
        return nullptr;
    const std::string_view path(className);
    size_t end = path.find('/');
    const std::string_view outerName = path.substr(0, end);
    if (outerName.empty())
        return nullptr;
    // The copy is needed because the view may end at a slash inside the longer text, while the
    // lookup takes a zero-terminated string.
    ScriptClassPtr klass = ClassFromAssembly(CoreString(outerName).c_str(), nameSpace, assemblyName);
    while (klass != nullptr && end != std::string_view::npos) {
        const size_t begin = end + 1;
        end = path.find('/', begin);
        // For "A/B" end is first 1, so begin is 2; no further slash is found, the part is "B" and
        // end becomes npos, which stops the loop after this step.
        const std::string_view part = path.substr(begin, end == std::string_view::npos ? end : end - begin);
        if (part.empty())
            return nullptr;
        klass = NestedClassNamed(klass, part);
    }
    return klass;
}

ScriptClassPtr ScriptCore::FindClassOrReport(const char* assemblyName, const char* nameSpace, const char* className)
{
    ScriptClassPtr klass = FindClass(assemblyName, nameSpace, className);
    if (klass == nullptr) {
        const CoreString message = "Script class not found: " + ClassDescription(assemblyName, nameSpace, className);
        ReportAt(message.c_str(), ReportMode::Error);
    }
    return klass;
}

ScriptMethodHandle ScriptCore::TryFindMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                             const char* methodName)
{
    ScriptClassPtr klass = FindClass(assemblyName, nameSpace, className);
    // Fails silently for a missing class and for a null method name alike; FindMethod is the
    // variant that reports.
    if (klass == nullptr || methodName == nullptr)
        return ScriptMethodHandle{};
    return ScriptClass::FindMethod(klass, methodName, -1, ScriptMethodFilter::Any);
}

ScriptMethodHandle ScriptCore::FindMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                          const char* methodName)
{
    const ScriptMethodHandle method = TryFindMethod(assemblyName, nameSpace, className, methodName);
    // The message names method and class together, because an empty handle does not tell which of
    // the two was missing.
    if (method.IsEmpty()) {
        CoreString message("Script method not found: method '");
        message += View(methodName);
        message += "' of ";
        message += ClassDescription(assemblyName, nameSpace, className);
        ReportAt(message.c_str(), ReportMode::Error);
    }
    return method;
}

ScriptClassPtr ScriptCore::FindEngineClass(const char* nativeClassName)
{
    // The first namespace that has the class wins, so the order of the list decides between
    // classes of the same name.
    for (const char* nameSpace : CoreScriptNamespaces::EngineClassNamespaces) {
        if (ScriptClassPtr klass = ClassFromAssembly(nativeClassName, nameSpace, CoreAssemblyName))
            return klass;
    }
    return nullptr;
}

// ---- Images -----------------------------------------------------------------------------------

int32_t ScriptCore::ImageIndex(ScriptImagePtr image) const
{
    // Without this test a null image would match a null entry of the list and get a valid index.
    if (image == nullptr)
        return -1;
    const auto found = std::find(images.begin(), images.end(), image);
    return found != images.end() ? static_cast<int32_t>(found - images.begin()) : -1;
}

// ---- Native classes ---------------------------------------------------------------------------

ScriptClassPtr ScriptCore::ScriptClassOfNative(const TypeRecord& record) const
{
    // The table has the size of the last rebuild. Before the first one, or for an index beyond it,
    // the answer is null and not a read past the end.
    if (!record.HasClassIndex() || static_cast<size_t>(record.classIndex) >= nativeClassIndex.size())
        return nullptr;
    return nativeClassIndex[static_cast<size_t>(record.classIndex)];
}

ScriptClassPtr ScriptCore::ScriptClassOfNativeOrBase(const TypeRecord& record) const
{
    // Tries the record itself, then each base in turn. NativeObject is still tried before the walk
    // stops at it.
    for (const TypeRecord* current = &record; current != nullptr; current = current->base) {
        if (ScriptClassPtr klass = ScriptClassOfNative(*current))
            return klass;
        if (current == &NativeObject::typeRecord)
            break;
    }
    return nullptr;
}

const TypeRecord* ScriptCore::NativeTypeOfClass(ScriptClassPtr klass) const
{
    const ClassAddressLess less;
    // The binary search needs the pairs sorted with ClassAddressLess, the order
    // RebuildNativeClassIndex leaves them in; code that adds a pair elsewhere must keep it.
    const auto found = std::lower_bound(nativeTypePairs.begin(), nativeTypePairs.end(), klass,
                                        [&](const NativeTypePair& pair, ScriptClassPtr wanted) {
                                            return less(pair.first, wanted);
                                        });
    // The search stops at the first class not below the wanted one, which may be another class, so
    // equality still has to be tested.
    return found != nativeTypePairs.end() && found->first == klass ? found->second : nullptr;
}

void ScriptCore::ClearNativeClassIndex()
{
    // Until the next rebuild the lookups over these tables answer null; user data already set on
    // script classes is left in place.
    nativeClassIndex.clear();
    nativeTypePairs.clear();
}

void ScriptCore::RebuildNativeClassIndex()
{
    DynamicArray<const TypeRecord*> natives(Label68);
    TypeRegistry::FindDerivedRecords(NativeObject::typeRecord, natives, 0);
    // Every entry is recomputed: an entry left from before a reload would name a class of
    // the old assemblies.
    nativeClassIndex.assign(TypeRegistry::ClassCount(), nullptr);
    nativeTypePairs.clear();
    // Both tables are already reset here, so without a runtime the lookups answer null and do not
    // show old classes.
    if (!RuntimeReady())
        return;

    ScriptClassPtr engineBase = ClassFromAssembly(CoreScriptClasses::EngineObjectBaseName,
                                                  CoreScriptNamespaces::Engine, CoreAssemblyName);
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    for (const TypeRecord* native : natives) {
        ScriptClassPtr own = FindEngineClass(native->name);
        const bool ownDerives = DerivesFromEngineBase(own, engineBase);
        // A native type with its own engine class uses that one. Otherwise the nearest base with a
        // fitting class serves: if C has none and its base B has, the entry of C is B's class.
        ScriptClassPtr entry = ownDerives ? own : nullptr;
        if (!ownDerives && native != &NativeObject::typeRecord) {
            for (const TypeRecord* base = native->base; base != nullptr; base = base->base) {
                ScriptClassPtr candidate = FindEngineClass(base->name);
                if (DerivesFromEngineBase(candidate, engineBase)) {
                    entry = candidate;
                    break;
                }
                // Tested after the lookup, so NativeObject itself is the last candidate.
                if (base == &NativeObject::typeRecord)
                    break;
            }
        }
        if (native->HasClassIndex() && static_cast<size_t>(native->classIndex) < nativeClassIndex.size())
            nativeClassIndex[static_cast<size_t>(native->classIndex)] = entry;
        // Only a type's own class gets a pair and user data. An inherited class is skipped, as it
        // must lead back to the base type it belongs to and not to one of the types borrowing it.
        if (ownDerives) {
            nativeTypePairs.emplace_back(own, native);
            // Gives the runtime's class the record directly, in the word whose offset
            // ClassUserDataOffset answers.
            api.SetClassUserData(own, const_cast<TypeRecord*>(native));
        }
    }

    for (const ExtraPair& extra : ExtraEnginePairs) {
        const TypeRecord* record = GetNonObjectTypeRecord(extra.persistentId);
        if (ScriptClassPtr klass = FindEngineClass(extra.engineClassName); klass != nullptr && record != nullptr)
            nativeTypePairs.emplace_back(klass, record);
    }
    // Read from the common class table; classes that are still null there are skipped below.
    const std::pair<ScriptClassPtr, int32_t> commonPairs[] = {
        {commonClasses.Boolean(), NonObjectTypeId::Boolean},
        {commonClasses.Int32(), NonObjectTypeId::Integer},
        {commonClasses.Float(), NonObjectTypeId::Float},
    };
    for (const auto& [klass, persistentId] : commonPairs) {
        const TypeRecord* record = GetNonObjectTypeRecord(persistentId);
        if (klass != nullptr && record != nullptr)
            nativeTypePairs.emplace_back(klass, record);
    }

    const ClassAddressLess less;
    // The sort must be stable: it keeps equal classes in the order they were added, which the
    // removal of duplicates below depends on.
    std::stable_sort(nativeTypePairs.begin(), nativeTypePairs.end(),
                     [&](const NativeTypePair& a, const NativeTypePair& b) { return less(a.first, b.first); });
    // Of equal classes the first pair stays: a native class's own pair before the extras.
    nativeTypePairs.erase(std::unique(nativeTypePairs.begin(), nativeTypePairs.end(),
                                      [](const NativeTypePair& a, const NativeTypePair& b) {
                                          return a.first == b.first;
                                      }),
                          nativeTypePairs.end());
}

// ---- Class info registry ------------------------------------------------------------------------

ScriptClassInfo* ScriptCore::FindClassInfo(ScriptClassPtr klass) const
{
    const auto found = classInfos.find(klass);
    // Hands out the registry's pointer without adding a reference; a caller that keeps it has to
    // hold one of its own.
    return found != classInfos.end() ? found->second : nullptr;
}

void ScriptCore::AddClassInfo(ScriptClassInfo* info)
{
    if (info != nullptr)
        classInfos.emplace(info->registryClass, info);
}

void ScriptCore::ReleaseClassInfo(ScriptClassPtr klass)
{
    const auto found = classInfos.find(klass);
    // A count above 1 means someone besides the registry still holds the record, so it stays
    // registered and can be found again.
    if (found == classInfos.end() || found->second->ReferenceCount() > 1)
        return;
    // The pointer is taken out first because erasing ends the iterator, and the entry goes before
    // the release so that the registry never names a destroyed record.
    ScriptClassInfo* info = found->second;
    classInfos.erase(found);
    info->Release();
}

// ---- Common class table -------------------------------------------------------------------------

void ScriptCore::BuildCommonClasses()
{
    // Runs even when no runtime is installed, since it stands before the test.
    ScriptClassCache::RunBuildCallbacks();
    if (!RuntimeReady())
        return;
    ScriptClassPtr engineBase = CoreClasses().EngineObjectBase();
    commonClasses.engineImage = engineBase != nullptr ? ScriptClass::Image(engineBase) : nullptr;
    // A missing class is reported and leaves its word null, and the loop goes on, so one failure
    // does not cost the other classes.
    for (const CommonClassEntry& entry : CommonClassEntries)
        commonClasses.ClassWordRef(entry.word) = FindClassOrReport(CoreLibraryName, entry.nameSpace, entry.name);
    for (int32_t index = 0; index < CommonScriptClasses::MethodCount; ++index) {
        const CommonMethodEntry& entry = CommonMethodEntries[index];
        commonClasses.methods[index] =
            FindMethod(CoreLibraryName, CollectionsNamespace, entry.className, entry.methodName);
    }
    commonClasses.runtimeWord = GetScriptRuntimeApi().CoreObjectClass();
    // Must follow the loop, which fills the Single class this array class is made from; without
    // Single the array word is null too.
    ScriptClassPtr single = commonClasses.Float();
    commonClasses.ClassWordRef(23) = single != nullptr ? ScriptArray::ClassOf(single, 1) : nullptr;
}

// ---- Stored fields ------------------------------------------------------------------------------

void ScriptCore::BeforeRead()
{
    // Empties the stored lists before they are filled again, so entries from an earlier read do
    // not remain beside the new ones.
    scriptAssets.ids.Resize(0);
    assemblyNames.clear();
}

void ScriptCore::ConvertVersionOneNames(const AssemblyNames& olderNames)
{
    // The size test guards both fixed positions. The second name is blanked and not erased, so the
    // names after it keep their indices.
    if (assemblyNames.size() > 1) {
        assemblyNames[CoreAssemblyIndex] = CoreAssemblyName;
        assemblyNames[SecondAssemblyIndex].clear();
    }
    AssemblyNames sorted(olderNames);
    std::sort(sorted.begin(), sorted.end());
    for (const CoreString& name : sorted) {
        // Names already listed are skipped and new ones go to the end, so existing indices stay
        // valid. With "X" listed, the older names Z, Y, X add "Y" and then "Z"; a name given twice
        // is added once.
        if (std::find(assemblyNames.begin(), assemblyNames.end(), name) == assemblyNames.end())
            assemblyNames.push_back(name);
    }
}
