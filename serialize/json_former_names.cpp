/*
 * Keeps the process-wide table as a borrowed pointer, which is neither owned nor locked.
 */
#include "serialize/json_former_names.h"

namespace {
const JsonFormerNameTable* globalTable = nullptr;
}  // namespace

const JsonFormerNameTable* GetGlobalJsonFormerNames() { return globalTable; }

void SetGlobalJsonFormerNames(const JsonFormerNameTable* table) { globalTable = table; }
