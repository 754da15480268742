#pragma once
// The records an ObjectFile keeps after parsing: its stored types, its objects, the script
// references and the external files its references point into.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/hash/hash128.h"
#include "objects/type_record.h"

class FieldTree;

// How the objects of a stored type are read; decided by the first object read.
enum class TypeReadMode : int32_t {
    Undecided = -1,
    ByStream = 0,  // the stored tree equals the class's current tree
    ByName = 1,    // it differs, or there is nothing to compare
};

// One stored type. Raw-copied by its table; the tree is owned through the table.
struct TypeEntry {
    int32_t classId = -1;                  // -1: a script type of an old file
    const TypeRecord* record = nullptr;    // null when the class is not registered
    Hash128 scriptHash;
    Hash128 typeHash;
    uint8_t stripped = 0;
    // 0 when the entry's class was taken or changed from object entries: its stored tree
    // is never compared with the current class.
    uint8_t compare = 1;
    // Set by the first object of the entry during parsing.
    uint8_t hasObjects = 0;
    int32_t scriptIndex = -1;              // into the script references, -1 for none
    FieldTree* tree = nullptr;             // owned, label 75; null without field trees
    TypeReadMode readMode = TypeReadMode::Undecided;
};

// One object, in the table sorted by local id.
struct ObjectEntry {
    int64_t localId;
    uint32_t start;      // absolute in the file's provider
    uint32_t size;
    uint32_t typeIndex;  // into the type entries
};

struct ScriptReference {
    int32_t fileIndex;
    int64_t localId;
};

// A file the references point into: external reference i is file index i + 1.
struct ExternalReference {
    CoreString path;
    int32_t type = 0;
    uint32_t guid[4] = {};
};
