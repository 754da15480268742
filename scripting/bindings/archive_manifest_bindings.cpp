// Engine.Core.DependencyManifest: the manifest asset that lists the archives of a build, each
// with its 16-byte hash and the archives it depends on. Name lists come back sorted.

#include <cstring>

#include "core/hash/hash128.h"
#include "objects/dependency_manifest.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"

namespace {

using Binding::ThisOrThrow;

// Answers script queries about a manifest: each call resolves the receiver to its native object,
// lets that object look up the answer and copies the result out. The list queries fill a local
// name list and end in ArrayOf, which makes a new script array in the list's own order, with no
// sorting here. The hash query writes into storage the caller supplies. Nothing is kept between
// calls.
ScriptArrayPtr ArrayOf(const DependencyManifest::NameList& names)
{
    CoreStringVector texts(names.begin(), names.end());
    return Binding::StringVectorToArray(texts);
}

// An undefined name is warned about, naming it, and answers 16 zero bytes.
void GetArchiveHash(ScriptObjectPtr self, ScriptStringArg name, Hash128* hash)
{
    const DependencyManifest& manifest = ThisOrThrow<DependencyManifest>(self);
    const Hash128 found = manifest.GetHash(name.ToStdString().c_str());
    // The result leaves through the pointer, which must have room for a whole Hash128. A receiver
    // that raises does so before this copy, leaving the caller's bytes untouched.
    std::memcpy(hash, &found, sizeof(found));
}

ScriptArrayPtr GetAllArchives(ScriptObjectPtr self)
{
    DependencyManifest::NameList names;
    ThisOrThrow<DependencyManifest>(self).GetAllNames(names);
    return ArrayOf(names);
}

ScriptArrayPtr GetAllArchivesWithVariant(ScriptObjectPtr self)
{
    DependencyManifest::NameList names;
    ThisOrThrow<DependencyManifest>(self).GetMarkedNames(names);
    return ArrayOf(names);
}

ScriptArrayPtr GetDirectDependencies(ScriptObjectPtr self, ScriptStringArg name)
{
    DependencyManifest::NameList names;
    // The temporary string behind c_str() lives until this statement ends, so the pointer is valid
    // only during the call.
    ThisOrThrow<DependencyManifest>(self).GetDirectDependencies(name.ToStdString().c_str(), names);
    return ArrayOf(names);
}

ScriptArrayPtr GetAllDependencies(ScriptObjectPtr self, ScriptStringArg name)
{
    DependencyManifest::NameList names;
    ThisOrThrow<DependencyManifest>(self).GetAllDependencies(name.ToStdString().c_str(), names);
    return ArrayOf(names);
}

// The function's name becomes part of the script name, so MANIFEST_CALL(GetArchiveHash) binds
// "Engine.Core.DependencyManifest::GetArchiveHash"; renaming a function here also changes the name
// it is bound under.
#define MANIFEST_CALL(function) BindNativeCall<&function>("Engine.Core.DependencyManifest::" #function)

const NativeCallBinding Calls[] = {
    MANIFEST_CALL(GetArchiveHash),
    MANIFEST_CALL(GetAllArchives),
    MANIFEST_CALL(GetAllArchivesWithVariant),
    MANIFEST_CALL(GetDirectDependencies),
    MANIFEST_CALL(GetAllDependencies),
    NativeCallBinding::EndMark(),
};

#undef MANIFEST_CALL

}  // namespace

void ArchiveManifestBindings::Register() { RegisterNativeCallTable(Calls); }
