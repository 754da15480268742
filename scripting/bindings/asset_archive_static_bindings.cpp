// Engine.Core.AssetArchive (static): opening block archives of assets from bytes or from a file,
// at once on the calling thread or as a background request. The archive reader checks every
// count and offset of the bytes; a failed open is reported by the operation and gives null (or
// a request whose archive is null).

#include <cstdint>
#include <string>

#include "files/assets/asset_archive.h"
#include "objects/object_ref.h"
#include "runtime/archive_operation.h"
#include "scripting/bindings/async_operation_object.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_array.h"
#include "scripting/script_core.h"

namespace {

constexpr const char* OpenRequestClassName = "AssetArchiveOpenRequest";

// Archives opened by scripts are not checked against the classes of the running build: the
// content was built for it, as the scenes of the build are.
constexpr bool TypeCheck = false;

ScriptClassPtr OpenRequestClass()
{
    return ScriptCore::FindClass(ScriptCore::CoreAssemblyName, CoreScriptNamespaces::Engine, OpenRequestClassName);
}

const void* BytesOf(ScriptArrayPtr array)
{
    return ScriptArray::Length(array) != 0 ? ScriptArray::ElementAddress(array, 0, 1) : nullptr;
}

// The archive an operation that ran to its end made; the operation is let go.
ScriptObjectPtr ArchiveOfFinished(ArchiveOperation* operation)
{
    NativeObject* archive = ObjectRef::Dereference(operation->AssetId());
    operation->Release();
    return archive != nullptr && archive->IsDerivedFrom(AssetArchive::typeRecord) ? Binding::WrapperOf(archive)
                                                                                   : nullptr;
}

// The request object holds the creator's reference; the completion reference goes with the
// operation's own completion.
ScriptObjectPtr OpenFromMemoryAsync(ScriptArrayPtr bytes, uint32_t crc)
{
    if (bytes == nullptr)
        return nullptr;
    ArchiveMemoryOperation* operation = ArchiveMemoryOperation::Create(crc, TypeCheck);
    operation->StartAsync(BytesOf(bytes), ScriptArray::Length(bytes));
    return AsyncOperationObject::NewOfClass(OpenRequestClass(), operation);
}

ScriptObjectPtr OpenFromMemory(ScriptArrayPtr bytes, uint32_t crc)
{
    if (bytes == nullptr)
        return nullptr;
    ArchiveMemoryOperation* operation = ArchiveMemoryOperation::Create(crc, TypeCheck);
    operation->RunSync(BytesOf(bytes), ScriptArray::Length(bytes));
    return ArchiveOfFinished(operation);
}

ScriptObjectPtr OpenFromFileAsync(ScriptStringArg path, uint32_t crc, uint64_t offset)
{
    ArchiveFileOperation* operation = ArchiveFileOperation::Create(path.ToStdString(), offset, crc, TypeCheck);
    operation->StartAsync();
    return AsyncOperationObject::NewOfClass(OpenRequestClass(), operation);
}

ScriptObjectPtr OpenFromFile(ScriptStringArg path, uint32_t crc, uint64_t offset)
{
    ArchiveFileOperation* operation = ArchiveFileOperation::Create(path.ToStdString(), offset, crc, TypeCheck);
    operation->RunSync();
    return ArchiveOfFinished(operation);
}

// This platform packs no archives beside the program: there is none to open.
ScriptObjectPtr OpenFromPlatformPackage(ScriptStringArg) { return nullptr; }

#define ARCHIVE_CALL(function) BindNativeCall<&function>("Engine.Core.AssetArchive::" #function)

const NativeCallBinding Calls[] = {
    ARCHIVE_CALL(OpenFromMemoryAsync),
    ARCHIVE_CALL(OpenFromMemory),
    ARCHIVE_CALL(OpenFromFileAsync),
    ARCHIVE_CALL(OpenFromFile),
    ARCHIVE_CALL(OpenFromPlatformPackage),
    NativeCallBinding::EndMark(),
};

#undef ARCHIVE_CALL

}  // namespace

void AssetArchiveStaticBindings::Register() { RegisterNativeCallTable(Calls); }
