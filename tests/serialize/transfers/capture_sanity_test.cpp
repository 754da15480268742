// Hand-checked bytes of the captures, against the field order the classes write (owner
// reference, then their own fields; counts before elements; strings as a count and bytes,
// aligned), so that a capture can be neither empty nor silently shifted. Each capture is
// also walked against its field tree by the tests that write it, which fails on any byte the
// tree does not account for.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/serialize/transfers/capture_support.h"

namespace {

// Checks stored captures against numbers worked out by hand instead of against the code that wrote
// them. One test loads the capture named in a table row, takes the bytes at its offset and
// compares them as an integer; the second compares whole sizes with the sum of the field widths.
// The last compares native with swapped captures. A deliberate change of a stored layout therefore
// needs new captures and new offsets here, usually for the rows behind the changed field as well.
struct KnownValue {
    const char* capture;
    // Counted in bytes from the start of the capture.
    uint32_t offset;
    // ValueAt collects the bytes in 64 bits, so a row cannot be wider than 8.
    uint32_t width;  // 1, 2, 4 or 8 bytes
    // The order of this one value, not of the whole capture: name bytes in a swapped capture are
    // still read with false, because text is not swapped.
    bool bigEndian;
    // Floats are given by their bit pattern, so 0x3F000000 stands for 0.5; text is given as the
    // number its bytes form, so "Stor" is 0x726F7453.
    uint64_t expected;
    // Used in the failure message, where it tells apart rows of the same capture.
    const char* what;
};

// Fixture ids: the owner entity of a component is 1000 and its component 1002; an entity's
// two components are 1002 and 1004; a transform's parent is 1004 and its children 1006, 1008.
// The file form of id N is file index 2 and local id 16 * N + 5.
const KnownValue KnownValues[] = {
    {"Component.stream.bin", 0, 4, false, 1000, "owner reference"},
    {"Component.stream_file.bin", 0, 4, false, 2, "owner file index"},
    {"Component.stream_file.bin", 4, 8, false, 16 * 1000 + 5, "owner local id"},
    {"Component.stream_swapped.bin", 0, 4, true, 1000, "owner reference, other byte order"},
    {"EnabledComponent.stream.bin", 12, 1, false, 0, "enabled byte after the owner (1, moved to 0)"},
    {"Entity.stream.bin", 0, 4, false, 2, "component count"},
    {"Entity.stream.bin", 4, 4, false, 1002, "first component"},
    {"Entity.stream.bin", 16, 4, false, 1004, "second component"},
    {"Entity.stream.bin", 28, 4, false, 11, "layer (9, moved by 2)"},
    {"Entity.stream.bin", 32, 4, false, 13, "name length of \"Stored entity\""},
    {"Entity.stream.bin", 36, 4, false, 0x726F7453, "name bytes \"Stor\""},
    {"Entity.stream.bin", 52, 2, false, 303, "tag after the aligned name (300, moved by 3)"},
    {"Entity.stream.bin", 54, 1, false, 1, "isActiveSelf (0, moved to 1)"},
    {"Entity.stream_swapped.bin", 0, 4, true, 2, "component count, other byte order"},
    {"Entity.stream_swapped.bin", 52, 2, true, 303, "tag, other byte order"},
    {"Entity.stream_swapped.bin", 36, 4, false, 0x726F7453, "name bytes keep their order"},
    {"Entity.stream_file.bin", 4, 4, false, 2, "first component file index"},
    {"Entity.stream_file.bin", 8, 8, false, 16 * 1002 + 5, "first component local id"},
    {"Entity.stream_copy.bin", 0, 4, false, 11, "layer first: the copy form leaves the components out"},
    {"Transform.stream.bin", 0, 4, false, 1000, "owner reference"},
    {"Transform.stream.bin", 12, 4, false, 0x3F000000, "localRotation.x 0.5"},
    {"Transform.stream.bin", 16, 4, false, 0xBF000000, "localRotation.y -0.5"},
    {"Transform.stream.bin", 28, 4, false, 0x3F800000, "localPosition.x 1"},
    {"Transform.stream.bin", 52, 4, false, 2, "child count"},
    {"Transform.stream.bin", 56, 4, false, 1006, "first child"},
    {"Transform.stream.bin", 68, 4, false, 1008, "second child"},
    {"Transform.stream.bin", 80, 4, false, 1004, "parent after the children"},
    {"Transform.stream_swapped.bin", 12, 4, true, 0x3F000000, "localRotation.x, other byte order"},
    {"Renderer.stream.bin", 12, 1, false, 0, "enabled (1, moved to 0)"},
    {"Renderer.stream.bin", 13, 1, false, 0, "castShadows (1, moved to 0)"},
    {"Renderer.stream.bin", 20, 2, false, 7, "lightmapIndex after the five option bytes and alignment"},
    {"Renderer.stream.bin", 24, 4, false, 0x40D80000, "lightmapScaleOffset.x 6.75"},
    {"Renderer.stream.bin", 56, 4, false, 2, "material count after both scale-offsets"},
    {"Renderer.stream.bin", 60, 4, false, 1004, "first material"},
    {"Renderer.stream.bin", 72, 4, false, 0, "empty second material slot"},
    {"Renderer.stream.bin", 84, 2, false, 18, "staticBatchInfo.firstSubMesh after the materials"},
    {"Renderer.stream.bin", 86, 2, false, 19, "staticBatchInfo.subMeshCount"},
    {"Renderer.stream.bin", 88, 4, false, 1000, "staticBatchRoot"},
    {"Renderer.stream.bin", 100, 4, false, 1004, "probeAnchor"},
    {"Renderer.stream.bin", 112, 4, false, 1000, "lightProbeVolumeOverride"},
    {"Renderer.stream.bin", 124, 4, false, 20, "sortingLayerID"},
    {"Renderer.stream.bin", 128, 2, false, 21, "sortingOrder, then alignment"},
    {"Renderer.stream_swapped.bin", 56, 4, true, 2, "material count, other byte order"},
    {"TimeManager.stream.bin", 0, 4, false, 0x3FE28F5C, "fixedDeltaTime 0.02 + 1.75"},
    {"PreloadData.stream.bin", 0, 4, false, 7, "name length of \"preload\""},
    {"PreloadData.stream.bin", 12, 4, false, 3, "asset count after the aligned name"},
    {"PreloadData.stream.bin", 16, 4, false, 1002, "first asset"},
    {"PreloadData.stream.bin", 28, 4, false, 0, "null asset"},
    {"PreloadData.stream.bin", 40, 4, false, 1004, "third asset"},
    {"PreloadDataWithNames.stream.bin", 52, 4, false, 2, "dependency name count after the assets"},
    {"PreloadDataWithNames.stream.bin", 56, 4, false, 23, "first name's length"},
    {"PreloadDataWithNames.stream.bin", 84, 4, false, 6, "second name's length after the aligned first"},
    {"PreloadDataWithNames.stream_swapped.bin", 52, 4, true, 2, "dependency name count, other byte order"},
    {"TagLayerManager.stream.bin", 0, 4, false, 3, "tag count, the empty tag included"},
    {"TagLayerManager.stream.bin", 4, 4, false, 5, "length of \"Enemy\""},
    {"TagLayerManager.stream.bin", 16, 4, false, 0, "the empty tag"},
    {"TagLayerManager.stream_file.bin", 0, 4, false, 2, "tag count of file data: the empty tag left out"},
    {"DependencyManifest.stream.bin", 0, 4, false, 8, "name length of \"manifest\""},
    {"DependencyManifest.stream.bin", 12, 4, false, 2, "entry name count"},
    {"DependencyManifest.stream.bin", 20, 4, false, 18, "length of \"scenes/first.scene\""},
};

// Puts the value together byte by byte, so the result does not depend on the byte order of the
// machine or on the alignment of the offset. The caller has to check first that offset plus width
// lies within the data.
uint64_t ValueAt(const std::vector<uint8_t>& bytes, const KnownValue& known)
{
    uint64_t value = 0;
    for (uint32_t index = 0; index < known.width; ++index) {
        // The first byte is the highest in big-endian order and the lowest otherwise. The tag 303
        // is 0x012F: stored as 2F 01 it uses shifts 0 and 8, stored as 01 2F shifts 8 and 0, and
        // both give 303.
        const uint32_t shift = known.bigEndian ? 8 * (known.width - 1 - index) : 8 * index;
        // Widened before the shift: an 8-byte value needs shifts up to 56, more than a promoted
        // int can hold.
        value |= uint64_t(bytes[known.offset + index]) << shift;
    }
    return value;
}

TEST(CaptureSanityTest, KnownFieldsStandWhereTheFieldOrderPutsThem)
{
    for (const KnownValue& known : KnownValues) {
        std::vector<uint8_t> bytes;
        // ASSERT ends the test at the first capture that does not load, since its bytes could not
        // be looked at.
        ASSERT_TRUE(Capture::Load(known.capture, bytes)) << known.capture;
        // Keeps ValueAt within the data: a capture that is empty or too short fails here with the
        // name of the field.
        ASSERT_LE(known.offset + known.width, bytes.size()) << known.capture << ": " << known.what;
        // EXPECT lets the loop go on, so one run lists the fields that moved; a row of wrong
        // values from some offset on points to the field where the shift begins.
        EXPECT_EQ(ValueAt(bytes, known), known.expected) << known.capture << ": " << known.what;
    }
}

TEST(CaptureSanityTest, StreamSizesFollowTheFieldWidths)
{
    // A reference takes 12 bytes, 4 and 8. The transform is thus 12 + 10 * 4 + 4 + 3 * 12 = 92,
    // and the longer preload data is 52 + 4 + 28 + 12 = 96. Padding counts as well: the entity's
    // tag and flag end at 55 and are filled up to 56.
    const std::pair<const char*, size_t> sizes[] = {
        {"Component.stream.bin", 12},       // one reference
        {"Component.stream_copy.bin", 0},   // the owner left out
        {"EnabledComponent.stream.bin", 16},  // reference, byte, padding
        {"Entity.stream.bin", 56},          // count, 2 references, layer, name (4 + 13 + 3), tag, flag, padding
        {"Transform.stream.bin", 92},       // reference, 10 floats, count, 3 references
        {"Renderer.stream.bin", 132},       // reference, 6 bytes, padding, 2 u16, 8 floats, 2 materials,
                                            // 2 u16, 3 references, i32, i16, padding
        {"TimeManager.stream.bin", 16},     // four floats
        {"PreloadData.stream.bin", 52},     // name (4 + 7 + 1), count, 3 references
        {"PreloadDataWithNames.stream.bin", 96},  // the same, count, names (4 + 23 + 1), (4 + 6 + 2)
    };
    for (const auto& [capture, size] : sizes) {
        std::vector<uint8_t> bytes;
        // The copy form of the component has no bytes, so an empty capture must still load
        // successfully for its row to pass.
        ASSERT_TRUE(Capture::Load(capture, bytes)) << capture;
        // An exact size finds what the offsets cannot: bytes added or lost behind the last known
        // field.
        EXPECT_EQ(bytes.size(), size) << capture;
    }
}

TEST(CaptureSanityTest, NativeAndSwappedStreamsDifferWhereMultiByteFieldsExist)
{
    // A unit belongs in this list if at least one of its multi-byte values reads differently
    // backwards. A zero or a value with equal bytes would not make the two forms differ.
    for (const char* unit : {"Component", "EnabledComponent", "Entity", "Transform", "AnchoredTransform",
                             "TagLayerManager", "DependencyManifest", "BuildConfiguration", "TimeManager",
                             "InputManager", "QualitySettings", "ProjectSettings", "PreloadData", "Renderer",
                             "PolylineRenderer", "Vector2f", "Vector3f", "AnimationCurve", "AnimationCurveVector3",
                             "AnimationCurveQuaternion", "Gradient", "LineParameters"}) {
        std::vector<uint8_t> native;
        std::vector<uint8_t> swapped;
        ASSERT_TRUE(Capture::Load(std::string(unit) + ".stream.bin", native)) << unit;
        ASSERT_TRUE(Capture::Load(std::string(unit) + ".stream_swapped.bin", swapped)) << unit;
        // Swapping reorders bytes within a field and does not change its width or the padding.
        EXPECT_EQ(native.size(), swapped.size()) << unit;
        // Equal captures would mean that the swapped form had been written without swapping. The
        // component's owner 1000, for one, is E8 03 00 00 natively and 00 00 03 E8 swapped.
        EXPECT_NE(native, swapped) << unit;
    }
    // The packed colour's channel bytes are not one number: both orders store them alike.
    std::vector<uint8_t> native;
    std::vector<uint8_t> swapped;
    ASSERT_TRUE(Capture::Load("ColorRGBA32.stream.bin", native));
    ASSERT_TRUE(Capture::Load("ColorRGBA32.stream_swapped.bin", swapped));
    // The opposite expectation to the loop above: swapping these four bytes as one word would
    // exchange the colour's channels.
    EXPECT_EQ(native, swapped);
}

}  // namespace
