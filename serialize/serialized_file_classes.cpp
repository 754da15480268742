#include "serialize/serialized_file_classes.h"

#include "core/text/format_string.h"
#include "objects/build_configuration.h"
#include "objects/script_class_slots.h"
#include "serialize/object_file.h"
#include "serialize/object_store.h"

namespace {

bool IsScriptType(const TypeEntry& type) { return type.classId < 0 || type.classId == ScriptBehaviourClassId; }

int Length(std::string_view text) { return static_cast<int>(text.size()); }

}  // namespace

bool CheckObjectFileClasses(const ObjectFile& file, std::string_view source, CoreString& error)
{
    error.clear();
    const BuildConfiguration* build = BuildConfiguration::Get();
    for (const TypeEntry& type : file.Types()) {
        if (IsScriptType(type)) {
            const Hash128 expected = build != nullptr ? build->FindScriptHash(type.scriptHash) : Hash128{};
            if (expected == type.typeHash)
                continue;
            error = FormatString("The serialized file '%.*s' holds a script type whose layout differs from this build's",
                                 Length(source), source.data());
            return false;
        }
        const Hash128 expected = build != nullptr ? build->FindClassHash(type.record) : Hash128{};
        if (expected == type.typeHash)
            continue;
        const char* name = type.record != nullptr && type.record->name != nullptr ? type.record->name : "";
        error = FormatString(
            "The serialized file '%.*s' holds class %d ('%s') with a layout that differs from this build's",
            Length(source), source.data(), type.classId, name);
        return false;
    }
    return true;
}

bool CheckSerializedFileClasses(std::string_view fileName, std::string_view source, CoreString& error)
{
    error.clear();
    ObjectStore* store = ObjectStore::Get();
    if (store == nullptr)
        return false;
    store->LockLoad();
    const ObjectFile* file = store->FileForPath(fileName);
    bool matches = false;
    if (file == nullptr)
        error = FormatString("The serialized file '%.*s' cannot be opened to check its classes", Length(source),
                             source.data());
    else
        matches = CheckObjectFileClasses(*file, source, error);
    store->UnlockLoad();
    return matches;
}
