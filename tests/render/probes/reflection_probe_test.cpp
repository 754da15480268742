// The reflection probe component: its stored form in every read (and the seeds of its fuzz
// target), the version-1 intensity, the repairs after a read, the importance setter and the
// texture in use. With ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/reflection_probe_corpus)
// the seeds are written.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/log/report.h"
#include "fuzz/object_read_fuzz.h"
#include "graphics/texture/cubemap.h"
#include "math/color_space.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "tests/render/probes/reflection_probe_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/support/report_capture.h"

namespace {

// The fuzz target's read contexts.
constexpr uint8_t NativeRead = 0;
constexpr uint8_t SwappedRead = 1;
constexpr uint8_t ByNameRead = 2;
// Read passes ByNameRead to the reader for this value as well, so version 1 itself has to come
// from the tree it is given. The distinct number matters in a seed's options byte.
constexpr uint8_t VersionOneByNameRead = 3;

// A seed is one options byte followed by the stored object. Without the environment variable
// nothing is written, so a plain run leaves no files; the folder has to exist already, because
// std::ofstream does not create directories.
void WriteSeed(const std::string& name, uint8_t options, const std::vector<uint8_t>& bytes)
{
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    std::ofstream file(std::string(folder) + "/" + name, std::ios::binary);
    file.put(char(options));
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The bytes are copied into a std::vector, so they outlive the temporary buffer and compare with
// ==. A failed write is an EXPECT rather than an ASSERT because ASSERT cannot be used in a
// function that returns a value.
std::vector<uint8_t> Write(NativeObject& object)
{
    DynamicArray<uint8_t> buffer(LabelTempThread);
    EXPECT_TRUE(WriteObjectToBuffer(buffer, object, 0));
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

class ReflectionProbeStoredTest : public ReflectionProbeTest {
protected:
    // The tree is built from the current class and then only its root version is overwritten. The
    // field layout stays the same, so the same bytes can be presented to a reader as an older
    // version.
    FieldTree Tree(ReflectionProbe& probe, int32_t version = ReflectionProbe::ClassVersion)
    {
        FieldTree tree(LabelTempThread);
        FieldTree::BuildForObject(probe, tree, 0);
        tree.Root().Node().version = uint16_t(version);
        return tree;
    }
    // A new probe read from bytes in the fuzz target's context.
    ReflectionProbe* Read(FieldTree& tree, uint8_t context, const std::vector<uint8_t>& bytes)
    {
        auto* read = Produce<ReflectionProbe>();
        // Reset comes before the read, so a field that the read leaves alone holds its default
        // value.
        read->Reset();
        ReadObjectFromFuzzInput(*read, FuzzReadContextOf(context == VersionOneByNameRead ? ByNameRead : context), &tree,
                                false, bytes.data(), bytes.size());
        // The repairs belong to this separate step; without it the range tests below would see the
        // raw stored values.
        read->AfterRead();
        return read;
    }
};

TEST_F(ReflectionProbeStoredTest, TheFieldsComeInTheirOrderAndReadBackInEveryContext)
{
    auto* probe = Produce<ReflectionProbe>();
    probe->Reset();
    probe->probeKind = 0;
    probe->mode = 1;
    probe->refreshMode = 2;
    probe->timeSlicingMode = 1;
    probe->resolution = 64;
    probe->auxiliaryValue = 3;
    probe->boxSize = Vector3f{1, 2, 3};
    probe->boxOffset = Vector3f{-1, 0.5f, 4};
    probe->nearClip = 0.5f;
    probe->farClip = 250.0f;
    probe->shadowDistance = 20.0f;
    probe->clearFlags = 2;
    probe->backgroundColor = ColorRGBAf{0.1f, 0.2f, 0.3f, 0.4f};
    probe->cullingMask = LayerMask{0x00F0F0F0u};
    probe->intensity = 1.5f;
    probe->blendDistance = 2.0f;
    probe->hdr = 0;
    probe->boxProjection = 1;
    probe->auxiliaryFlag = 1;
    probe->useOcclusionCulling = 0;
    probe->importance = 7;
    probe->customTexture.instanceId = 11;
    probe->bakedTexture.instanceId = 12;

    FieldTree tree = Tree(*probe);
    std::vector<std::string> names;
    for (FieldTreeIterator field = tree.Root().FirstChild(); !field.IsEnd(); field = field.NextSibling())
        names.push_back(field.FieldName());
    const std::vector<std::string> expected{
        "probeKind",   "mode",          "refreshMode",   "timeSlicingMode", "resolution",   "auxiliaryValue",
        "boxSize",     "boxOffset",     "nearClip",      "farClip",         "shadowDistance", "clearFlags",
        "backgroundColor", "cullingMask", "intensity",   "blendDistance",   "hdr",          "boxProjection",
        "auxiliaryFlag", "useOcclusionCulling", "importance", "customTexture", "bakedTexture"};
    // The 23 expected names are compared with the tail of the list, which leaves room for fields
    // stored ahead of the probe's own. The size check must stop the test first, or the iterator
    // subtraction on the next line would step before the beginning.
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - std::ptrdiff_t(expected.size()), names.end()), expected);
    EXPECT_EQ(tree.Root().Node().version, ReflectionProbe::ClassVersion);

    const std::vector<uint8_t> native = Write(*probe);
    // The swap walks the tree to learn where each value starts and how wide it is, so the tree
    // must describe exactly the object that produced the bytes.
    const std::vector<uint8_t> swapped = StoredFormWalk::Swapped(tree, native);
    // Capturing starts before the reads, so the zero count after the loop covers each of the three
    // contexts.
    ReportCapture reports;
    struct Form {
        uint8_t context;
        const std::vector<uint8_t>* bytes;
    };
    // The by-name form reuses the native bytes: it differs in how fields are matched, not in how
    // they are stored.
    for (const Form& form : {Form{NativeRead, &native}, Form{SwappedRead, &swapped}, Form{ByNameRead, &native}}) {
        SCOPED_TRACE(int(form.context));
        ReflectionProbe* read = Read(tree, form.context, *form.bytes);
        // Writing the object again compares all stored fields at once. The single values checked
        // after it catch what that comparison cannot: a field skipped by both the write and the
        // read would still give equal bytes.
        EXPECT_EQ(Write(*read), native);
        EXPECT_EQ(read->importance, 7);
        EXPECT_EQ(read->cullingMask.bits, 0x00F0F0F0u);
        EXPECT_EQ(read->bakedTexture.instanceId, 12);
        EXPECT_EQ(read->backgroundColor.a, 0.4f);
        NativeObject::Destroy(read);
    }
    EXPECT_EQ(reports.Count(), 0u);

    auto* defaults = Produce<ReflectionProbe>();
    defaults->Reset();
    const std::vector<uint8_t> defaultBytes = Write(*defaults);
    WriteSeed("default_native", NativeRead, defaultBytes);
    // The tree built from the first probe also serves for this object, as both are of the same
    // class and share one layout.
    WriteSeed("default_swapped", SwappedRead, StoredFormWalk::Swapped(tree, defaultBytes));
    WriteSeed("default_by_name", ByNameRead, defaultBytes);
    WriteSeed("all_fields_set_native", NativeRead, native);
}

TEST_F(ReflectionProbeStoredTest, AVersionOneProbeReadsItsIntensityInGammaSpace)
{
    auto* probe = Produce<ReflectionProbe>();
    probe->Reset();
    probe->intensity = 0.5f;
    const std::vector<uint8_t> bytes = Write(*probe);
    // These are the bytes of a current write; just the version in the tree makes the reader treat
    // 0.5 as a linear intensity and convert it.
    FieldTree older = Tree(*probe, ReflectionProbe::LastLinearIntensityVersion);
    ReflectionProbe* read = Read(older, VersionOneByNameRead, bytes);
    EXPECT_FLOAT_EQ(read->intensity, LinearToGamma(0.5f));
    // Reading the same bytes under the current version is the control: a conversion that ignored
    // the version would fail here.
    FieldTree current = Tree(*probe);
    ReflectionProbe* currentRead = Read(current, ByNameRead, bytes);
    EXPECT_EQ(currentRead->intensity, 0.5f) << "the current version reads the intensity as stored";
    WriteSeed("version_1_by_name", VersionOneByNameRead, bytes);
}

TEST_F(ReflectionProbeStoredTest, ReadValuesOutsideTheirRangesAreRepaired)
{
    struct Case {
        const char* name;
        int32_t resolution;
        float nearClip;
        float farClip;
        int16_t importance;
        int32_t expectedResolution;
    };
    // Resolutions 1 and -5 both rise to 2. At a near clip of 3.0e38 adding a small epsilon gives
    // the same float, so the far clip needs another way to end up greater. With an infinite near
    // clip no far clip could be greater, so the near clip itself has to become finite.
    const Case cases[] = {{"resolution 1", 1, 0.3f, 1000.0f, 1, 2},
                          {"resolution -5", -5, 0.3f, 1000.0f, 1, 2},
                          {"far at near", 128, 5.0f, 5.0f, 1, 128},
                          {"far below near", 128, 5.0f, 1.0f, 1, 128},
                          {"near below its minimum", 128, -1.0f, 0.001f, -4, 128},
                          {"near beyond the epsilon's precision", 128, 3.0e38f, 1.0f, 1, 128},
                          {"near infinite", 128, std::numeric_limits<float>::infinity(), 1.0f, 1, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* probe = Produce<ReflectionProbe>();
        probe->Reset();
        probe->resolution = c.resolution;
        probe->nearClip = c.nearClip;
        probe->farClip = c.farClip;
        probe->importance = c.importance;
        // Each row stores a negative intensity, whatever else it tests, and expects 0 after the
        // read.
        probe->intensity = -2.0f;
        const std::vector<uint8_t> bytes = Write(*probe);
        FieldTree tree = Tree(*probe);
        ReflectionProbe* read = Read(tree, NativeRead, bytes);
        EXPECT_EQ(read->resolution, c.expectedResolution);
        EXPECT_GE(read->nearClip, ReflectionProbe::MinimumNearClip);
        // The relation is checked instead of exact clip values, and strictly: a far clip equal to
        // the near clip fails.
        EXPECT_GT(read->farClip, read->nearClip);
        EXPECT_GE(read->importance, 0);
        EXPECT_EQ(read->intensity, 0.0f);
        if (c.resolution == -5)
            WriteSeed("resolution_minus_5_native", NativeRead, bytes);
    }
}

TEST_F(ReflectionProbeTest, ANegativeImportanceLogsAndStoresZero)
{
    ReflectionProbe* probe = MakeProbe();
    // Capturing starts after the probe is made, so reports from its set-up cannot add to the
    // count.
    ReportCapture reports;
    probe->SetImportance(-3);
    EXPECT_EQ(probe->GetImportance(), 0);
    ASSERT_EQ(reports.Count(), 1u);
    // The mode is masked because it is a set of flags and may carry other bits beside Log.
    EXPECT_EQ(reports.Reports()[0].mode & ReportMode::Log, ReportMode::Log);
    probe->SetImportance(4);
    EXPECT_EQ(probe->GetImportance(), 4);
    // The count staying at 1 shows that a valid importance logs nothing.
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(ReflectionProbeTest, TheTextureInUseFollowsTheMode)
{
    ReflectionProbe* probe = MakeProbe();
    auto* baked = Produce<Cubemap>();
    auto* custom = Produce<Cubemap>();
    probe->SetBakedTexture(baked->GetInstanceId());
    probe->SetCustomTexture(custom->GetInstanceId());
    struct Case {
        const char* name;
        int32_t mode;
        int32_t expected;
        size_t errors;
    };
    // A realtime probe that has not rendered yet falls back to the baked texture. Mode 3 matches
    // none of the known modes: it gives id 0 and one report.
    const Case cases[] = {{"baked", 0, baked->GetInstanceId(), 0},
                          {"realtime never rendered", 1, baked->GetInstanceId(), 0},
                          {"custom", 2, custom->GetInstanceId(), 0},
                          {"mode 3", 3, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row keeps the error of one mode out of the next row's count.
        ReportCapture reports;
        // The field is written directly, so the choice of texture has to be made when GetTexture
        // is called.
        probe->mode = c.mode;
        EXPECT_EQ(probe->GetTexture(), c.expected);
        EXPECT_EQ(reports.CountContaining({"mode 3"}), c.errors);
    }
    // The loop left the mode at 3, so a known mode is put back before the bounds are read.
    probe->mode = 1;
    const AABB bounds = probe->GetWorldBounds();
    // MakeProbe's default box is 10 on each side and extents are half sizes, hence 5.
    EXPECT_EQ(bounds.extents, Vector3f(5, 5, 5));
}

}  // namespace
