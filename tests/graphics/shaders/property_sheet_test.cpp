// Property sheets: the kind ranges and value layout, arrays, texture entries with their
// auxiliary vectors, colours, scale-offset snapping, the pending merge, hashes, the packed
// form and its checks, and lerp.

#include "graphics/shaders/property_sheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/hash/hash_functions.h"
#include "math/color_space.h"
#include "tests/support/report_capture.h"

namespace {

ShaderPropertyId Id(const char* name) { return ShaderPropertyNameToID(name); }

// Gives the byte offset into Values() held in the low bits of an entry's descriptor; the mask
// drops the flag and count bits that share the word. The id must already be set under that kind,
// because Find answers -1 for an absent one and the result is used unchecked.
uint32_t OffsetOf(const PropertySheet& sheet, int32_t kind, ShaderPropertyId id)
{
    return sheet.DescriptorAt(sheet.Find(kind, id)) & PropertySheet::OffsetMask;
}

// Restores the colour space a case sets.
struct ColourSpaceScope {
    // The member initialiser runs before the constructor's body, so this reads the space that was
    // active before SetActive changes it. Scopes may nest: they end in reverse order, each putting
    // back what it found.
    int32_t saved = ColorSpace::GetActive();
    explicit ColourSpaceScope(int32_t space) { ColorSpace::SetActive(space); }
    ~ColourSpaceScope() { ColorSpace::SetActive(saved); }
};

// One named case of the table below. The body is a void callable, so a failed ASSERT inside it
// returns from that case alone and the loop goes on to the next one.
struct SheetCase {
    const char* name;
    std::function<void()> run;
};

TEST(PropertySheet, LayoutValuesAndTextures)
{
    const SheetCase cases[] = {
        {"floats and a vector keep kind order and value order",
         [] {
             PropertySheet sheet;
             const float vector[4] = {1, 2, 3, 4};
             sheet.SetFloat(Id("X"), 1.0f);
             sheet.SetVector(Id("Y"), vector);
             sheet.SetFloat(Id("Z"), 2.0f);
             ASSERT_EQ(sheet.EntryCount(), 3u);
             EXPECT_EQ(sheet.IdAt(0), Id("X"));
             // Positions are grouped by kind, floats ahead of vectors, so Z takes position 1
             // although it was set after Y. KindEnd is one past the last position of a kind: 2 for
             // the floats, 3 for the vector, and still 3 for the buffers, which are empty.
             EXPECT_EQ(sheet.IdAt(1), Id("Z"));
             EXPECT_EQ(sheet.IdAt(2), Id("Y"));
             EXPECT_EQ(sheet.KindEnd(PropertyKind::Float), 2);
             EXPECT_EQ(sheet.KindEnd(PropertyKind::Vector), 3);
             EXPECT_EQ(sheet.KindEnd(PropertyKind::Buffer), 3);
             // The value bytes keep the order of the calls instead: X, then Y, then Z. An entry's
             // position therefore says nothing about where its value lies; that has to come from
             // the descriptor.
             EXPECT_LT(OffsetOf(sheet, 0, Id("X")), OffsetOf(sheet, 1, Id("Y")));
             EXPECT_LT(OffsetOf(sheet, 1, Id("Y")), OffsetOf(sheet, 0, Id("Z")));
         }},
        {"pending float and matrix merge into their ranges",
         [] {
             DeferredPropertySheet sheet;
             const float vector[4] = {};
             const float matrix[16] = {};
             sheet.SetFloat(Id("f0"), 1.0f);
             sheet.SetVector(Id("v0"), vector);
             sheet.SetMatrix(Id("m0"), matrix);
             sheet.SetTextureRaw(Id("t0"), 3, 2);
             sheet.SetBuffer(Id("b0"), 9);
             // The descriptors are noted before the merge to show that it moves entries to new
             // positions but leaves each one's descriptor, and so its value offset, as it was.
             std::vector<uint32_t> before;
             for (int32_t position = 0; position < 5; ++position)
                 before.push_back(sheet.DescriptorAt(position));
             const float pendingFloat = 7.0f;
             // The matrix is queued ahead of the float, against the kind order, so the merge has
             // to place each addition by its kind and not by its turn in the queue.
             ASSERT_GE(sheet.AppendPending(PropertyKind::Matrix, Id("m1"), matrix, sizeof(matrix), 0), 0);
             ASSERT_GE(sheet.AppendPending(PropertyKind::Float, Id("f1"), &pendingFloat, 4, 0), 0);
             PropertySheet::MergePendingAdditions(sheet);
             EXPECT_EQ(sheet.PendingCount(), 0u);
             // The ends are running totals: two floats give 2, one vector 3, two matrices 5, one
             // texture 6 and one buffer 7. SetTextureRaw made a texture entry without auxiliary
             // vectors, or the vector range would be longer.
             EXPECT_EQ(sheet.KindEnd(PropertyKind::Float), 2);
             EXPECT_EQ(sheet.KindEnd(PropertyKind::Vector), 3);
             EXPECT_EQ(sheet.KindEnd(PropertyKind::Matrix), 5);
             EXPECT_EQ(sheet.KindEnd(PropertyKind::Buffer), 7);
             const char* order[7] = {"f0", "f1", "v0", "m0", "m1", "t0", "b0"};
             for (int32_t position = 0; position < 7; ++position)
                 EXPECT_EQ(sheet.IdAt(position), Id(order[position])) << position;
             // Where the five old entries stand now. f1 went in at 1, pushing v0 from 1 to 2 and
             // m0 from 2 to 3; with m1 at 4 as well, t0 moved from 3 to 5 and b0 from 4 to 6.
             const int32_t oldPositions[5] = {0, 2, 3, 5, 6};
             for (int32_t index = 0; index < 5; ++index)
                 EXPECT_EQ(sheet.DescriptorAt(oldPositions[index]), before[size_t(index)]);
             EXPECT_EQ(sheet.GetFloatAt(1), 7.0f);
         }},
        {"arrays are cut to 1023 and an existing one keeps its count",
         [] {
             ReportCapture reports;
             PropertySheet sheet;
             const ShaderPropertyId id = Id("manyFloats");
             std::vector<float> data(2000, 1.5f);
             // The last two arguments are the bytes per element and the element count. Of the 2000
             // floats asked for, 1023 are kept, which makes 1023 * 4 = 4092 value bytes, and the
             // cut is reported with both counts.
             const int32_t position = sheet.InsertArray(id, PropertyKind::Float, data.data(), 4, 2000);
             ASSERT_GE(position, 0);
             uint32_t count = 0;
             EXPECT_NE(sheet.GetArrayAt(position, &count), nullptr);
             EXPECT_EQ(count, 1023u);
             EXPECT_EQ(sheet.ValueByteCount(), 1023u * 4);
             EXPECT_EQ(reports.CountContaining({"manyFloats", "2000", "1023"}), 1u);
             std::vector<float> more(1100, 2.5f);
             // Setting the same id again answers the same position and writes over the old values.
             // The 1100 elements are cut to 1023 too, with a report of their own, so the byte
             // count does not move.
             EXPECT_EQ(sheet.InsertArray(id, PropertyKind::Float, more.data(), 4, 1100), position);
             EXPECT_EQ(reports.CountContaining({"manyFloats", "1100", "1023"}), 1u);
             EXPECT_EQ(reports.Count(), 2u);
             EXPECT_EQ(sheet.ValueByteCount(), 1023u * 4);
             const auto* stored = static_cast<const float*>(sheet.GetArrayAt(position, &count));
             // Index 1022 is the last one kept; reading 2.5 there shows that the second call
             // replaced the whole array and not just its start.
             EXPECT_EQ(stored[1022], 2.5f);
             // An array of no elements is turned down with -1 and adds no entry, so manyFloats
             // stays the only one.
             EXPECT_EQ(sheet.InsertArray(Id("none"), PropertyKind::Float, more.data(), 4, 0), -1);
             EXPECT_EQ(sheet.EntryCount(), 1u);
         }},
        {"a new texture brings three flagged auxiliary vectors",
         [] {
             PropertySheet sheet;
             sheet.SetTexture(Id("albedo"), static_cast<const Texture*>(nullptr));
             EXPECT_EQ(sheet.KindEnd(PropertyKind::Texture) - sheet.KindBegin(PropertyKind::Texture), 1);
             ASSERT_EQ(sheet.KindEnd(PropertyKind::Vector) - sheet.KindBegin(PropertyKind::Vector), 3);
             const PropertyTextureEntry entry = sheet.GetTextureAt(sheet.Find(PropertyKind::Texture, Id("albedo")));
             for (int32_t which = 0; which < 3; ++which) {
                 // An auxiliary index counts from the start of the vector range, not from the
                 // start of the sheet, so KindBegin must be added before it can be used as a
                 // position.
                 const int32_t position = sheet.KindBegin(PropertyKind::Vector) + entry.auxiliary[which];
                 EXPECT_EQ(std::string(ShaderPropertyIDToName(sheet.IdAt(position))),
                           std::string("albedo") + TextureAuxiliarySuffixes[which]);
                 EXPECT_NE(sheet.DescriptorAt(position) & PropertySheet::AuxiliaryBit, 0u);
             }
             EXPECT_LE(std::strlen(TextureAuxiliarySuffixes[0]), 3u);
             EXPECT_LE(std::strlen(TextureAuxiliarySuffixes[1]), 11u);
             EXPECT_LE(std::strlen(TextureAuxiliarySuffixes[2]), 7u);
         }},
        {"colours are stored linear and read back as given",
         [] {
             const ColourSpaceScope linear(ColorSpace::Linear);
             PropertySheet sheet;
             sheet.SetFloat(Id("tint"), 0.5f, PropertyFlags::Colour);
             const int32_t position = sheet.Find(PropertyKind::Float, Id("tint"));
             float stored = 0;
             // The sheet holds a single entry, so its value is at the very start of Values().
             // Reading the bytes directly shows the stored form, which GetFloatAt would convert
             // back.
             std::memcpy(&stored, sheet.Values(), 4);
             EXPECT_FLOAT_EQ(stored, GammaToLinear(0.5f));
             // Compared with a tolerance because the value has been through gamma to linear and
             // back, which need not round to exactly 0.5.
             EXPECT_NEAR(sheet.GetFloatAt(position), 0.5f, 1e-6f);
             sheet.SetFloat(Id("tint"), 0.25f);  // no flag: the entry stays a colour
             EXPECT_NE(sheet.DescriptorAt(position) & PropertySheet::ColourBit, 0u);
             std::memcpy(&stored, sheet.Values(), 4);
             EXPECT_FLOAT_EQ(stored, GammaToLinear(0.25f));
             // Conversion follows the space active at the time of the call, not the one the entry
             // was made in: the same colour entry now stores 0.25 unchanged and reads it back
             // exactly. On leaving, this scope restores linear first, then the outer one restores
             // the original space.
             const ColourSpaceScope gamma(ColorSpace::Gamma);
             sheet.SetFloat(Id("tint"), 0.25f);
             std::memcpy(&stored, sheet.Values(), 4);
             EXPECT_EQ(stored, 0.25f);
             EXPECT_EQ(sheet.GetFloatAt(position), 0.25f);
         }},
        {"scale and offset snap within the tolerance only",
         [] {
             PropertySheet sheet;
             // Both scales are within the tolerance of 1 and both offsets within that of 0, so all
             // of them snap and can be compared exactly.
             const float nearUnit[4] = {1.00001f, 0.99999f, 0.000001f, 0.0f};
             // Scale and offset are judged as separate pairs. The y scale of 2 is far from 1, so
             // the x scale of 1.00001 is kept too, while the offset pair still snaps to 0.
             const float apart[4] = {1.00001f, 2.0f, 0.000001f, 0.0f};
             const char* names[2] = {"snapped", "kept"};
             const float* given[2] = {nearUnit, apart};
             for (int32_t index = 0; index < 2; ++index) {
                 float value[4];
                 std::memcpy(value, given[index], sizeof(value));
                 sheet.SetTextureScaleOffset(Id(names[index]), value);
                 const PropertyTextureEntry entry = sheet.GetTextureAt(sheet.Find(PropertyKind::Texture, Id(names[index])));
                 float stored[4];
                 // Auxiliary vector 0 is the one that holds scale and offset, with the scale in
                 // the first two components and the offset in the last two.
                 sheet.GetVectorAt(sheet.KindBegin(PropertyKind::Vector) + entry.auxiliary[0], stored);
                 if (index == 0) {
                     EXPECT_EQ(stored[0], 1.0f);
                     EXPECT_EQ(stored[1], 1.0f);
                     EXPECT_EQ(stored[2], 0.0f);
                 } else {
                     EXPECT_EQ(stored[0], 1.00001f);
                     EXPECT_EQ(stored[1], 2.0f);
                     EXPECT_EQ(stored[2], 0.0f) << "both offsets are near 0";
                 }
             }
         }},
        {"a texture of another dimension is bound and reported",
         [] {
             ReportCapture reports;
             PropertySheet sheet;
             const TextureDefaultDescription volume{"", 3};
             sheet.AddTextureProperty(Id("volume"), &volume);
             // The property was declared with dimension 3 and is given a texture of dimension 2.
             // The entry takes the new id and the new dimension, and the mismatch only leads to
             // one report naming both.
             sheet.SetTextureRaw(Id("volume"), 12, 2);
             const PropertyTextureEntry entry = sheet.GetTextureAt(sheet.Find(PropertyKind::Texture, Id("volume")));
             EXPECT_EQ(entry.textureId, 12u);
             EXPECT_EQ(entry.dimension, 2);
             ASSERT_EQ(reports.Count(), 1u);
             EXPECT_EQ(reports.Reports()[0].mode, 1u);
             EXPECT_EQ(reports.CountContaining({"volume", "2D", "3D"}), 1u);
         }},
        {"values past 1 MiB are refused and the sheet stays as it was",
         [] {
             ReportCapture reports;
             PropertySheet sheet;
             // Each array takes 1023 * 64 = 65,472 bytes, so sixteen take 1,047,552 and leave
             // 1,024 bytes below 1 MiB. The next array needs 100 * 64 = 6,400 and cannot fit. No
             // source data is passed, as only the sizes matter here.
             for (int32_t index = 0; index < 16; ++index)
                 ASSERT_GE(sheet.InsertArray(Id(("big" + std::to_string(index)).c_str()), PropertyKind::Matrix, nullptr,
                                             64, 1023),
                           0);
             const uint32_t bytes = sheet.ValueByteCount();
             const uint32_t entries = sheet.EntryCount();
             const uint32_t layout = sheet.GetLayoutHash();
             EXPECT_LT(sheet.InsertArray(Id("overflow"), PropertyKind::Matrix, nullptr, 64, 100), 0);
             EXPECT_EQ(reports.CountContaining({"overflow", "1 MiB"}), 1u);
             // The refusal must come before anything is changed: bytes, entries and layout hash
             // are as before, and the id cannot be found.
             EXPECT_EQ(sheet.ValueByteCount(), bytes);
             EXPECT_EQ(sheet.EntryCount(), entries);
             EXPECT_EQ(sheet.GetLayoutHash(), layout);
             EXPECT_EQ(sheet.Find(PropertyKind::Matrix, Id("overflow")), -1);
         }},
    };
    for (const SheetCase& sheetCase : cases) {
        SCOPED_TRACE(sheetCase.name);
        sheetCase.run();
    }
}

// Builds a sheet with an entry of every kind. The null texture still brings its three auxiliary
// vectors, so there are eight entries: alpha at 0, offset at 1, the auxiliary vectors at 2 to 4,
// then world, albedo and lights. The caller owns the result and must call Release on it.
PropertySheet* FilledSheet()
{
    PropertySheet* sheet = PropertySheet::Construct(Label68);
    const float vector[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    float matrix[16] = {};
    matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f;
    sheet->SetFloat(Id("alpha"), 0.5f);
    sheet->SetVector(Id("offset"), vector);
    sheet->SetMatrix(Id("world"), matrix);
    sheet->SetTexture(Id("albedo"), static_cast<const Texture*>(nullptr));
    sheet->SetBuffer(Id("lights"), 42);
    return sheet;
}

TEST(PropertySheet, HashesChainIdsDescriptorsAndValues)
{
    PropertySheet empty;
    EXPECT_EQ(empty.ComputeHash(), 0u);
    PropertySheet* sheet = FilledSheet();
    const uint32_t full = sheet->ComputeHash();
    std::vector<ShaderPropertyId> ids;
    std::vector<uint32_t> descriptors;
    for (uint32_t position = 0; position < sheet->EntryCount(); ++position) {
        ids.push_back(sheet->IdAt(int32_t(position)));
        descriptors.push_back(sheet->DescriptorAt(int32_t(position)));
    }
    // Each hash seeds the next. The ids are hashed with a fixed seed, that result seeds the
    // descriptors to give the layout hash, and the layout hash seeds the value bytes to give the
    // full hash. An empty sheet skips the chain and answers 0.
    const uint32_t idHash = MurmurHash2A(ids.data(), ids.size() * 4, 0x9747B28Cu);
    const uint32_t layout = MurmurHash2A(descriptors.data(), descriptors.size() * 4, idHash);
    EXPECT_EQ(sheet->GetLayoutHash(), layout);
    EXPECT_EQ(full, MurmurHash2A(sheet->Values(), sheet->ValueByteCount(), layout));
    PropertySheet* twin = FilledSheet();
    EXPECT_EQ(twin->ComputeHash(), full);
    // Only a value changes here. Ids and descriptors stay the same, so the layout hash holds while
    // the full hash differs; sheets of the same shape can be recognised whatever they contain.
    twin->SetFloat(Id("alpha"), 0.75f);
    EXPECT_NE(twin->ComputeHash(), full);
    EXPECT_EQ(twin->GetLayoutHash(), layout);
    twin->Release();
    sheet->Release();
}

TEST(PropertySheet, APackedBlockAttachesWithoutCopyingAndIsNeverWritten)
{
    PropertySheet* sheet = FilledSheet();
    // The hash is worked out before the block is written, so the full hash compared with the
    // attached sheet's below is one that belongs to these values.
    sheet->ComputeHash();
    const uint32_t size = sheet->GetPackedSize();
    // A fixed 32 bytes, then one 4-byte id and one 4-byte descriptor per entry, then the values.
    // With eight entries that is 32 + 64 = 96 bytes ahead of the value bytes.
    EXPECT_EQ(size, 32 + 4 * sheet->EntryCount() * 2 + sheet->ValueByteCount());
    std::vector<uint32_t> block((size + 3) / 4);
    sheet->WritePacked(block.data());
    const std::vector<uint32_t> pristine = block;

    {
        // The sheet lives in an inner scope so that the comparison after it also covers its
        // destructor, which must leave the block alone.
        PropertySheet attached;
        ASSERT_TRUE(attached.AttachPacked(block.data(), size));
        EXPECT_EQ(attached.EntryCount(), sheet->EntryCount());
        EXPECT_EQ(attached.GetFullHash(), sheet->GetFullHash());
        EXPECT_EQ(attached.GetLayoutHash(), sheet->GetLayoutHash());
        for (int32_t kind = 0; kind < PropertyKind::Count; ++kind)
            EXPECT_EQ(attached.KindEnd(kind), sheet->KindEnd(kind));
        EXPECT_EQ(attached.GetFloatAt(attached.Find(PropertyKind::Float, Id("alpha"))), 0.5f);
        EXPECT_EQ(attached.ComputeHash(), sheet->GetFullHash());
        // A change moves the sheet into storage of its own; the block stays as written.
        attached.SetFloat(Id("alpha"), 0.25f);
        attached.SetFloat(Id("beta"), 1.0f);
        EXPECT_EQ(attached.GetFloatAt(attached.Find(PropertyKind::Float, Id("alpha"))), 0.25f);
        EXPECT_EQ(block, pristine);
    }
    EXPECT_EQ(block, pristine);

    // Blocks that do not hold together are refused once each and leave the sheet empty.
    auto corrupt = [&](const char* what, const std::function<void(std::vector<uint32_t>&, uint32_t&)>& edit) {
        // Each edit gets a fresh copy of the good block and may also change the size passed along.
        // The target holds a float beforehand, so the empty sheet expected afterwards shows that a
        // refused block does not leave the old contents in place.
        SCOPED_TRACE(what);
        std::vector<uint32_t> bad = pristine;
        uint32_t badSize = size;
        edit(bad, badSize);
        ReportCapture reports;
        PropertySheet target;
        target.SetFloat(Id("held before"), 1.0f);
        EXPECT_FALSE(target.AttachPacked(bad.data(), badSize));
        EXPECT_EQ(target.EntryCount(), 0u);
        EXPECT_EQ(target.ValueByteCount(), 0u);
        EXPECT_LE(reports.Count(), 1u);
    };
    // The block opens with six words of kind bounds, here 0, 1, 5, 6, 7, 8. The first has to be 0,
    // since the float range starts at entry 0.
    corrupt("first bound", [](std::vector<uint32_t>& b, uint32_t&) { b[0] = 1; });
    // Turns the bounds into 0, 1, 0, so the vector range would end before it starts.
    corrupt("decreasing bounds", [](std::vector<uint32_t>& b, uint32_t&) { b[2] = 0; });
    // With eight entries this is 88 bytes: enough for the bounds, ids and descriptors, but with no
    // room for the values. The next case, 20 bytes, does not even hold the six bounds.
    corrupt("too short", [&](std::vector<uint32_t>&, uint32_t& s) { s = 24 + 8 * sheet->EntryCount(); });
    corrupt("tiny", [](std::vector<uint32_t>&, uint32_t& s) { s = 20; });
    corrupt("descriptor past values", [&](std::vector<uint32_t>& b, uint32_t&) {
        // The descriptors follow the six bounds and the ids, so position 2 is at word 6 + 8 + 2 =
        // 16. Setting every offset bit makes it point beyond the value bytes.
        b[6 + sheet->EntryCount() + 2] = PropertySheet::OffsetMask;  // an auxiliary vector
    });
    corrupt("array count past values", [&](std::vector<uint32_t>& b, uint32_t&) {
        // Position 0 is the float alpha. Its count now claims at least 500 floats, or 2000 bytes,
        // far more than this sheet stores.
        b[6 + sheet->EntryCount()] |= 500u << PropertySheet::CountShift;
    });
    sheet->Release();
}

TEST(PropertySheet, ACopyIntoStorageIsWrittenThereInPlaceAndLeftOnlyWhenItGrows)
{
    PropertySheet* source = FilledSheet();
    const size_t bytes = PropertySheet::StorageBytesFor(*source);
    // Storage for a copy holds ids, descriptors and values only, at 8 bytes per entry plus the
    // values, without the fixed 32 bytes of the packed form.
    EXPECT_EQ(bytes, 8 * size_t(source->EntryCount()) + source->ValueByteCount());
    // One word more than the copy needs; the extra last word keeps the fill pattern and serves as
    // a guard. The vector is declared outside the block below, so it outlives the sheets that
    // point into it.
    std::vector<uint32_t> storage(bytes / 4 + 1, 0xA5A5A5A5u);
    {
        PropertySheet copy;
        copy.SetFloat(Id("dropped"), 9.0f);
        copy.CopyIntoStorage(*source, storage.data());
        EXPECT_EQ(copy.EntryCount(), source->EntryCount());
        EXPECT_EQ(copy.ComputeHash(), source->ComputeHash());
        EXPECT_EQ(copy.Find(PropertyKind::Float, Id("dropped")), -1);
        // The guard word past the storage is never touched.
        EXPECT_EQ(storage.back(), 0xA5A5A5A5u);

        // A value changed in place lands in the storage; the source keeps its own.
        copy.SetFloat(Id("alpha"), 0.25f);
        // The values start right after the ids and descriptors, 8 bytes per entry into the
        // storage. The pointer is unchanged by the write, so the sheet has not moved to memory of
        // its own.
        EXPECT_EQ(copy.Values(), reinterpret_cast<const uint8_t*>(storage.data()) + 8 * copy.EntryCount());
        EXPECT_EQ(source->GetFloatAt(source->Find(PropertyKind::Float, Id("alpha"))), 0.5f);

        // A new entry moves the arrays out; everything held before is kept.
        const std::vector<uint32_t> before = storage;
        // The storage was sized for the source's entries exactly, so one more does not fit. The
        // sheet carries its arrays elsewhere, including the 0.25 written in place, and the old
        // storage keeps its last contents.
        copy.SetFloat(Id("beta"), 1.0f);
        EXPECT_EQ(storage, before);
        EXPECT_EQ(copy.GetFloatAt(copy.Find(PropertyKind::Float, Id("alpha"))), 0.25f);
        EXPECT_EQ(copy.GetFloatAt(copy.Find(PropertyKind::Float, Id("beta"))), 1.0f);
        uint32_t lights = 0;
        std::memcpy(&lights, copy.Values() + copy.FindBufferOffset(Id("lights")), 4);
        EXPECT_EQ(lights, 42u);

        // A copy into storage cleared keeping its memory takes entries again.
        PropertySheet reused;
        // The storage can be used again because the first copy moved out of it when beta was
        // added.
        reused.CopyIntoStorage(*source, storage.data());
        reused.Clear();
        reused.SetFloat(Id("gamma"), 2.0f);
        EXPECT_EQ(reused.EntryCount(), 1u);
        EXPECT_EQ(reused.GetFloatAt(0), 2.0f);
    }
    source->Release();
}

TEST(PropertySheet, LerpBlendsFloatsAndVectorsByTheirKindRules)
{
    const ColourSpaceScope linear(ColorSpace::Linear);
    PropertySheet a;
    PropertySheet b;
    const float va[4] = {0, 4, 8, 12};
    const float vb[4] = {4, 8, 12, 16};
    const float colourA[4] = {0.2f, 0.4f, 0.6f, 0.0f};
    const float colourB[4] = {0.6f, 0.8f, 1.0f, 1.0f};
    float matrix[16] = {};
    a.SetFloat(Id("f"), 1.0f);
    b.SetFloat(Id("f"), 3.0f);
    a.SetFloat(Id("onlyA"), 4.0f);
    a.SetVector(Id("v"), va);
    b.SetVector(Id("v"), vb);
    a.SetVector(Id("c"), colourA, PropertyFlags::Colour);
    b.SetVector(Id("c"), colourB, PropertyFlags::Colour);
    a.SetMatrix(Id("m"), matrix);

    PropertySheet out;
    out.Lerp(a, b, 0.25f);
    EXPECT_FLOAT_EQ(out.GetFloatAt(out.Find(PropertyKind::Float, Id("f"))), 1.5f);
    // An entry missing on one side is blended with 0: 4 * 0.75 + 0 * 0.25 = 3. For f, which both
    // sheets hold, the result is 1 * 0.75 + 3 * 0.25 = 1.5.
    EXPECT_FLOAT_EQ(out.GetFloatAt(out.Find(PropertyKind::Float, Id("onlyA"))), 3.0f);
    float v[4];
    out.GetVectorAt(out.Find(PropertyKind::Vector, Id("v")), v);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    EXPECT_FLOAT_EQ(v[3], 13.0f);
    // Colours blend their stored linear values and are kept as gamma input, so the stored
    // value is the linear blend.
    const int32_t colour = out.Find(PropertyKind::Vector, Id("c"));
    EXPECT_NE(out.DescriptorAt(colour) & PropertySheet::ColourBit, 0u);
    float stored[4];
    std::memcpy(stored, out.Values() + (out.DescriptorAt(colour) & PropertySheet::OffsetMask), sizeof(stored));
    for (int32_t channel = 0; channel < 3; ++channel) {
        const float blended = GammaToLinear(colourA[channel]) * 0.75f + GammaToLinear(colourB[channel]) * 0.25f;
        EXPECT_NEAR(stored[channel], blended, 1e-5f) << channel;
    }
    // Alpha is blended as given, without conversion: 0 * 0.75 + 1 * 0.25 = 0.25.
    EXPECT_FLOAT_EQ(stored[3], 0.25f);
    // Matrices are not blended and do not reach the result, not even one that only the first sheet
    // holds.
    EXPECT_EQ(out.Find(PropertyKind::Matrix, Id("m")), -1);
}

TEST(PropertySheet, CopiedTexturesBringTheirVectorsByName)
{
    PropertySheet source;
    const float scaleOffset[4] = {2.0f, 3.0f, 0.5f, 0.25f};
    source.SetTextureScaleOffset(Id("detail"), scaleOffset);
    source.SetTextureRaw(Id("detail"), 7, 2);
    PropertySheet copy;
    copy.CopyTextureFrom(Id("detail"), source);
    const PropertyTextureEntry entry = copy.GetTextureAt(copy.Find(PropertyKind::Texture, Id("detail")));
    EXPECT_EQ(entry.textureId, 7u);
    // An index into the source's vector range would mean nothing in the copy, so the copied entry
    // carries -1. The vectors come along as ordinary entries and are found by the texture's name
    // plus suffix, as below.
    EXPECT_EQ(entry.auxiliary[0], -1);
    const std::string name = std::string("detail") + TextureAuxiliarySuffixes[0];
    float copied[4];
    copy.GetVectorAt(copy.Find(PropertyKind::Vector, Id(name.c_str())), copied);
    EXPECT_EQ(copied[1], 3.0f);
    EXPECT_EQ(copied[3], 0.25f);
}

}  // namespace

TEST(PropertySheet, VectorEntriesConvertColoursInLinearSpaceOnlyAndAppendWhenAsked)
{
    const ShaderPropertyId id = ShaderPropertyNameToID("_EntryColour");
    const float colour[4] = {0.5f, 0.25f, 1.0f, 0.5f};
    struct Case {
        int32_t space;
        float expectedRed;
    };
    for (const Case& test : {Case{ColorSpace::Linear, GammaToLinear(0.5f)}, Case{ColorSpace::Gamma, 0.5f}}) {
        // A new scope and a new sheet for each round, so neither the colour space nor an entry
        // carries over from one to the next.
        const ColourSpaceScope scope(test.space);
        PropertySheet sheet;
        sheet.SetVectorEntry(id, colour, PropertyFlags::Colour);
        const int32_t position = sheet.FindVector(id);
        ASSERT_GE(position, 0);
        const float* stored = reinterpret_cast<const float*>(sheet.Values() + (sheet.DescriptorAt(position) &
                                                                              PropertySheet::OffsetMask));
        EXPECT_FLOAT_EQ(stored[0], test.expectedRed) << test.space;
        EXPECT_FLOAT_EQ(stored[3], 0.5f) << "alpha is never converted";
    }

    PropertySheet sheet;
    const float first[4] = {1, 2, 3, 4};
    const float second[4] = {5, 6, 7, 8};
    EXPECT_EQ(sheet.FindVector(id), -1);
    sheet.SetVectorEntry(id, first);
    sheet.SetVectorEntry(id, second);
    EXPECT_EQ(sheet.KindEnd(PropertyKind::Vector) - sheet.KindBegin(PropertyKind::Vector), 1) << "found: overwritten";
    // KnownAbsent skips the search, so the id is appended a second time even though it is there.
    // The caller must be sure that the id is missing, or the sheet ends up with two entries and
    // FindVector keeps answering the older one.
    sheet.SetVectorEntry(id, first, PropertyFlags::KnownAbsent);
    EXPECT_EQ(sheet.KindEnd(PropertyKind::Vector) - sheet.KindBegin(PropertyKind::Vector), 2) << "appended";
    float out[4];
    sheet.GetVectorAt(sheet.FindVector(id), out);
    EXPECT_EQ(out[0], 5.0f) << "the search finds the first entry";
}
