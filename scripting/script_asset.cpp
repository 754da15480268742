/*
 * Ties a stored class name to a live script class and keeps the result as one counted
 * ScriptClassInfo reference. Names come in through a read, through SetFromClass or through the
 * conversion of an older identifier, and ResolveClass turns them into a class by asking
 * ScriptCore. AfterRead and OnLoaded share a flag that decides which of them resolves, so that a
 * loading thread leaves that work to the load completion. ScriptAssetList keeps the assets as ids
 * in ascending order, and IdentityText writes a class's full nested name.
 */
#include "scripting/script_asset.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/memory/memory_label.h"
#include "core/threads/thread_identity.h"
#include "objects/object_ref.h"
#include "objects/native_class_registration.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_class_info.h"
#include "scripting/script_core.h"

// ===== ScriptAsset =====

void ScriptAsset::RegisterClass()
{
    RegisterNativeClass<ScriptAsset, TextAsset>("ScriptAsset");
}

ScriptAsset::~ScriptAsset()
{
    ReleaseClassInfo();
}

ScriptAsset* ScriptAsset::CreateForClass(ScriptClassPtr klass)
{
    NativeObject* made = ProduceObject(&typeRecord, 0, Label50, CreateMode::Normal);
    if (made == nullptr)
        return nullptr;
    ScriptAsset* asset = static_cast<ScriptAsset*>(made);
    // The order counts: Reset clears the fields, SetFromClass fills in the names, and OnLoaded
    // resolves from those names. The class pointer itself is not bound; it is found again by
    // assembly, namespace and name.
    asset->Reset();
    asset->SetFromClass(klass);
    asset->OnLoaded(LoadMode::MadeByCode);
    return asset;
}

ScriptClassPtr ScriptAsset::Class() const
{
    return classInfo != nullptr ? classInfo->klass : nullptr;
}

int32_t ScriptAsset::ClassStatus() const
{
    return classInfo != nullptr ? classInfo->status : ScriptClassStatus::NotComputed;
}

void ScriptAsset::ResolveClass()
{
    resolveAtLoadCompletion = false;
    const ScriptClassPtr klass = ScriptCore::ClassFromAssembly(className.c_str(), nameSpace.c_str(), assemblyName.c_str());
    ReleaseClassInfo();
    ScriptClassInfo* info = ScriptClassInfo::GetOrCreate(klass, flag, this, executionOrder);
    // GetOrCreate hands over a registered record without a reference of ours, a new one with
    // its creation reference: the registry takes that one over through Acquire.
    info->Acquire();
    classInfo = info;
}

void ScriptAsset::ReleaseClassInfo()
{
    // The field is emptied before the reference is given back, so a second call finds null and
    // does nothing. WillDestroy and the destructor both rely on this, and the one reference is
    // released once.
    ScriptClassInfo* info = classInfo;
    classInfo = nullptr;
    if (info != nullptr)
        info->Release();
}

void ScriptAsset::SetFromClass(ScriptClassPtr klass)
{
    // A null class leaves all three names empty. The execution order is not touched here;
    // CreateForClass has zeroed it through Reset.
    SetName("");
    className.assign(klass != nullptr ? ScriptClass::Name(klass) : "");
    nameSpace.assign(klass != nullptr ? ScriptClass::Namespace(klass) : "");
    assemblyName.assign(klass != nullptr ? ScriptClass::AssemblyName(klass) : "");
    flag = 0;
    contentHash = Hash128{};
    if (ScriptCore* core = ScriptCore::Get())
        core->GetScriptAssets().Insert(this);
}

CoreString ScriptAsset::FullClassName() const
{
    if (nameSpace.empty())
        return className;
    CoreString full = nameSpace;
    full += '.';
    full += className;
    return full;
}

void ScriptAsset::OnLoaded(LoadMode mode)
{
    TextAsset::OnLoaded(mode);
    // Example: a read on a loading thread set the flag, so this resolves even with Bit2; a read on
    // the main thread left it false, so Bit2 skips a second resolve. ResolveClass clears the flag.
    if (!HasAnyLoadBit(mode, LoadMode::Bit2) || resolveAtLoadCompletion)
        ResolveClass();
}

void ScriptAsset::AfterRead()
{
    TextAsset::AfterRead();
    if (CurrentThreadIsMainThread())
        ResolveClass();
    else
        resolveAtLoadCompletion = true;
}

void ScriptAsset::Reset()
{
    TextAsset::Reset();
    executionOrder = 0;
    contentHash = Hash128{};
    className.clear();
    nameSpace.clear();
    assemblyName.clear();
    flag = 0;
}

void ScriptAsset::WillDestroy()
{
    ReleaseClassInfo();
    TextAsset::WillDestroy();
}

void ScriptAsset::ConvertAssemblyIdentifier(const CoreString& identifier)
{
    if (identifier == CoreAssemblyIdentifier) {
        assemblyName.assign(ScriptCore::CoreAssemblyName);
        nameSpace.assign(CoreScriptNamespaces::Engine);
    } else if (identifier == SecondAssemblyIdentifier) {
        assemblyName.assign(SecondAssemblyName);
        nameSpace.assign(SecondAssemblyNamespace);
    } else {
        // Identifier "Game" becomes "Scripts-Game.dll". The namespace stays as it was read, while
        // the two engine identifiers replace it.
        assemblyName.assign(UserAssemblyPrefix);
        assemblyName += identifier;
        assemblyName += UserAssemblySuffix;
    }
}

// ===== ScriptAssetList =====

namespace {

ScriptAsset* AssetOf(const ObjectRef& reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(ScriptAsset::typeRecord) ? static_cast<ScriptAsset*>(object)
                                                                                 : nullptr;
}

}  // namespace

ScriptAsset* ScriptAssetList::FindByClassName(const char* name) const
{
    // A null name is searched as the empty name, since a string_view must not be built from null.
    const std::string_view wanted = name != nullptr ? std::string_view(name) : std::string_view();
    for (const ObjectRef& reference : ids) {
        ScriptAsset* asset = AssetOf(reference);
        if (asset != nullptr && std::string_view(asset->ClassName()) == wanted)
            return asset;
    }
    return nullptr;
}

ScriptAsset* ScriptAssetList::FindByClass(ScriptClassPtr klass) const
{
    for (const ObjectRef& reference : ids) {
        ScriptAsset* asset = AssetOf(reference);
        if (asset != nullptr && asset->Class() == klass)
            return asset;
    }
    return nullptr;
}

// Keeps ids ascending and free of duplicates, which the binary search depends on. Inserting 30
// into 10, 20, 40 gives at = 2; the array grows to four, one element moves from 2 to 3, and 30
// goes into 2.
void ScriptAssetList::Insert(const ScriptAsset* asset)
{
    const int32_t id = asset != nullptr ? asset->GetInstanceId() : 0;
    const ObjectRef* position = std::lower_bound(ids.begin(), ids.end(), id,
                                                 [](const ObjectRef& reference, int32_t value) {
                                                     return reference.instanceId < value;
                                                 });
    if (position != ids.end() && position->instanceId == id)
        return;
    // Taken as an index because PushBack may move the storage, after which position would dangle.
    const uint32_t at = static_cast<uint32_t>(position - ids.begin());
    if (!ids.PushBack(ObjectRef{id}))
        return;
    std::memmove(static_cast<void*>(ids.begin() + at + 1), ids.begin() + at, (ids.Size() - 1 - at) * sizeof(ObjectRef));
    ids[at] = ObjectRef{id};
}

// ===== Class identity =====

std::string ScriptClass::IdentityText(ScriptClassPtr klass)
{
    if (klass == nullptr)
        return std::string();
    std::vector<const char*> path;
    ScriptClassPtr outermost = klass;
    // Walks outwards from the class, so path holds the innermost name first and the loop below
    // reads it backwards. Inner within Outer, namespace Game, assembly A.dll gives "[A.dll]
    // Game::Outer/Inner". Assembly and namespace are taken from the outermost class.
    for (ScriptClassPtr walk = klass; walk != nullptr; walk = NestingClass(walk)) {
        path.push_back(Name(walk));
        outermost = walk;
    }
    std::string text = "[";
    text += AssemblyName(outermost);
    text += "] ";
    text += Namespace(outermost);
    text += "::";
    for (auto name = path.rbegin(); name != path.rend(); ++name) {
        if (name != path.rbegin())
            text += '/';
        text += *name;
    }
    return text;
}
