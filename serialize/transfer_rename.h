#pragma once
// TransferRename: a former-name registry of reading by name. It maps (type name, current
// field name) to the set of names the field had before, so that a stored field written under
// an older name is still found (TransferByName::FindField, second search). Names compare by
// content; pairs by type name first.
//
// The global registry is created on first registration (Label37), filled by module
// initialisation code during start-up and destroyed at shut-down (DestroyGlobal); loading
// threads read it afterwards without a lock, so registrations must not race with loading.
// It keeps the callers' texts, which must stay valid (constant texts). A per-context registry
// (the script bridge supplies one) has the same shape and, with its copy flag set, keeps its
// own copies of the former names it receives.

#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "core/containers/core_string.h"
#include "core/memory/memory_label.h"
#include "core/memory/stl_allocator.h"

class TransferRename {
public:
    explicit TransferRename(bool copyNames) : copyNames(copyNames) {}
    TransferRename(const TransferRename&) = delete;
    TransferRename& operator=(const TransferRename&) = delete;

    // Adds formerName to the set of (typeName, currentName).
    void Add(const char* typeName, const char* formerName, const char* currentName);
    // Whether storedName is a former name of (typeName, currentName).
    bool IsFormerName(const char* typeName, const char* currentName, const char* storedName) const;
    // Calls visit (formerName) for each former name of (typeName, currentName) in the
    // registry's order (by content) and stops at the first call that answers true; answers
    // whether one did. Readers that look names up rather than compare them (JSON) use it.
    template <class Visit>
    bool VisitFormerNames(const char* typeName, const char* currentName, Visit&& visit) const
    {
        if (typeName == nullptr || currentName == nullptr)
            return false;
        const auto found = renames.find(Key(typeName, currentName));
        if (found == renames.end())
            return false;
        for (const char* formerName : found->second)
            if (visit(formerName))
                return true;
        return false;
    }

    // ---- The global registry ----------------------------------------------------------------
    static void RegisterRenamedField(const char* typeName, const char* formerName, const char* currentName);
    // The rename under the class's name and under the name of every class derived from it that
    // has no registration flags (abstract classes are left out). Nothing for an unknown class.
    static void RegisterRenamedFieldForClassTree(const char* className, const char* formerName,
                                                 const char* currentName);
    // Null until the first registration.
    static const TransferRename* Global();
    static void DestroyGlobal();

private:
    struct TextLess {
        bool operator()(const char* left, const char* right) const;
    };
    struct KeyLess {
        bool operator()(const std::pair<const char*, const char*>& left,
                        const std::pair<const char*, const char*>& right) const;
    };
    using NameSet = std::set<const char*, TextLess, StlAllocator<const char*, Label37>>;
    using Key = std::pair<const char*, const char*>;
    using Map = std::map<Key, NameSet, KeyLess, StlAllocator<std::pair<const Key, NameSet>, Label37>>;
    using CopyStore = std::set<CoreString, std::less<CoreString>, StlAllocator<CoreString, Label37>>;

    // The text the registry keeps for a name: the caller's, or its own copy.
    const char* Keep(const char* text);

    Map renames;
    CopyStore copies;
    bool copyNames;
};
