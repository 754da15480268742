// The wind parameter asset: a new asset's still wind, the stored form's nodes, sizes and
// round trip in every context, and its registration with the wind manager.

#include "modules/terrain/wind/wind_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "serialize/field_tree.h"
#include "tests/modules/terrain/wind/wind_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

using WindDataTest = WindTest;

// Gives the asset's bytes in the native order. The tests use it both to make input for reading and
// to compare an asset after it was read.
std::vector<uint8_t> Write(WindData& asset)
{
    BoundWriter writer;
    asset.TransferWrite(writer.transfer);
    return writer.Complete();
}

// Every parameter different from its default and from the others; flags 1 to 28.
void FillParameters(WindParameters& parameters)
{
    // Steps of a quarter from 0.5 (0.5, 0.75, 1.0 and so on) are exact in binary floating point,
    // so later comparisons need no tolerance. Flags start at 1, so a dropped flag byte cannot pass
    // as a zero.
    for (int32_t index = 0; index < WindParameters::FloatCount; ++index)
        parameters.p[index] = 0.5f + float(index) * 0.25f;
    for (int32_t index = 0; index < WindParameters::FlagCount; ++index)
        parameters.f[index] = uint8_t(index + 1);
}

TEST_F(WindDataTest, ANewAssetHasStillCurvesWhateverTheWind)
{
    WindData* asset = MakeAsset();
    WindState& state = asset->GetState();
    state.Update(true, 0.0);
    // Full strength along z, so the zeros expected below must come from the curves and not from a
    // lack of wind.
    state.SetTarget(Vector3f(0.0f, 0.0f, 1.0f), 1.0f);
    for (const double now : {0.5, 1.0, 5.0})
        state.Update(true, now);
    // Exact zero is right here: a phase that advanced at all over the five seconds would fail. The
    // output numbers further down are vector times 4 plus component, so 1.y is 5 and 14.y is 57.
    for (int32_t oscillator = 0; oscillator < WindState::OscillatorCount; ++oscillator)
        EXPECT_EQ(state.phases[oscillator], 0.0f);
    // Curve-fed outputs: 1.y, 2.y, 2.w, 4.x, 4.y, 6.xyz, 8.y, 9.yzw, 10.xy, 11.y, 12.yzw, 13.xy, 14.y.
    for (const int32_t output : {5, 9, 11, 16, 17, 24, 25, 26, 33, 37, 38, 39, 40, 41, 45, 49, 50, 51, 52, 53, 57})
        EXPECT_EQ(state.outputs[output], 0.0f) << output;
    // Without one output that is not zero, the checks above would also pass if the updates had
    // done nothing.
    EXPECT_EQ(state.Vector(0)[3], 1.0f) << "the wind itself is there";
}

TEST_F(WindDataTest, TheStoredFormIs337FloatsAnd28BytesInItsNodes)
{
    WindData* asset = MakeAsset();
    asset->SetName("Oak");
    FillParameters(asset->GetParameters());
    const std::vector<uint8_t> written = Write(*asset);
    // The name: a u32 length, "Oak" and alignment to 4.
    ASSERT_EQ(written.size(), 8u + WindDataFields::StreamBytes);
    // 337 floats of 4 bytes are 1348, and 28 flag bytes make 1376. The literal catches a change of
    // the constant itself, which the check above would follow.
    EXPECT_EQ(WindDataFields::StreamBytes, 1376u);

    StoredForm stored;
    StoreObject(stored, *asset);
    const FieldTreeIterator state = FieldTree::FindByPath(stored.tree.Root(), "windState");
    ASSERT_FALSE(state.IsEnd());
    std::vector<std::string> rows;
    for (FieldTreeIterator child = state.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        rows.push_back(child.FieldName());
    // One curves node, the four floats p333 to p336 that lie outside it, and the flags f0 to f27.
    // The assert stops the test before rows is indexed.
    ASSERT_EQ(rows.size(), 1u + 4u + 28u);
    EXPECT_EQ(rows[0], "curves");
    EXPECT_EQ(rows[1], "p333");
    EXPECT_EQ(rows.back(), "f27");
    const FieldTreeIterator curves = FieldTree::FindByPath(stored.tree.Root(), "windState.curves");
    int32_t floats = 0;
    std::vector<std::pair<std::string, int32_t>> groups;
    for (FieldTreeIterator child = curves.FirstChild(); !child.IsEnd(); child = child.NextSibling()) {
        // A child without members of its own counts as a single float; one with members is a
        // group, recorded with its size.
        int32_t members = 0;
        for (FieldTreeIterator member = child.FirstChild(); !member.IsEnd(); member = member.NextSibling()) {
            // The mask test passes when at least one of the bits is set, not necessarily all of
            // them.
            EXPECT_NE(member.Node().metaFlags & WindDataFields::FloatMetaFlags, 0u);
            ++members;
        }
        if (members == 0) {
            EXPECT_NE(child.Node().metaFlags & WindDataFields::FloatMetaFlags, 0u) << child.FieldName();
            ++floats;
        } else {
            groups.emplace_back(child.FieldName(), members);
        }
    }
    // These 155 single floats and the groups of 33, 33, 56 and 56 add up to 333, which is why the
    // first float after curves is p333.
    EXPECT_EQ(floats, 126 + 29);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].second, 33);
    EXPECT_EQ(groups[1].second, 33);
    EXPECT_EQ(groups[2].second, 56);
    EXPECT_EQ(groups[3].second, 56);
    const FieldTreeIterator flag = FieldTree::FindByPath(stored.tree.Root(), "windState.f3");
    ASSERT_FALSE(flag.IsEnd());
    EXPECT_NE(flag.Node().metaFlags & WindDataFields::FlagMetaFlags, 0u);
}

TEST_F(WindDataTest, ParametersRoundTripExactlyInEveryContextAndTheLiveStateStaysBehind)
{
    WindData* source = MakeAsset();
    FillParameters(source->GetParameters());
    // Live state that must not travel.
    source->GetState().Update(true, 1.0);
    // A strength other than zero makes a leak visible, since the read asset is expected to show 0
    // below.
    source->GetState().SetTarget(Vector3f(0.0f, 1.0f, 0.0f), 0.5f);
    source->GetState().Update(true, 2.0);
    const std::vector<uint8_t> written = Write(*source);

    // The other byte order: the name's length, its aligned bytes, 337 floats, 28 bytes.
    std::vector<uint8_t> swapped = written;
    std::reverse(swapped.begin(), swapped.begin() + 4);
    // The floats start at byte 4, directly after the length word, so this holds only while the
    // source's name adds no bytes; a name would shift every offset. The loop ends at 1352, and the
    // 28 flags behind it stay as they are because a single byte has no order.
    for (size_t at = 4; at < 4 + 337 * 4; at += 4)
        std::reverse(swapped.begin() + std::ptrdiff_t(at), swapped.begin() + std::ptrdiff_t(at + 4));

    StoredForm stored;
    StoreObject(stored, *source);
    // Context 0 reads the native bytes, 1 the swapped bytes and 2 the stored tree by field name.
    // Each starts from its own new asset, so nothing carries over.
    for (int context = 0; context < 3; ++context) {
        SCOPED_TRACE(context);
        WindData* read = MakeAsset();
        WindState fresh;
        fresh.Construct();
        if (context == 2) {
            BoundByName reader(stored);
            read->TransferByName(reader.transfer);
        } else {
            BoundReader reader(context == 0 ? written : swapped);
            if (context == 0)
                read->TransferRead(reader.transfer);
            else
                read->TransferReadSwapped(reader.transfer);
            // The reader must stop exactly at the end, so a field skipped or read twice fails even
            // if the values happen to agree. Reading by name has no such position to check.
            EXPECT_EQ(reader.End(), written.size());
        }
        EXPECT_EQ(std::memcmp(&read->GetParameters(), &source->GetParameters(), sizeof(WindParameters)), 0);
        EXPECT_EQ(read->GetState().targetStrength, 0.0f);
        EXPECT_EQ(read->GetState().direction.x, fresh.direction.x);
        EXPECT_EQ(read->GetState().phases[0], 0.0f);
        // Writing again must give the native bytes, also after a swapped read, which covers the
        // whole stream and not just the parameters.
        EXPECT_EQ(Write(*read), written);
    }
}

TEST_F(WindDataTest, LoadingRegistersTheStateOnceAndDestructionUnregistersIt)
{
    // Counts are taken relative to this value, so states already registered do not matter.
    const uint32_t before = Manager().StateCount();
    WindData* asset = MakeAsset();
    ASSERT_EQ(Manager().StateCount(), before + 1);
    // The state is already registered by MakeAsset, so adding it again must return its existing
    // index and leave the count alone.
    const int32_t index = Manager().AddState(asset->GetState());
    asset->OnLoaded(LoadMode::AfterRead);
    EXPECT_EQ(Manager().StateCount(), before + 1);
    EXPECT_EQ(Manager().AddState(asset->GetState()), index);
    // Registration put the state at rest: vector 1 (0, 0, 1, 1).
    EXPECT_EQ(asset->GetState().Vector(1)[2], 1.0f);
    EXPECT_EQ(asset->GetState().Vector(1)[3], 1.0f);

    WindState unregistered;
    unregistered.Construct();
    // Removing a state that was never added must not take another one out.
    Manager().RemoveState(unregistered);
    EXPECT_EQ(Manager().StateCount(), before + 1);

    // The asset pointer is not used past this point; only the manager's count is checked.
    NativeObject::Destroy(asset);
    EXPECT_EQ(Manager().StateCount(), before);

    // Gusts come with a gust chance.
    EXPECT_FALSE(MakeAsset()->GetState().gustEnabled);
    WindData* gusty = MakeAsset();
    // The chance is set before OnLoaded runs again, because the gust flag is checked as a result
    // of that load step.
    gusty->GetParameters().p[WindParameters::GustChance] = 0.25f;
    gusty->OnLoaded(LoadMode::AfterRead);
    EXPECT_TRUE(gusty->GetState().gustEnabled);
}

}  // namespace
