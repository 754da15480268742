// Wind zones: reach and falloff of spherical zones, pulses, degenerate radii, membership of the
// global list, and the stored form.

#include "modules/terrain/wind/wind_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/containers/core_string.h"
#include "math/quaternion.h"
#include "objects/component_adding.h"
#include "objects/object_destruction.h"
#include "serialize/field_tree.h"
#include "tests/modules/terrain/wind/wind_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

using WindZoneTest = WindTest;

// The list is circular around a sentinel record, which is not a zone itself. The walk ends on
// returning to it, and an empty list, whose sentinel points to itself, gives an empty result. The
// front of the list comes first.
std::vector<const WindZoneRecord*> ListOrder()
{
    std::vector<const WindZoneRecord*> order;
    const WindZoneRecord& sentinel = WindZoneList::Get();
    for (const WindZoneRecord* zone = sentinel.next; zone != &sentinel; zone = zone->next)
        order.push_back(zone);
    return order;
}

TEST_F(WindZoneTest, ASphericalZoneReachesWithinItsRadiusAndFallsOffFromItsCentre)
{
    WindZone* zone = PlaceZone(Vector3f(0.0f, 0.0f, 0.0f), WindZoneRecord::Spherical, 2.0f, 10.0f);
    // A magnitude of 0 makes the pulse factor 1 at any time, so the expected forces can be exact
    // although different times are passed in.
    zone->SetWindPulseMagnitude(0.0f);
    zone->SetWindTurbulence(3.0f);
    Vector3f direction;
    float strength = 0.0f;

    // Out of reach: nothing, in every sum.
    const AABB far = Box(Vector3f(20.0f, 0.0f, 0.0f));
    EXPECT_FALSE(zone->ComputeDirectionAndMain(far, direction, strength));
    const Vector4f none = zone->ComputeForce(far, 3.0f);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.w, 0.0f);
    EXPECT_EQ(Manager().SumZoneWind(WindZoneRecord::Spherical, far).x, 0.0f);

    // A box holding the zone's position: falloff 1, so the force is main along P - Z exactly.
    const AABB around = AABB(Vector3f(0.0f, -3.0f, 0.0f), Vector3f(1.0f, 3.0f, 1.0f));
    ASSERT_TRUE(zone->ComputeDirectionAndMain(around, direction, strength));
    EXPECT_EQ(strength, 2.0f);
    EXPECT_EQ(direction.y, -1.0f) << "P lies below the zone";
    const Vector4f full = zone->ComputeForce(around, 7.0f);
    EXPECT_EQ(full.x, 0.0f);
    EXPECT_EQ(full.y, -2.0f);
    // The fourth component carries the turbulence, which gets the same falloff as the force but no
    // pulse.
    EXPECT_EQ(full.w, 3.0f);

    // Half-way out: falloff 1 - d^2 / r^2 = 0.75.
    const AABB half = AABB(Vector3f(5.5f, 0.0f, 0.0f), Vector3f(0.5f, 0.0f, 0.5f));
    const Vector4f partial = zone->ComputeForce(half, 0.0f);
    EXPECT_FLOAT_EQ(partial.x, 2.0f * 0.75f);
    EXPECT_FLOAT_EQ(partial.w, 3.0f * 0.75f);
}

TEST_F(WindZoneTest, ADirectionalZoneBlowsAlongItsForwardAxisWithPulsesAroundOne)
{
    WindZone* zone = PlaceZone(Vector3f(3.0f, 4.0f, 5.0f), WindZoneRecord::Directional, 2.0f);
    zone->SetWindPulseMagnitude(0.0f);
    // Neither the zone's position nor the box's may matter: a directional zone reaches everywhere
    // with the same strength.
    for (const Vector3f& where : {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(-500.0f, 20.0f, 900.0f)}) {
        for (const float t : {0.0f, 1.25f, 1000.0f}) {
            const Vector4f force = zone->ComputeForce(Box(where), t);
            EXPECT_EQ(force.x, 0.0f);
            EXPECT_EQ(force.z, 2.0f) << "a pulse of exactly 1 at magnitude 0";
            EXPECT_EQ(force.w, 1.0f);
        }
    }
    // With pulses the strength swings around main, within main (1 +- magnitude).
    zone->SetWindPulseMagnitude(0.5f);
    zone->SetWindPulseFrequency(1.0f);
    // Both start outside the possible range of 1 to 3, so the first sample replaces them.
    float low = 10.0f;
    float high = -10.0f;
    for (float t = 0.0f; t < 50.0f; t += 0.25f) {
        const float z = zone->ComputeForce(Box(Vector3f()), t).z;
        low = std::min(low, z);
        high = std::max(high, z);
    }
    EXPECT_LT(low, 2.0f);
    EXPECT_GT(high, 2.0f);
    // With main 2 and magnitude 0.5 the limits are 1 and 3. The two checks before these make sure
    // the strength really moves, as a constant 2 would also lie within the limits.
    EXPECT_GE(low, 2.0f * 0.5f);
    EXPECT_LE(high, 2.0f * 1.5f);
}

TEST_F(WindZoneTest, ARadiusNotAboveZeroReachesNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN fails every comparison, so the test for reach has to ask whether the radius is above 0
    // and not whether it is at or below 0. The box holds the zone's position, so a radius of 0
    // would otherwise lead to 0 / 0 in the falloff.
    for (const float radius : {0.0f, -1.0f, nan}) {
        SCOPED_TRACE(radius);
        WindZone* zone = PlaceZone(Vector3f(0.0f, 0.0f, 0.0f), WindZoneRecord::Spherical, 1.0f, radius);
        const AABB around = Box(Vector3f(0.0f, 0.0f, 0.0f));
        Vector3f direction;
        float strength = 0.0f;
        EXPECT_FALSE(zone->ComputeDirectionAndMain(around, direction, strength));
        const Vector4f force = WindZoneList::SumForces(around);
        EXPECT_EQ(force.x, 0.0f);
        EXPECT_EQ(force.y, 0.0f);
        EXPECT_EQ(force.z, 0.0f);
        EXPECT_EQ(force.w, 0.0f);
        // Removed within the loop because SumForces adds up every linked zone, and each pass must
        // see its own radius alone.
        DestroyEntityHierarchy(zone->GetEntity());
    }
}

TEST_F(WindZoneTest, ZonesOfOtherModesBlowLikeSphericalOnesButCountInNeitherVegetationSum)
{
    // Mode 2 is neither of the two named modes. ComputeForce handles it by distance, but
    // SumZoneWind picks zones whose mode equals the one asked for, so vegetation gets nothing from
    // it.
    WindZone* zone = PlaceZone(Vector3f(0.0f, 0.0f, 0.0f), 2, 1.0f, 10.0f);
    const AABB around = Box(Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_GT(zone->ComputeForce(around, 0.0f).x, 0.0f);
    for (const int32_t mode : {WindZoneRecord::Directional, WindZoneRecord::Spherical}) {
        const Vector3f sum = Manager().SumZoneWind(mode, around);
        EXPECT_EQ(sum.x, 0.0f) << mode;
        EXPECT_EQ(sum.z, 0.0f) << mode;
    }
}

TEST_F(WindZoneTest, AZoneBlowsFromItsEntitysCurrentTransformAfterTheTransformIsSwapped)
{
    WindZone* spherical = PlaceZone(Vector3f(0.0f, 0.0f, 0.0f), WindZoneRecord::Spherical, 2.0f, 10.0f);
    spherical->SetWindPulseMagnitude(0.0f);
    WindZone* directional = PlaceZone(Vector3f(0.0f, 0.0f, 0.0f), WindZoneRecord::Directional, 1.0f);
    directional->SetWindPulseMagnitude(0.0f);
    // An anchored transform added at run time replaces and destroys the plain one while the
    // zones stay active and linked.
    for (WindZone* zone : {spherical, directional}) {
        CoreString error;
        ASSERT_NE(AddComponentByName(zone->GetEntity(), "AnchoredTransform", &error), nullptr) << error.c_str();
        ASSERT_TRUE(zone->GetRecord().IsLinked());
    }
    // The transform is fetched anew here for the same reason: the one PlaceZone moved no longer
    // exists.
    spherical->GetEntity()->GetTransform()->SetPosition(Vector3f(30.0f, 0.0f, 0.0f));
    Quaternionf alongX;
    // Turns the forward axis from +z to +x, so the directional wind should now blow along x.
    ASSERT_TRUE(Quaternionf::LookRotation(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), alongX));
    directional->GetEntity()->GetTransform()->SetRotation(alongX);

    // The spherical zone now reaches boxes around (30, 0, 0) and not the origin any more.
    EXPECT_EQ(Manager().SumZoneWind(WindZoneRecord::Spherical, Box(Vector3f(0.0f, 0.0f, 0.0f))).x, 0.0f);
    // The box's near face is at 34.5, so it lies 4.5 from the zone and within reach. The sum for
    // vegetation takes the full strength of 2 there, unlike SumForces below.
    const Vector3f local = Manager().SumZoneWind(WindZoneRecord::Spherical, Box(Vector3f(35.0f, 0.0f, 0.0f)));
    EXPECT_NEAR(local.x, 2.0f, 1e-2f) << "main strength along P - Z, without falloff";
    const Vector3f global = Manager().SumZoneWind(WindZoneRecord::Directional, Box(Vector3f()));
    EXPECT_NEAR(global.x, 1.0f, 1e-6f);
    EXPECT_NEAR(global.z, 0.0f, 1e-6f);
    // The falloff is 1 - 20.25 / 100 = 0.7975, so the total along x is 1 + 1.595 = 2.595.
    const Vector4f force = WindZoneList::SumForces(Box(Vector3f(35.0f, 0.0f, 0.0f)));
    // The directional 1 along x, plus 2 x falloff (1 - 4.5^2 / 10^2) along P - Z.
    EXPECT_NEAR(force.x, 1.0f + 2.0f * 0.7975f, 1e-2f);
}

TEST_F(WindZoneTest, ActiveZonesJoinTheListAtTheFrontAndTheListLetsGoOfThemAll)
{
    WindZone* first = PlaceZone(Vector3f(), WindZoneRecord::Directional, 1.0f);
    WindZone* second = PlaceZone(Vector3f(), WindZoneRecord::Directional, 1.0f);
    // New zones go in at the front, so the one placed last comes first.
    EXPECT_EQ(ListOrder(), (std::vector<const WindZoneRecord*>{&second->GetRecord(), &first->GetRecord()}));
    first->AddToManager();
    EXPECT_EQ(ListOrder(), (std::vector<const WindZoneRecord*>{&first->GetRecord(), &second->GetRecord()}))
        << "moved to the front, not added twice";
    first->SetEnabled(false);
    EXPECT_EQ(ListOrder(), (std::vector<const WindZoneRecord*>{&second->GetRecord()}));
    // Linked again so that Destroy below has both zones to let go of.
    first->SetEnabled(true);

    // Destroy unlinks each zone but deletes none, as the zones belong to their entities. Their
    // links have to be cleared too, or a zone destroyed later would write into neighbours that are
    // no longer its own.
    WindZoneList::Destroy();
    EXPECT_EQ(WindZoneList::Count(), 0u);
    EXPECT_FALSE(first->GetRecord().IsLinked());
    EXPECT_FALSE(second->GetRecord().IsLinked());
    // A zone destroyed later unlinks nothing it no longer belongs to.
    DestroyEntityHierarchy(first->GetEntity());
    EXPECT_EQ(WindZoneList::Count(), 0u);
}

TEST_F(WindZoneTest, TheStoredFormListsTheSixFieldsAndRoundTrips)
{
    WindZone* source = PlaceZone(Vector3f(), WindZoneRecord::Spherical, 2.5f, 7.0f);
    source->SetWindTurbulence(0.25f);
    source->SetWindPulseMagnitude(0.75f);
    source->SetWindPulseFrequency(3.0f);

    StoredForm stored;
    // Stored without flags, so the entity reference is part of the tree; the copying form further
    // down leaves it out.
    StoreObject(stored, *source);
    std::vector<std::string> rows;
    for (FieldTreeIterator child = stored.tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling()) {
        rows.push_back(child.FieldName());
        // The first two rows, entity and enabled, don't belong to the zone's own six fields, so
        // the flags are checked from the third row on.
        if (rows.size() > 2) {
            EXPECT_NE(child.Node().metaFlags & WindZone::FieldMetaFlags, 0u) << child.FieldName();
        }
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"entity", "enabled", "mode", "radius", "windMain", "windTurbulence",
                                              "windPulseMagnitude", "windPulseFrequency"}));

    constexpr uint32_t Copying = FieldList::CopyingBetweenObjects;
    BoundWriter writer(Copying);
    source->TransferWrite(writer.transfer);
    const std::vector<uint8_t> written = writer.Complete();
    // The enabled flag padded to 4 bytes, the mode, and five floats make 28 bytes.
    ASSERT_EQ(written.size(), 4u + 4u + 5u * 4u);
    std::vector<uint8_t> swapped = written;
    // Starts behind the first four bytes because enabled is a single byte there. Reversing that
    // group would move the flag into the padding.
    for (size_t at = 4; at < swapped.size(); at += 4)
        std::reverse(swapped.begin() + std::ptrdiff_t(at), swapped.begin() + std::ptrdiff_t(at + 4));
    StoredForm copied;
    StoreObject(copied, *source, Copying);
    // Context 0 reads the native bytes, 1 the swapped ones and 2 goes by field names. All three
    // must arrive at the same values.
    for (int context = 0; context < 3; ++context) {
        SCOPED_TRACE(context);
        // Starts with a mode, strength and radius unlike the source's, so fields that a read
        // skipped would show.
        WindZone* read = PlaceZone(Vector3f(), WindZoneRecord::Directional, 1.0f);
        if (context == 2) {
            BoundByName reader(copied, Copying);
            read->TransferByName(reader.transfer);
        } else {
            BoundReader reader(context == 0 ? written : swapped, Copying);
            if (context == 0)
                read->TransferRead(reader.transfer);
            else
                read->TransferReadSwapped(reader.transfer);
            EXPECT_EQ(reader.End(), written.size());
        }
        EXPECT_EQ(read->GetMode(), WindZoneRecord::Spherical);
        EXPECT_EQ(read->GetRadius(), 7.0f);
        EXPECT_EQ(read->GetWindMain(), 2.5f);
        EXPECT_EQ(read->GetWindTurbulence(), 0.25f);
        EXPECT_EQ(read->GetWindPulseMagnitude(), 0.75f);
        EXPECT_EQ(read->GetWindPulseFrequency(), 3.0f);
    }

    // Reset has to overwrite the values set at the top of the test, which is why they were chosen
    // away from the defaults.
    source->Reset();
    EXPECT_EQ(source->GetMode(), WindZoneRecord::Directional);
    EXPECT_EQ(source->GetRadius(), WindZoneSettings::DefaultRadius);
    EXPECT_EQ(source->GetWindMain(), 1.0f);
    EXPECT_EQ(source->GetWindPulseMagnitude(), WindZoneSettings::DefaultPulseMagnitude);
}

}  // namespace
