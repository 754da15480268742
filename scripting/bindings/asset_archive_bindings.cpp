// Engine.Core.AssetArchive: the members of an opened archive: its main asset, loading assets by
// name and type (at once or in the background), its names and scene paths, unloading. Loads
// from an archive whose storage is gone raise before anything is loaded. The loads take the
// type as its handle, whose class is remembered, so a script loading many assets of one type
// asks the runtime for the class once.

#include <string>
#include <string_view>

#include "core/containers/dynamic_array.h"
#include "core/text/string_utilities.h"
#include "files/assets/asset_archive.h"
#include "runtime/archive_asset_load_operation.h"
#include "runtime/asset_archive_unload.h"
#include "scripting/bindings/async_operation_object.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_array.h"
#include "scripting/script_core.h"

namespace {

using Binding::ThisOrThrow;

constexpr const char* AssetRequestClassName = "AssetArchiveAssetRequest";

bool IsUnloadedArchive(const AssetArchive& archive) { return archive.Storage() == nullptr; }

// The archive of a load: a null receiver raises null-reference, an unloaded one
// invalid-operation, and a null type null-reference, all before anything is loaded.
AssetArchive& LoadableOrThrow(ScriptObjectPtr self, const void* type)
{
    AssetArchive& archive = ThisOrThrow<AssetArchive>(self);
    if (IsUnloadedArchive(archive))
        ScriptException::ThrowD("The asset archive '%s' was unloaded: nothing can be loaded from it",
                                archive.ArchiveName().Data());
    ScriptException::ThrowIfNullArgument(type);
    return archive;
}

ScriptObjectPtr NewAssetRequest(AssetArchive& archive, ScriptStringArg name, const void* type, bool firstOnly)
{
    ArchiveAssetLoadOperation* operation =
        ArchiveAssetLoadOperation::Create(archive, name.ToStdString(), ScriptClass::FromTypeHandle(type), firstOnly);
    const ScriptClassPtr klass =
        ScriptCore::FindClass(ScriptCore::CoreAssemblyName, CoreScriptNamespaces::Engine, AssetRequestClassName);
    return AsyncOperationObject::NewOfClass(klass, operation);
}

ScriptArrayPtr NewObjectArray(const DynamicArray<NativeObject*>& objects)
{
    const ScriptClassPtr element = ScriptCore::CoreClasses().EngineObjectBase();
    if (element == nullptr)
        ScriptException::ThrowD("The script class %s is missing", CoreScriptClasses::EngineObjectBaseName);
    ScriptArrayPtr array = ScriptArray::New(element, int32_t(sizeof(ScriptObjectPtr)), objects.Size());
    ScriptArray::FromNativeObjects(array, objects.Data(), objects.Size(), 0);
    return array;
}

ScriptObjectPtr GetMainAsset(ScriptObjectPtr self) { return Binding::WrapperOf(ThisOrThrow<AssetArchive>(self).GetMainAsset()); }

int32_t IsUnloaded(ScriptObjectPtr self) { return IsUnloadedArchive(ThisOrThrow<AssetArchive>(self)); }

ScriptObjectPtr LoadAsset(ScriptObjectPtr self, ScriptStringArg name, const void* type)
{
    AssetArchive& archive = LoadableOrThrow(self, type);
    // Kept between calls, so a path longer than the short-string size takes no block per load.
    // The archive reads the name only to find its entries, before any load can run a script
    // that loads again on this thread.
    thread_local std::string path;
    name.ToStdStringInto(path);
    return Binding::WrapperOf(archive.LoadAsset(path, ScriptClass::FromTypeHandle(type)));
}

ScriptObjectPtr LoadAssetAsync(ScriptObjectPtr self, ScriptStringArg name, const void* type)
{
    return NewAssetRequest(LoadableOrThrow(self, type), name, type, true);
}

// An empty name takes every entry of the archive.
ScriptArrayPtr LoadAssetWithSubAssets(ScriptObjectPtr self, ScriptStringArg name, const void* type)
{
    AssetArchive& archive = LoadableOrThrow(self, type);
    DynamicArray<NativeObject*> found(LabelTempThread);
    archive.LoadAllAssets(name.ToStdString(), ScriptClass::FromTypeHandle(type), found);
    return NewObjectArray(found);
}

ScriptObjectPtr LoadAssetWithSubAssetsAsync(ScriptObjectPtr self, ScriptStringArg name, const void* type)
{
    return NewAssetRequest(LoadableOrThrow(self, type), name, type, false);
}

void Unload(ScriptObjectPtr self, int32_t unloadAllLoadedObjects)
{
    UnloadAssetArchive(ThisOrThrow<AssetArchive>(self), Binding::ToBool(unloadAllLoadedObjects));
}

int32_t Contains(ScriptObjectPtr self, ScriptStringArg name)
{
    const AssetArchive& archive = ThisOrThrow<AssetArchive>(self);
    const CoreString lower = StringToLowerAscii(name.ToStdString());
    const AssetArchive::EntryRange found = archive.FindByPath(std::string_view(lower.data(), lower.size()));
    return found.first != found.second;
}

ScriptArrayPtr GetAllAssetNames(ScriptObjectPtr self)
{
    const AssetArchive& archive = ThisOrThrow<AssetArchive>(self);
    AssetArchive::TextList names;
    if (!IsUnloadedArchive(archive))
        archive.GetAssetNames(names);
    return Binding::StringVectorToArray(names);
}

ScriptArrayPtr GetAllScenePaths(ScriptObjectPtr self)
{
    AssetArchive::TextList paths;
    ThisOrThrow<AssetArchive>(self).GetScenePaths(paths);
    return Binding::StringVectorToArray(paths);
}

#define ARCHIVE_CALL(function) BindNativeCall<&function>("Engine.Core.AssetArchive::" #function)

const NativeCallBinding Calls[] = {
    ARCHIVE_CALL(GetMainAsset),
    ARCHIVE_CALL(IsUnloaded),
    ARCHIVE_CALL(LoadAsset),
    ARCHIVE_CALL(LoadAssetAsync),
    ARCHIVE_CALL(LoadAssetWithSubAssets),
    ARCHIVE_CALL(LoadAssetWithSubAssetsAsync),
    ARCHIVE_CALL(Unload),
    ARCHIVE_CALL(Contains),
    ARCHIVE_CALL(GetAllAssetNames),
    ARCHIVE_CALL(GetAllScenePaths),
    NativeCallBinding::EndMark(),
};

#undef ARCHIVE_CALL

}  // namespace

void AssetArchiveBindings::Register() { RegisterNativeCallTable(Calls); }
