// The light probe asset: its stored form in every read, the load checks that drop inconsistent
// data, the change event, the coefficient setters, the set lookups and the view the render
// pipeline's lighting context reads.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "fuzz/object_read_fuzz.h"
#include "render/lighting/light_probe_data.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "tests/render/lighting/probe_mesh_builder.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/support/report_capture.h"

namespace {

// Exercises the probe asset through the bytes it writes and reads and through the setters and
// lookups of a filled asset. MakeCube builds the reference data, Write and Read take it through
// the stored form, and LayoutOf works out where each array starts so that a test can patch single
// words. A global callback counts the change events in a shared counter, which is reset for each
// test and compared before and after a step. The last test hands the asset's render view to the
// lighting context and checks the blended values.
int32_t changes = 0;
void CountChange() { ++changes; }

// Steps of three make all sixteen bytes differ, so reversed or shifted bytes are noticed. The
// largest start used, 200, ends at 245 and does not wrap.
Hash128 HashOf(uint8_t first)
{
    Hash128 hash;
    for (uint8_t i = 0; i < 16; ++i)
        hash.bytes[i] = uint8_t(first + i * 3);
    return hash;
}

constexpr uint32_t FinishCommandsSlot = 74;

// Byte offsets of the stored arrays, for a name of up to three characters.
struct Layout {
    // Each offset is that of the array's count word; the elements start four bytes later.
    uint32_t tetrahedra, hullRays, probeSets, positions, setIndexMap, coefficients, occlusion, end;
};

class LightProbeDataTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // The counter is global and would otherwise carry over the events of earlier tests.
        changes = 0;
        GlobalCallbacks::Get().Register<GlobalList::LightProbeDataChanged>(&CountChange);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().Unregister<GlobalList::LightProbeDataChanged>(&CountChange);
        RenderTest::TearDown();
    }

    // The unit cube's eight probes (6 inner and 12 outer cells), two sets of four, the
    // coefficients' first red value the probe's x, occlusion (probe, probe / 10).
    static LightProbeData* MakeCube()
    {
        LightProbeData* data = Produce<LightProbeData>();
        data->SetName("Cube");
        LightProbeMesh mesh = ProbeMeshBuilder::JitteredGrid(2, 0.0f, 1);
        const Hash128 low = HashOf(1);
        const Hash128 high = HashOf(200);
        // Stored as hash, offset and count, with the high key first. The map below lists the low
        // key first, so a lookup has to follow the mapped index and cannot go by position.
        mesh.probeSets.PushBack({high, 0, 4});
        mesh.probeSets.PushBack({low, 4, 4});
        mesh.setIndexMap.PushBack({low, 1});
        mesh.setIndexMap.PushBack({high, 0});
        DynamicArray<SphericalHarmonicsL2> coefficients(LabelTempThread);
        DynamicArray<ProbeOcclusionRecord> occlusion(LabelTempThread);
        for (int32_t probe = 0; probe < mesh.ProbeCount(); ++probe) {
            SphericalHarmonicsL2 sh{};
            // Each value names its probe and index, for example 205 for probe 2 and k = 5, so a
            // misplaced element shows up in a comparison.
            for (int32_t k = 0; k < 27; ++k)
                sh.sh[k] = float(probe * 100 + k);
            // Makes the first value a linear function of position, the kind that interpolation
            // inside a tetrahedron gives back exactly apart from rounding.
            sh.sh[0] = mesh.positions[uint32_t(probe)].x;
            coefficients.PushBack(sh);
            occlusion.PushBack({probe, float(probe) / 10.0f});
        }
        // The three arrays are moved into the asset and must not be used here afterwards.
        data->SetMesh(std::move(mesh), std::move(coefficients), std::move(occlusion));
        return data;
    }

    // Writing is a transfer too and raises the change event once, which a test that counts events
    // has to allow for.
    static std::vector<uint8_t> Write(LightProbeData& data)
    {
        DynamicArray<uint8_t> buffer(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(buffer, data, 0));
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }

    // Reads into a newly produced asset, so nothing of the source can leak into the result. The
    // tree describes the stored fields for the reads by name; native reads can go without it.
    static LightProbeData* Read(const std::vector<uint8_t>& bytes, FuzzReadContext context, FieldTree* tree = nullptr,
                                bool swappedByName = false)
    {
        LightProbeData* read = Produce<LightProbeData>();
        ReadObjectFromFuzzInput(*read, context, tree, swappedByName, bytes.data(), bytes.size());
        return read;
    }

    static Layout LayoutOf(const LightProbeData& data)
    {
        const LightProbeMesh& mesh = data.GetMesh();
        Layout layout{};
        // The name's length word and the four letters of Cube. An empty name stores the length
        // word alone and would move all the offsets.
        layout.tetrahedra = 8;  // a name of up to four bytes
        // Every array is a count word followed by its elements: the cube's 18 cells of 80 bytes
        // put the hull rays at 8 + 4 + 1440 = 1452.
        layout.hullRays = layout.tetrahedra + 4 + mesh.tetrahedra.Size() * 80;
        layout.probeSets = layout.hullRays + 4 + mesh.hullRays.Size() * 12;
        // A set takes 16 hash bytes and two words, 24 in all; a map entry has one word after its
        // hash, 20 in all.
        layout.positions = layout.probeSets + 4 + mesh.probeSets.Size() * 24;
        layout.setIndexMap = layout.positions + 4 + mesh.positions.Size() * 12;
        layout.coefficients = layout.setIndexMap + 4 + mesh.setIndexMap.Size() * 20;
        // A probe's 27 floats take 108 bytes. An occlusion record takes 16, as it is stored as two
        // arrays of one element, each with its own count.
        layout.occlusion = layout.coefficients + 4 + data.GetCoefficients().Size() * 108;
        layout.end = layout.occlusion + 4 + data.GetOcclusion().Size() * 16;
        return layout;
    }

    static void ExpectSameData(const LightProbeData& a, const LightProbeData& b)
    {
        auto same = [](const auto& x, const auto& y) {
            // Compares bits, so floats have to come back exactly. The size test keeps memcmp away
            // from empty arrays, whose data pointer may be null.
            return x.Size() == y.Size() && (x.Size() == 0 || std::memcmp(x.Data(), y.Data(), x.Size() * sizeof(x[0])) == 0);
        };
        EXPECT_STREQ(a.GetName(), b.GetName());
        EXPECT_TRUE(same(a.GetMesh().tetrahedra, b.GetMesh().tetrahedra));
        EXPECT_TRUE(same(a.GetMesh().hullRays, b.GetMesh().hullRays));
        EXPECT_TRUE(same(a.GetMesh().probeSets, b.GetMesh().probeSets));
        EXPECT_TRUE(same(a.GetMesh().positions, b.GetMesh().positions));
        EXPECT_TRUE(same(a.GetMesh().setIndexMap, b.GetMesh().setIndexMap));
        EXPECT_TRUE(same(a.GetCoefficients(), b.GetCoefficients()));
        EXPECT_TRUE(same(a.GetOcclusion(), b.GetOcclusion()));
    }

    // Writes the word in the machine's own byte order, which a native read expects. The caller has
    // to keep offset + 4 within the data.
    static void PutWord(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t word)
    {
        std::memcpy(bytes.data() + offset, &word, 4);
    }
    static void PushWord(std::vector<uint8_t>& bytes, uint32_t word)
    {
        bytes.resize(bytes.size() + 4);
        PutWord(bytes, uint32_t(bytes.size() - 4), word);
    }
    static void PushFloat(std::vector<uint8_t>& bytes, float value) { PushWord(bytes, std::bit_cast<uint32_t>(value)); }
};

TEST_F(LightProbeDataTest, AnEmptyAssetStoresSevenEmptyArraysAfterTheNameAndEveryTransferRaisesTheChange)
{
    LightProbeData* empty = Produce<LightProbeData>();
    const std::vector<uint8_t> bytes = Write(*empty);
    // The name's length and the seven counts make eight zero words, 32 bytes.
    EXPECT_EQ(bytes, std::vector<uint8_t>(32, 0));
    EXPECT_EQ(changes, 1);
    LightProbeData* read = Read(bytes, FuzzReadContext::Native);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(read->GetProbeCount(), 0);
    // The lighting context takes no probe pointers from it.
    const SceneLightingContext context = SceneLightingContext::Capture({}, 0.0f, &read->GetRenderView());
    EXPECT_EQ(context.flags, 0);
    FieldTree tree(LabelTempThread);
    // Building the field tree walks the object like a read or a write does, so it raises the event
    // as well.
    FieldTree::BuildForObject(*read, tree, 0);
    EXPECT_EQ(changes, 3);
}

TEST_F(LightProbeDataTest, NativeSwappedAndByNameReadsGiveTheWrittenDataWithHashBytesInOrder)
{
    LightProbeData* source = MakeCube();
    ASSERT_EQ(source->GetProbeCount(), 8);
    ASSERT_EQ(source->GetMesh().tetrahedra.Size(), 18u);
    const std::vector<uint8_t> bytes = Write(*source);
    const Layout layout = LayoutOf(*source);
    // Confirms the arithmetic of LayoutOf, on which the tests that patch single words depend.
    EXPECT_EQ(bytes.size(), layout.end);
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*source, tree, 0);
    // The walk takes the field tree along to tell numbers, whose bytes are reversed, from hashes,
    // whose single bytes stay in place.
    const std::vector<uint8_t> swapped = StoredFormWalk::Swapped(tree, bytes);
    // The first set's hash sits unchanged in the swapped data, its offset reversed.
    EXPECT_EQ(std::memcmp(swapped.data() + layout.probeSets + 4, HashOf(200).bytes, 16), 0);
    EXPECT_EQ(swapped[layout.probeSets + 4 + 16 + 3], 0u);

    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
        FuzzReadContext context;
        bool swappedByName;
    };
    const Case cases[] = {{"native", &bytes, FuzzReadContext::Native, false},
                          {"swapped", &swapped, FuzzReadContext::Swapped, false},
                          {"by name", &bytes, FuzzReadContext::ByName, false},
                          {"by name swapped", &swapped, FuzzReadContext::ByName, true}};
    ReportCapture reports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightProbeData* read = Read(*c.bytes, c.context, &tree, c.swappedByName);
        ExpectSameData(*source, *read);
    }
    // Checked once for all four reads: none of them may report anything about data that is
    // consistent.
    EXPECT_EQ(reports.Count(), 0u);
}

// The stored record holds an array of light indices and an array of occlusion values, while the
// asset keeps one of each. The bytes are put together by hand because the asset writes exactly one
// element per array.
TEST_F(LightProbeDataTest, AnOcclusionMemberKeepsItsDefaultForNoValueAndTheFirstOfSeveral)
{
    std::vector<uint8_t> bytes;
    PushWord(bytes, 0);  // name
    for (int32_t empty = 0; empty < 3; ++empty)
        PushWord(bytes, 0);  // tetrahedra, hull rays, sets
    PushWord(bytes, 2);      // positions
    // Two positions of three floats make two probes, and the coefficient count further down has to
    // match them or the data would be dropped.
    for (int32_t value = 0; value < 6; ++value)
        PushFloat(bytes, float(value));
    PushWord(bytes, 0);  // set index map
    PushWord(bytes, 2);  // coefficients
    // Two probes of 27 floats each.
    for (int32_t value = 0; value < 54; ++value)
        PushFloat(bytes, 0.5f);
    PushWord(bytes, 2);  // occlusion: no light index, three occlusion values
    PushWord(bytes, 0);
    PushWord(bytes, 3);
    PushFloat(bytes, 0.75f);
    PushFloat(bytes, 0.25f);
    PushFloat(bytes, 0.125f);
    PushWord(bytes, 1);  // then one of each, read in step
    PushWord(bytes, 7);
    PushWord(bytes, 0);
    LightProbeData* read = Read(bytes, FuzzReadContext::Native);
    ASSERT_EQ(read->GetOcclusion().Size(), 2u);
    EXPECT_EQ(read->GetOcclusion()[0].lightOcclusionId, ProbeOcclusionForm::NoLight);
    EXPECT_EQ(read->GetOcclusion()[0].occlusion, 0.75f);
    // The 7 arrives only if the reader has consumed the two surplus values of the first record.
    EXPECT_EQ(read->GetOcclusion()[1].lightOcclusionId, 7);
    EXPECT_EQ(read->GetOcclusion()[1].occlusion, 1.0f);
    EXPECT_EQ(read->GetProbeCount(), 2);
}

// Each case changes one word of data that loads without a report, so the report and the drop can
// come from that word alone.
TEST_F(LightProbeDataTest, DataBreakingAnInvariantIsReportedOnceAndDroppedWhole)
{
    LightProbeData* source = MakeCube();
    const std::vector<uint8_t> good = Write(*source);
    const Layout layout = LayoutOf(*source);
    struct Case {
        const char* name;
        uint32_t offset;
        uint32_t word;
    };
    // The first 4 steps over the count word. In a cell the neighbours start at byte 16; in a set
    // or map entry 16 steps over the hash. The words 8, 18 and 2 equal the counts and are the
    // first values out of range, and a set offset of 5 with its 4 probes ends at 9, past the 8
    // there are.
    const Case cases[] = {
        {"vertex past the probes", layout.tetrahedra + 4 + 0, 8},
        {"negative vertex of an inner cell", layout.tetrahedra + 4 + 4, uint32_t(-5)},
        {"neighbour past the cells", layout.tetrahedra + 4 + 16, 18},
        {"set past the probes", layout.probeSets + 4 + 16, 5},
        {"negative set offset", layout.probeSets + 4 + 16, uint32_t(-1)},
        {"set index past the sets", layout.setIndexMap + 4 + 16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        PutWord(bytes, c.offset, c.word);
        ReportCapture reports;
        const int32_t before = changes;
        LightProbeData* read = Read(bytes, FuzzReadContext::Native);
        EXPECT_EQ(reports.CountContaining({"Cube"}), 1u);
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(read->GetProbeCount(), 0);
        EXPECT_EQ(read->GetMesh().tetrahedra.Size(), 0u);
        EXPECT_EQ(read->GetRenderView().tetrahedronCount, 0u);
        // A load that ends in a drop still raises the event once.
        EXPECT_EQ(changes, before + 1);
    }
    // One coefficient short: the count no longer matches the probes.
    std::vector<uint8_t> shortCoefficients(good.begin(), good.begin() + layout.coefficients);
    PushWord(shortCoefficients, 7);
    // Copies seven of the eight elements: the range starts behind the old count word and stops 108
    // bytes, one probe's coefficients, before the occlusion array.
    shortCoefficients.insert(shortCoefficients.end(), good.begin() + layout.coefficients + 4,
                             good.begin() + layout.occlusion - 108);
    // The occlusion array follows unchanged, so the data still parses to its end and only the
    // comparison of counts can fail.
    shortCoefficients.insert(shortCoefficients.end(), good.begin() + layout.occlusion, good.end());
    ReportCapture reports;
    EXPECT_EQ(Read(shortCoefficients, FuzzReadContext::Native)->GetProbeCount(), 0);
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(LightProbeDataTest, RealtimeCoefficientsOfTheProbeCountOrNullAreTakenAfterTheDeviceFinishes)
{
    LightProbeData* data = MakeCube();
    DynamicArray<SphericalHarmonicsL2> exact(LabelTempThread);
    exact.ResizeZeroFilled(8, LabelTempThread);
    DynamicArray<SphericalHarmonicsL2> oneShort(LabelTempThread);
    oneShort.ResizeZeroFilled(7, LabelTempThread);
    changes = 0;
    // Compared as a difference, because the device may have counted such calls before this point.
    const size_t finishes = device->CountOf(FinishCommandsSlot);
    data->SetRealtimeCoefficients(&exact);
    // The asset keeps the caller's pointer and no copy, so the array has to live for as long as it
    // is set.
    EXPECT_EQ(data->GetRealtimeCoefficients(), &exact);
    EXPECT_EQ(data->GetRenderView().secondaryCount, 8u);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(device->CountOf(FinishCommandsSlot), finishes + 1);

    // Seven entries for eight probes are refused without any effect: the earlier pointer stays, no
    // event is raised and the device is not made to finish.
    data->SetRealtimeCoefficients(&oneShort);
    EXPECT_EQ(data->GetRealtimeCoefficients(), &exact);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(device->CountOf(FinishCommandsSlot), finishes + 1);

    // Null is a valid value that takes the realtime coefficients away, and it counts as a change
    // like setting them.
    data->SetRealtimeCoefficients(nullptr);
    EXPECT_EQ(data->GetRealtimeCoefficients(), nullptr);
    EXPECT_EQ(data->GetRenderView().secondaryCoefficients, nullptr);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(device->CountOf(FinishCommandsSlot), finishes + 2);

    // Baked coefficients: only a full set is taken.
    std::vector<SphericalHarmonicsL2> baked(8, SphericalHarmonicsL2{});
    // One marked value shows that the coefficients of probe 3 arrive at index 3.
    baked[3].sh[5] = 42.0f;
    data->SetCoefficients(baked.data(), 7);
    EXPECT_EQ(changes, 2);
    data->SetCoefficients(baked.data(), 8);
    EXPECT_EQ(data->GetCoefficients()[3].sh[5], 42.0f);
    EXPECT_EQ(changes, 3);
}

TEST_F(LightProbeDataTest, SetRangesAndTheSetLookupFindExactKeysOnly)
{
    LightProbeData* data = MakeCube();
    // The low key maps to set index 1, which starts at probe 4 and has 4 probes. An unknown key
    // gives offset -1 and count 0.
    EXPECT_EQ(data->FindProbeSetRange(HashOf(1)), std::make_pair(4, 4));
    EXPECT_EQ(data->FindProbeSetRange(HashOf(200)), std::make_pair(0, 4));
    EXPECT_EQ(data->FindProbeSetRange(HashOf(2)), std::make_pair(-1, 0));
    data->RebuildSetLookup();
    const ProbeSetLookup& lookup = data->GetSetLookup();
    ASSERT_EQ(lookup.entries.size(), 2u);
    // The sets are stored with the high key first, so ascending entries show that the rebuild has
    // sorted them.
    EXPECT_TRUE(lookup.entries[0].first < lookup.entries[1].first);
    EXPECT_EQ(lookup.FindOffset(HashOf(1)), 4);
    EXPECT_EQ(lookup.FindOffset(HashOf(200)), 0);
    EXPECT_EQ(lookup.FindOffset(HashOf(9)), -1);

    ProbeSetLookup duplicates;
    // Two entries share one key. Either offset is a right answer, since the lookup makes no
    // promise about which of them it finds.
    duplicates.entries = {{HashOf(1), {HashOf(1), 2, 1}}, {HashOf(1), {HashOf(1), 6, 1}}};
    const int32_t offset = duplicates.FindOffset(HashOf(1));
    EXPECT_TRUE(offset == 2 || offset == 6);
}

TEST_F(LightProbeDataTest, TheLightingContextBlendsTheProbesAroundAPoint)
{
    LightProbeData* data = MakeCube();
    const SceneLightingContext context = SceneLightingContext::Capture({}, 0.0f, &data->GetRenderView());
    ASSERT_TRUE(context.HasTetrahedra());
    // Both points lie inside the unit cube, so a cell has to be found for each.
    for (const Vector3f& point : {Vector3f{0.25f, 0.5f, 0.75f}, Vector3f{0.9f, 0.1f, 0.4f}}) {
        ProbeInterpolation at;
        EXPECT_TRUE(context.FindProbeTetrahedron(point, -1, at));
        SphericalHarmonicsL2 blended;
        BlendProbeSH(context, at, blended);
        // The first red value is the probes' x, which the weights reproduce.
        EXPECT_NEAR(blended.sh[0], point.x, 1e-5f);
        // Occlusion of light 3: only probe 3 holds it (0.3); the rest count 1.
        const int32_t light = 3;
        // The result is a weighted mean of 0.3 and ones, so it runs from 0.3 with all the weight
        // on probe 3 up to 1 with none. The bounds add a little slack for rounding.
        const float occlusion = BlendProbeOcclusion(context, at, &light);
        EXPECT_GT(occlusion, 0.29f);
        EXPECT_LE(occlusion, 1.0f + 1e-6f);
    }
}

}  // namespace
