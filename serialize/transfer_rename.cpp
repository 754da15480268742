/*
 * Keeps renames as ordered sets of text pointers that compare by content, so a lookup may pass any
 * pointer with equal text. Add puts each text through Keep before storing it; the static functions
 * feed one lazily created registry the same way.
 */
#include "serialize/transfer_rename.h"

#include <cstring>

#include "core/containers/dynamic_array.h"
#include "core/containers/lazy_global.h"
#include "objects/type_registry.h"

namespace {

// The callers' texts are kept, so the global registry copies nothing.
struct GlobalRegistry {
    TransferRename registry{false};
};

// Constant initialisation makes this usable by initialisers in other modules, whatever order they
// run in.
constinit LazyGlobal<GlobalRegistry> globalRegistry{nullptr, Label37, alignof(GlobalRegistry)};

}  // namespace

bool TransferRename::TextLess::operator()(const char* left, const char* right) const
{
    return std::strcmp(left, right) < 0;
}

bool TransferRename::KeyLess::operator()(const Key& left, const Key& right) const
{
    const int type = std::strcmp(left.first, right.first);
    // The field name decides only between equal types: ("A", "z") sorts before ("B", "a").
    if (type != 0)
        return type < 0;
    return std::strcmp(left.second, right.second) < 0;
}

const char* TransferRename::Keep(const char* text)
{
    if (!copyNames)
        return text;
    // Set nodes never move, so the pointer stays valid as more names are added; a repeated name
    // yields the copy already held.
    return copies.emplace(text).first->c_str();
}

void TransferRename::Add(const char* typeName, const char* formerName, const char* currentName)
{
    const Key key(Keep(typeName), Keep(currentName));
    // The first rename of a pair creates its set; adding the same former name again changes
    // nothing.
    renames[key].insert(Keep(formerName));
}

bool TransferRename::IsFormerName(const char* typeName, const char* currentName, const char* storedName) const
{
    if (typeName == nullptr || currentName == nullptr || storedName == nullptr)
        return false;
    const auto found = renames.find(Key(typeName, currentName));
    return found != renames.end() && found->second.count(storedName) != 0;
}

void TransferRename::RegisterRenamedField(const char* typeName, const char* formerName, const char* currentName)
{
    globalRegistry.EnsureCreated();
    if (globalRegistry.object != nullptr)
        globalRegistry.object->registry.Add(typeName, formerName, currentName);
}

void TransferRename::RegisterRenamedFieldForClassTree(const char* className, const char* formerName,
                                                      const char* currentName)
{
    const TypeRecord* record = TypeRegistry::FindByName(className);
    if (record == nullptr)
        return;
    DynamicArray<const TypeRecord*> classes(LabelTempThread);
    TypeRegistry::FindDerivedRecords(*record, classes, 1);
    // Lookups match the exact type name and never try base classes, so each derived class needs
    // its own entry.
    for (const TypeRecord* derived : classes)
        RegisterRenamedField(derived->name, formerName, currentName);
}

const TransferRename* TransferRename::Global()
{
    return globalRegistry.object != nullptr ? &globalRegistry.object->registry : nullptr;
}

void TransferRename::DestroyGlobal() { globalRegistry.Destroy(); }
