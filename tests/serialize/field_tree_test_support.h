#pragma once
// The field-tree fixture and a deep recursive blob; the writers of the two stored forms
// (tools/object_file_image.h) lay a tree out byte by byte in either byte order, so the readers
// can be fed well-formed blobs and blobs damaged on purpose.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/containers/common_string_set.h"
#include "serialize/field_tree.h"
#include "tools/object_file_image.h"

class FieldTreeTest : public ::testing::Test {
protected:
    void SetUp() override { CommonStringSet::Create(); }
    void TearDown() override { CommonStringSet::Destroy(); }
};

// A recursive blob of a chain of `levels` nodes, each the only child of the one before.
inline std::vector<uint8_t> NestedRecursiveBlob(uint32_t levels)
{
    BlobBytes out(false);
    for (uint32_t level = 1; level <= levels; ++level) {
        out.Text("record");
        out.Text(("level" + std::to_string(level)).c_str());
        out.U32(uint32_t(-1));  // byte size
        out.U32(level);         // index
        out.U32(0);             // is-array
        out.U32(1);             // version
        out.U32(0);             // meta flags
        out.U32(level < levels ? 1 : 0);
    }
    return out.bytes;
}
