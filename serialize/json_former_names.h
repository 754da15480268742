#pragma once
// Former field names as the JSON reader consults them. A table lists, for the key (type name,
// current field name), the names the field had before, in the table's order. JsonRead looks a
// member up under its former names when the current name is absent: first in the table of
// its own (when its creator gives one), then in the process-wide table.
//
// The process-wide table is published once at start-up by the owner of the registry of former
// field names and read without a lock afterwards; with none published, only the context's own
// table is consulted.

#include <cstdint>

class JsonFormerNameTable {
public:
    virtual ~JsonFormerNameTable() = default;

    // Calls visit (user, formerName) for each former name of (typeName, name) in order and
    // stops at the first call that answers true; answers whether one did.
    using Visitor = bool (*)(void* user, const char* formerName);
    virtual bool VisitFormerNames(const char* typeName, const char* name, Visitor visit, void* user) const = 0;
};

// The process-wide table, or null.
const JsonFormerNameTable* GetGlobalJsonFormerNames();
void SetGlobalJsonFormerNames(const JsonFormerNameTable* table);
