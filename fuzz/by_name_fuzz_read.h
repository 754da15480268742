#pragma once
// Reads the fuzz fixture (or a record with a field list) by name from size bytes at start of a
// provider against a stored tree, as the object read does (the root found by name, the
// routine, the root closed), and answers the reader's end position. Traps when the read leaves
// a field or an array open.

#include <cstdint>

#include "core/containers/common_string_block.h"
#include "fuzz/by_name_fuzz_fixture.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/transfer_by_name.h"

inline uint32_t ReadFixtureByName(FieldTree& tree, ReadCacheProvider& provider, uint32_t start, uint32_t size,
                                  uint32_t flags)
{
    TransferByName transfer(flags, 0, LabelTempThread);
    transfer.Init(tree, &provider, start, size);
    ByNameFuzzFixture fixture;
    transfer.FindField(CommonString::Root, ByNameFuzzFixture::TypeName, nullptr, true);
    fixture.TransferByName(transfer);
    transfer.EndField();
    if (transfer.OpenFieldCount() != 0 || transfer.OpenArrayCount() != 0)
        __builtin_trap();
    return transfer.End();
}

template <class R>
uint32_t ReadRecordByName(R& record, FieldTree& tree, ReadCacheProvider& provider, uint32_t start, uint32_t size,
                          uint32_t flags)
{
    TransferByName transfer(flags, 0, LabelTempThread);
    transfer.Init(tree, &provider, start, size);
    transfer.FindField(CommonString::Root, R::TypeName, nullptr, true);
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::ByName>{}, record, transfer);
    transfer.EndField();
    if (transfer.OpenFieldCount() != 0 || transfer.OpenArrayCount() != 0)
        __builtin_trap();
    return transfer.End();
}
