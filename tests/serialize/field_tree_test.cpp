// FieldTree itself: the fresh root, name interning, path lookup, and the two stored blob
// forms with every refusal their readers make.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/containers/core_string.h"
#include "serialize/field_tree_builder.h"
#include "tests/serialize/field_tree_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Root {a {b int32}, ab int32, name string, items vector{array{size, data int32}}}.
void BuildSample(FieldTree& tree)
{
    // The tree holds root, ab, a, b, name and its parts, then items and its parts, in the order in
    // which the fields are begun. Each Begin needs its matching End, because the open field
    // becomes the parent of whatever is begun next.
    FieldTreeBuilder builder(tree, 0, nullptr, 0);
    builder.BeginField(CommonString::Root, "Sample", nullptr, 0);
    // "ab" goes in ahead of "a" on purpose: a path lookup that compared only the letters of the
    // segment "a" would stop here, at the wrong child.
    builder.BeginField("ab", CommonString::Int32, nullptr, 0);
    builder.SetByteSize(4);
    builder.EndField();
    builder.BeginField("a", "Inner", nullptr, 0);
    builder.BeginField("b", CommonString::Int32, nullptr, 0);
    builder.SetByteSize(4);
    builder.EndField();
    builder.EndField();
    CoreString name;
    builder.TransferStringField(name, "name", 0);
    builder.BeginField("items", CommonString::Vector, nullptr, 0);
    // This one call makes the array node together with its size child, so only the data child has
    // to be added by hand before EndFieldVariableSize closes the array.
    builder.BeginArray(CommonString::Array, CommonString::Array, nullptr, 0);
    builder.BeginField(CommonString::Data, CommonString::Int32, nullptr, 0);
    builder.SetByteSize(4);
    builder.EndField();
    builder.EndFieldVariableSize();
    builder.EndField();
    builder.EndField();
}

TEST_F(FieldTreeTest, AFreshTreeHoldsOneDefaultRoot)
{
    FieldTree tree(Label75);
    // This has to be an ASSERT, since the next line refers to node 0 and would read outside an
    // empty array.
    ASSERT_EQ(tree.nodes.Size(), 1u);
    const FieldTreeNode& root = tree.nodes[0];
    EXPECT_EQ(root.version, 1);
    EXPECT_EQ(root.depth, 0);
    EXPECT_EQ(root.isArray, 0);
    EXPECT_EQ(root.typeName, 0u);
    EXPECT_EQ(root.fieldName, 0u);
    EXPECT_EQ(root.byteSize, -1);
    EXPECT_EQ(root.index, -1);
    EXPECT_EQ(root.metaFlags, 0u);
    EXPECT_EQ(tree.nodes.Label(), Label75);
    // A lone root has neither children nor a parent, and both steps must give an end iterator
    // rather than one that refers back to the root.
    EXPECT_TRUE(tree.Root().FirstChild().IsEnd());
    EXPECT_TRUE(tree.Root().Parent().IsEnd());
}

TEST_F(FieldTreeTest, NamesInternOnceAndCommonStringsStayInTheBlock)
{
    FieldTree tree(Label75);
    uint32_t first = 0;
    uint32_t again = 0;
    uint32_t other = 0;
    uint32_t common = 0;
    uint32_t byContent = 0;
    tree.InternName("speed", first);
    tree.InternName("mass", other);
    tree.InternName("speed", again);
    tree.InternName(CommonString::Float, common);
    // A local array has its own address, so the float entry can be found from it only by comparing
    // characters, not pointers.
    const char floatCopy[] = "float";
    tree.InternName(floatCopy, byContent);

    EXPECT_EQ(first, 0u);
    // A name takes its length plus a terminator in the tree's buffer: "speed" fills bytes 0 to 5,
    // so "mass" starts at 6 and ends the buffer at 11. The second "speed" adds nothing.
    EXPECT_EQ(other, 6u);
    EXPECT_EQ(again, first);
    EXPECT_EQ(tree.strings.Size(), 11u);
    // The high bit of a name offset tells the two stores apart: set, the rest is an offset into
    // the shared block of common strings; clear, it is an offset into the tree's own buffer.
    EXPECT_EQ(common, CommonStringTable::OffsetOf(CommonStringTable::Entry::Float) | 0x80000000u);
    EXPECT_EQ(byContent, common);
    // EXPECT_EQ on two character pointers compares addresses, so this proves that the name
    // resolves into the shared block and not to a copy with the same text.
    EXPECT_EQ(tree.ResolveName(common), CommonString::Float);
    EXPECT_STREQ(tree.ResolveName(other), "mass");
    // Offsets outside their store resolve to nothing.
    EXPECT_EQ(tree.ResolveName(11), nullptr);
    // Both refused offsets are the first one past their store, 11 for the tree's buffer and
    // ByteSize for the block, so a bound that is off by one would show here.
    EXPECT_EQ(tree.ResolveName(0x80000000u | CommonStringBlock::ByteSize), nullptr);

    EXPECT_TRUE(FieldTree::NamesEqual(CommonString::Float, floatCopy));
    EXPECT_FALSE(FieldTree::NamesEqual(CommonString::Float, CommonString::Double));
    EXPECT_TRUE(FieldTree::NamesEqual(tree.ResolveName(first), "speed"));
}

TEST_F(FieldTreeTest, FindByPathMatchesWholeSegmentsOnly)
{
    FieldTree tree(Label75);
    BuildSample(tree);
    const FieldTreeIterator root = tree.Root();

    const FieldTreeIterator b = FieldTree::FindByPath(root, "a.b");
    ASSERT_FALSE(b.IsEnd());
    EXPECT_STREQ(b.FieldName(), "b");
    EXPECT_STREQ(b.Parent().FieldName(), "a");
    // "ab" comes first among root's children but does not match the segment "a".
    EXPECT_STREQ(FieldTree::FindByPath(root, "a").TypeName(), "Inner");
    EXPECT_STREQ(FieldTree::FindByPath(root, "ab").TypeName(), CommonString::Int32);
    // Each path fails for its own reason: "b" exists but only as a grandchild, "a.b.c" and
    // "items.array.data.x" go on below a leaf, "" and "a." hold an empty segment, and "abc" merely
    // begins like "ab".
    for (const char* missing : {"a.c", "b", "a.b.c", "", "a.", "abc", "items.array.data.x"})
        EXPECT_TRUE(FieldTree::FindByPath(root, missing).IsEnd()) << missing;
    EXPECT_EQ(root.FirstChild().LastSibling(), FieldTree::FindByPath(root, "items"));
}

// ---- Stored blobs ------------------------------------------------------------------------

bool ReadAll(FieldTree& tree, const std::vector<uint8_t>& bytes, int32_t fileVersion, bool swap)
{
    // ReadBlob moves the cursor as it reads. A successful read must use up the blob to its last
    // byte, so a reader that leaves a tail behind fails here even when its tree looks right; after
    // a refusal the cursor's position is not looked at.
    const uint8_t* cursor = bytes.data();
    const bool read = FieldTree::ReadBlob(tree, cursor, bytes.data() + bytes.size(), fileVersion, swap);
    if (read) {
        EXPECT_EQ(cursor, bytes.data() + bytes.size());
    }
    return read;
}

TEST_F(FieldTreeTest, BothBlobFormsReadBackInEitherByteOrder)
{
    FieldTree sample(Label75);
    BuildSample(sample);
    struct Case {
        int32_t fileVersion;
        bool bigEndian;
    };
    for (const Case testCase : {Case{22, false}, Case{22, true}, Case{10, false}, Case{9, false}, Case{9, true}}) {
        // This test holds for the versions listed above, where 9 alone is stored in the recursive
        // form; it is not a general rule for telling the forms apart.
        const bool flat = testCase.fileVersion != 9;
        const std::vector<uint8_t> bytes =
            flat ? WriteFlatBlob(sample, testCase.bigEndian) : WriteRecursiveBlob(sample, testCase.bigEndian);
        FieldTree read(Label75);
        ASSERT_TRUE(ReadAll(read, bytes, testCase.fileVersion, testCase.bigEndian)) << testCase.fileVersion;
        EXPECT_EQ(read.nodes.Size(), sample.nodes.Size());
        EXPECT_TRUE(FieldTree::Equal(read.Root(), sample.Root())) << testCase.fileVersion;
        // The index is compared on its own, on a node two levels down, to show that it is taken
        // from the blob for nested nodes as well.
        EXPECT_EQ(FieldTree::FindByPath(read.Root(), "a.b").Node().index,
                  FieldTree::FindByPath(sample.Root(), "a.b").Node().index);
        // The string field was built by TransferStringField, so this checks that the array flag of
        // a node the helper made survives the trip too.
        EXPECT_EQ(FieldTree::FindByPath(read.Root(), "name.array").Node().isArray, 1);
        // Blobs carry no byte offsets.
        EXPECT_EQ(read.Root().ByteOffset(), -1);
    }
}

// A tree always has its root: a flat blob of no nodes is corrupt, with or without strings.
TEST_F(FieldTreeTest, AFlatBlobWithoutNodesIsRefused)
{
    // With a string size of 4 the buffer is present and ends in a zero byte, which leaves the node
    // count of 0 as the only reason to refuse the blob.
    for (const uint32_t stringSize : {0u, 4u}) {
        BlobBytes out(false);
        out.U32(0);
        out.U32(stringSize);
        for (uint32_t index = 0; index < stringSize; ++index)
            out.U8(0);
        FieldTree tree(Label75);
        EXPECT_FALSE(ReadAll(tree, out.bytes, 17, false)) << stringSize;
    }
}

TEST_F(FieldTreeTest, AnEmptyTreeComparesEqualOnlyToAnotherEmptyOne)
{
    FieldTree sample(Label75);
    BuildSample(sample);
    FieldTree empty(Label75);
    // The constructor always adds a root, so a tree without nodes has to be made by cutting the
    // array down afterwards.
    empty.nodes.Resize(0);
    FieldTree otherEmpty(Label75);
    otherEmpty.nodes.Resize(0);
    ASSERT_TRUE(empty.Root().IsEnd());
    // The comparison is asked in both orders because an end iterator has no node to read,
    // whichever side it stands on.
    EXPECT_FALSE(FieldTree::Equal(empty.Root(), sample.Root()));
    EXPECT_FALSE(FieldTree::Equal(sample.Root(), empty.Root()));
    EXPECT_TRUE(FieldTree::Equal(empty.Root(), otherEmpty.Root()));
}

TEST_F(FieldTreeTest, DamagedFlatBlobsAreRefused)
{
    FieldTree sample(Label75);
    BuildSample(sample);
    const std::vector<uint8_t> good = WriteFlatBlob(sample, false);
    const uint32_t stringSize = sample.strings.Size();
    // Writes the value lowest byte first, as WriteFlatBlob does when bigEndian is false;
    // 0x0AAAAAAB becomes AB AA AA 0A.
    auto put32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
        for (int index = 0; index < 4; ++index)
            bytes[at + index] = uint8_t(value >> (8 * index));
    };
    // Offsets of the second node's fields.
    const size_t node1 = 8 + 24;
    struct Case {
        const char* what;
        // A plain function pointer accepts only lambdas that capture nothing. That is why the
        // string size and put32 come in as parameters, while node1 can be used directly because it
        // is a constant known at compile time.
        void (*damage)(std::vector<uint8_t>&, uint32_t, decltype(put32)&);
    };
    // Each case breaks one rule of the flat form. For depths the rule is that the first node is at
    // 0 and a later one is at least 1 and at most one deeper than the node before it: the second
    // node follows the root, so 1 is its only valid depth, and both 0 and 2 are refused.
    const Case cases[] = {
        {"truncated", [](std::vector<uint8_t>& b, uint32_t, decltype(put32)&) { b.pop_back(); }},
        {"header only", [](std::vector<uint8_t>& b, uint32_t, decltype(put32)&) { b.resize(6); }},
        // 24 x N + S wraps in 32 bits to the real body size.
        {"wrapping count",
         [](std::vector<uint8_t>& b, uint32_t, decltype(put32)& put) { put(b, 0, 0x0AAAAAABu); }},
        {"huge string size", [](std::vector<uint8_t>& b, uint32_t, decltype(put32)& put) { put(b, 4, 0xFFFFFFF0u); }},
        {"buffer offset past S", [](std::vector<uint8_t>& b, uint32_t s, decltype(put32)& put) { put(b, node1 + 8, s); }},
        {"common offset past the block",
         [](std::vector<uint8_t>& b, uint32_t, decltype(put32)& put) {
             // The high bit sends the type name to the common block, and ByteSize is the first
             // offset that the block does not hold.
             put(b, node1 + 4, 0x80000000u | CommonStringBlock::ByteSize);
         }},
        {"byte size below -1",
         [](std::vector<uint8_t>& b, uint32_t, decltype(put32)& put) { put(b, node1 + 12, uint32_t(-2)); }},
        {"root not at depth 0", [](std::vector<uint8_t>& b, uint32_t, decltype(put32)&) { b[8 + 2] = 1; }},
        {"two levels deeper", [](std::vector<uint8_t>& b, uint32_t, decltype(put32)&) { b[node1 + 2] = 2; }},
        {"second root", [](std::vector<uint8_t>& b, uint32_t, decltype(put32)&) { b[node1 + 2] = 0; }},
        {"unterminated buffer", [](std::vector<uint8_t>& b, uint32_t, decltype(put32)&) { b.back() = 'x'; }},
    };
    for (const Case& testCase : cases) {
        // Every case damages a fresh copy of the good blob, so a refusal can be put down to that
        // case alone.
        std::vector<uint8_t> bytes = good;
        testCase.damage(bytes, stringSize, put32);
        FieldTree tree(Label75);
        EXPECT_FALSE(ReadAll(tree, bytes, 22, false)) << testCase.what;
    }
}

TEST_F(FieldTreeTest, RecursiveBlobsDeeperThanFiftyLevelsAreRefusedWithAReport)
{
    {
        // The inner block ends this capture before the next one starts, so the count of the
        // accepted blob and that of the refused one stay apart.
        ReportCapture capture;
        FieldTree tree(Label75);
        ASSERT_TRUE(ReadAll(tree, NestedRecursiveBlob(50), 9, false));
        EXPECT_EQ(tree.nodes.Size(), 50u);
        // Depths count from 0, so the fiftieth and last permitted level has depth 49.
        EXPECT_EQ(tree.nodes[49].depth, 49);
        EXPECT_EQ(capture.Count(), 0u);
    }
    ReportCapture capture;
    FieldTree tree(Label75);
    EXPECT_FALSE(ReadAll(tree, NestedRecursiveBlob(51), 9, false));
    // One report for the whole blob: the levels above the refused one pass the failure up without
    // reporting it again.
    EXPECT_EQ(capture.Count(), 1u);
}

TEST_F(FieldTreeTest, RecursiveBlobsWithTooManyChildrenOrTooFewBytesAreRefused)
{
    // Builds a root record that announces children but holds none. The five words are byte size
    // -1, index 0, is-array 0, version 1 and meta flags 0, in the order NestedRecursiveBlob uses.
    auto rootWithChildren = [](uint32_t childCount) {
        BlobBytes out(false);
        out.Text("Sample");
        out.Text("Base");
        for (const uint32_t word : {uint32_t(-1), 0u, 0u, 1u, 0u})
            out.U32(word);
        out.U32(childCount);
        return out.bytes;
    };
    {
        ReportCapture capture;
        FieldTree tree(Label75);
        // 5001 is one above the limit. The report shows that the count itself was refused, since
        // running out of bytes gives none.
        EXPECT_FALSE(ReadAll(tree, rootWithChildren(5001), 9, false));
        EXPECT_EQ(capture.Count(), 1u);
    }
    // A child count that the bytes cannot hold fails at the end of the data, silently.
    FieldTree tree(Label75);
    EXPECT_FALSE(ReadAll(tree, rootWithChildren(5000), 9, false));
    std::vector<uint8_t> unterminated = rootWithChildren(0);
    // Three bytes leave "Sam" without its terminator, so the reader has to stop looking for one at
    // the end of the data.
    unterminated.resize(3);
    EXPECT_FALSE(ReadAll(tree, unterminated, 9, false));
}

TEST_F(FieldTreeTest, OlderRecursiveVersionsAndLegacyIntegerNamesRead)
{
    // Version 2: a skipped word before the index; version 3: neither index nor meta flags.
    for (const int32_t fileVersion : {2, 3}) {
        BlobBytes out(false);
        out.Text("Sample");
        out.Text("Base");
        out.U32(8);
        if (fileVersion == 2) {
            // The reader must step over this word. Taken for the index, it would shift every later
            // word by four bytes.
            out.U32(0xDEADBEEFu);
            out.U32(0);
        }
        out.U32(0);
        // This is the node's own version, which happens to equal one of the two file versions; the
        // root keeps it whichever file version is read.
        out.U32(3);
        if (fileVersion == 2)
            out.U32(0x4000);
        out.U32(2);
        for (const char* type : {"int", "unsigned int"}) {
            out.Text(type);
            // The first letter of the type picks the field name, so "int" is stored as count and
            // "unsigned int" as mask.
            out.Text(type[0] == 'i' ? "count" : "mask");
            out.U32(4);
            if (fileVersion == 2) {
                out.U32(0);
                out.U32(7);
            }
            out.U32(0);
            out.U32(1);
            if (fileVersion == 2)
                out.U32(0);
            out.U32(0);
        }
        FieldTree tree(Label75);
        ASSERT_TRUE(ReadAll(tree, out.bytes, fileVersion, false)) << fileVersion;
        const FieldTreeIterator root = tree.Root();
        EXPECT_EQ(root.Node().version, 3);
        EXPECT_EQ(root.Node().metaFlags, fileVersion == 2 ? 0x4000u : 0u);
        // The addresses are compared here, so the old name "int" must have been replaced by the
        // common string and not just stored as it was.
        EXPECT_EQ(FieldTree::FindByPath(root, "count").TypeName(), CommonString::Int32);
        EXPECT_EQ(FieldTree::FindByPath(root, "mask").TypeName(), CommonString::UInt32);
        // Version 3 has no index word, and the node then keeps the -1 of a fresh node instead of
        // taking a number from its neighbours.
        EXPECT_EQ(FieldTree::FindByPath(root, "mask").Node().index, fileVersion == 2 ? 7 : -1);
    }
}

}  // namespace
