// The seeds of the particle system's fuzz target: an options byte and a stored component,
// made by the component's own write (in this machine's byte order, and swapped for the
// byte-swapped read). The test reads each seed as the target does and checks a value; with
// ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/particle_system_corpus) it also writes them.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/particle_system_fuzz_trees.h"
#include "serialize/field_tree.h"
#include "tests/modules/particles/particle_system_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"

namespace {

// Builds a list of named byte streams from particle systems set up in code, then reads each into a
// new system and checks the result. The options byte picks the reading path: 0 is the native
// stream, 1 the swapped stream, 2 a read by name with the current field tree, and 3 + i a read by
// name with older tree i. One field tree, built from the first system, serves the swaps, the reads
// by name and the making of the older trees. The older trees must stand in a list before the read
// loop, which finds them through the options byte.
struct Seed {
    std::string name;
    uint8_t options;
    std::vector<uint8_t> bytes;
    int32_t keys;  // keys of the start delay's max curve
    // For the reads by name of an older tree: what the conversion of that version made.
    bool (*converted)(ParticleSystem&) = nullptr;
};

// Does nothing unless the environment variable is set, so a plain test run leaves no files. The
// seed's name is the file name, so names have to be unique or a later seed replaces an earlier
// one. The stream does not create the folder; it has to exist already.
void WriteSeed(const Seed& seed)
{
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    std::ofstream file(std::string(folder) + "/" + seed.name, std::ios::binary);
    // The options byte comes first and the stored component follows with no length or separator,
    // so a file is one byte longer than the seed's bytes.
    file.put(char(seed.options));
    file.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
}

TEST_F(ParticleSystemTest, FuzzSeedsReadBackInTheirContexts)
{
    std::vector<Seed> seeds;
    ParticleSystem* source = MakeSystem("seed");
    // The tree describes the fields of the component type, not the values of this one system, so
    // it also serves to swap the bytes written from the other systems below.
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*source, tree, 0);
    const std::vector<uint8_t> defaults = Write(*source);
    // The same bytes go in three times, once for each reading path that needs no older tree. The
    // expected 2 is the key count of a start delay nobody has touched, and it recurs for the seeds
    // below that leave that curve alone.
    seeds.push_back({"default_native", 0, defaults, 2});
    seeds.push_back({"default_swapped", 1, StoredFormWalk::Swapped(tree, defaults), 2});
    seeds.push_back({"default_by_name", 2, defaults, 2});
    for (int32_t keys : {1, 3, 9}) {
        MinMaxCurve& delay = source->GetMain().startDelay;
        // The same system is used for all three rounds, so the keys of the round before have to go
        // first. Without this the first round would add its one key to the default two and store
        // three, where the seed states one.
        delay.maxCurve.keys.Resize(0);
        // The first arguments spread evenly from 0 to 1: three keys give 0, 0.5 and 1, with 0.5,
        // 1.5 and 2.5 as second arguments. A single key takes 0 directly, since keys - 1 would
        // make the division 0 / 0.
        for (int32_t k = 0; k < keys; ++k)
            delay.maxCurve.keys.PushBack(Keyframe(keys == 1 ? 0.0f : float(k) / float(keys - 1), 0.5f + float(k)));
        delay.mode = MinMaxCurve::TwoCurves;
        delay.SetScalar(2.0f);
        source->force->enabled = 1;
        seeds.push_back({"curve_keys_" + std::to_string(keys), 0, Write(*source), keys});
    }
    // Each motion module enabled, in a world-space system so that its kernel runs.
    {
        // The modules add up: each seed is written after one more module is switched on, so the
        // force seed also carries the inherited velocity, and so on. Moving a block changes the
        // content of the seeds after it, not just their order.
        ParticleSystem* moving = MakeSystem("moving");
        moving->GetMain().simulationSpace = MainModule::WorldSpace;
        moving->inheritVelocity->enabled = 1;
        moving->inheritVelocity->inheritMode = InheritVelocityModule::InitialMode;
        MinMaxCurve& curve = moving->inheritVelocity->velocityCurve;
        // Clears the keys the curve came with, so that it holds just the two pushed here and falls
        // from 1 to 0.
        curve.maxCurve.keys.Resize(0);
        curve.maxCurve.keys.PushBack(Keyframe(0.0f, 1.0f));
        curve.maxCurve.keys.PushBack(Keyframe(1.0f, 0.0f));
        curve.mode = MinMaxCurve::TwoCurves;
        curve.SetScalar(0.5f);
        seeds.push_back({"module_InheritVelocityModule", 0, Write(*moving), 2});
        moving->force->enabled = 1;
        moving->force->inWorldSpace = 0;
        moving->force->x.SetScalar(2.0f);
        moving->force->y.mode = MinMaxCurve::TwoCurves;
        moving->force->y.SetScalar(-1.0f);
        seeds.push_back({"module_ForceModule", 0, Write(*moving), 2});
        moving->velocityLimit->enabled = 1;
        moving->velocityLimit->separateAxes = 1;
        moving->velocityLimit->dampen = 0.5f;
        moving->velocityLimit->limitY.mode = MinMaxCurve::TwoConstants;
        seeds.push_back({"module_VelocityLimitModule", 0, Write(*moving), 2});
        moving->windZones->enabled = 1;
        moving->windZones->multiplier = 2.5f;
        seeds.push_back({"module_WindZoneModule", 0, Write(*moving), 2});
        moving->colorOverLifetime->enabled = 1;
        moving->colorOverLifetime->gradient.mode = MinMaxGradient::TwoGradients;
        moving->colorOverLifetime->gradient.maxColor = ColorRGBA32(255, 0, 0, 255);
        seeds.push_back({"module_ColorOverLifetimeModule", 0, Write(*moving), 2});
        moving->colorBySpeed->enabled = 1;
        moving->colorBySpeed->speedRange = Vector2f(3.0f, 8.0f);
        seeds.push_back({"module_ColorBySpeedModule", 0, Write(*moving), 2});
        CurlNoiseModule& noise = *moving->curlNoise;
        noise.enabled = 1;
        noise.perAxis = 1;
        noise.fractalOctaves = 3;
        noise.remapOn = 1;
        noise.amplitudeY.mode = MinMaxCurve::TwoConstants;
        noise.scrollRate.SetScalar(0.5f);
        seeds.push_back({"module_CurlNoiseModule", 0, Write(*moving), 2});
        // Two more seeds that differ from the one before only in the dimension mode and perAxis.
        // The mode number is also the per-axis flag and, plus one, the name's ending: mode 1 sets
        // perAxis to 1 and ends in "_2d".
        for (int32_t mode : {CurlNoiseModule::Noise1D, CurlNoiseModule::Noise2D}) {
            noise.noiseDimensionMode = mode;
            noise.perAxis = uint8_t(mode);
            seeds.push_back({"module_CurlNoiseModule_" + std::to_string(mode + 1) + "d", 0, Write(*moving), 2});
        }
        // Curl noise is the one module switched off again, so the angular velocity seeds below do
        // not carry it. The other modules stay on.
        noise.enabled = 0;
        moving->angularVelocityByAge->enabled = 1;
        moving->angularVelocityByAge->perAxis = 1;
        moving->angularVelocityByAge->x.SetScalar(2.0f);
        moving->angularVelocityByAge->y.mode = MinMaxCurve::TwoCurves;
        seeds.push_back({"module_AngularVelocityByAgeModule", 0, Write(*moving), 2});
        moving->angularVelocityBySpeed->enabled = 1;
        moving->angularVelocityBySpeed->speedRange = Vector2f(1.0f, 6.0f);
        moving->angularVelocityBySpeed->z.mode = MinMaxCurve::TwoConstants;
        seeds.push_back({"module_AngularVelocityBySpeedModule", 0, Write(*moving), 2});
        // Nothing changes between the two writes, so this is the byte-swapped twin of the seed
        // just above.
        seeds.push_back({"module_AngularVelocityBySpeedModule_swapped", 1,
                         StoredFormWalk::Swapped(tree, Write(*moving)), 2});
    }
    // The size, velocity, sub-emitter and trail modules enabled, in both byte orders, so that
    // the update runs their steps and the trail job draws the read trail settings.
    {
        // A new system, so none of the motion modules set above are in these seeds. Here too the
        // modules add up from one seed to the next.
        ParticleSystem* shaped = MakeSystem("sized");
        shaped->sizeByAge->enabled = 1;
        shaped->sizeByAge->separateAxes = 1;
        shaped->sizeByAge->sizeY.mode = MinMaxCurve::TwoCurves;
        shaped->sizeByAge->sizeY.SetScalar(2.0f);
        seeds.push_back({"module_ParticleSizeOverLifetime", 0, Write(*shaped), 2});
        shaped->sizeBySpeed->enabled = 1;
        shaped->sizeBySpeed->speedRange = Vector2f(0.5f, 4.0f);
        shaped->sizeBySpeed->sizeX.mode = MinMaxCurve::TwoConstants;
        seeds.push_back({"module_ParticleSizeBySpeed", 0, Write(*shaped), 2});
        shaped->velocityByAge->enabled = 1;
        shaped->velocityByAge->inWorldSpace = 1;
        shaped->velocityByAge->velocityY.SetScalar(1.5f);
        shaped->velocityByAge->velocityZ.mode = MinMaxCurve::TwoCurves;
        shaped->velocityByAge->velocityZ.SetScalar(-0.5f);
        seeds.push_back({"module_ParticleVelocityOverLifetime", 0, Write(*shaped), 2});
        seeds.push_back({"module_ParticleVelocityOverLifetime_swapped", 1,
                         StoredFormWalk::Swapped(tree, Write(*shaped)), 2});
        shaped->subEmitters->enabled = 1;
        // A new system already has a first entry, which is overwritten in place; the next line
        // appends, so the stored array holds more than one element.
        shaped->subEmitters->entries[0] = SubEmitterEntry{ObjectRef{0}, int32_t(SubEmitterKind::Collision), 2};
        shaped->subEmitters->entries.PushBack(SubEmitterEntry{ObjectRef{0}, 9, 7});
        seeds.push_back({"module_ParticleSubEmitters", 0, Write(*shaped), 2});
        ParticleTrails& trails = *shaped->trail;
        trails.enabled = 1;
        trails.minVertexDistance = 0.0f;
        trails.textureMode = ParticleTrails::RepeatPerSegment;
        trails.inWorldSpace = 1;
        trails.colorOverTrail.mode = MinMaxGradient::TwoColors;
        trails.widthOverTrail.mode = MinMaxCurve::Curve;
        trails.widthOverTrail.SetScalar(0.5f);
        // Written once and used for both orders, so the native and the swapped seed hold the same
        // values.
        const std::vector<uint8_t> trailBytes = Write(*shaped);
        seeds.push_back({"module_ParticleTrails", 0, trailBytes, 2});
        seeds.push_back({"module_ParticleTrails_swapped", 1, StoredFormWalk::Swapped(tree, trailBytes), 2});
    }
    // Each shape type, in both byte orders, so that the update's emission places by it.
    {
        ParticleSystem* shaped = MakeSystem("shaped");
        ParticleShape& shape = shaped->shape;
        shape.radius = 2.0f;
        shape.angle = 30.0f;
        shape.arc = 90.0f;
        shape.boxSize = Vector3f(1.0f, 2.0f, 3.0f);
        shape.randomizeDirection = 0.25f;
        shape.spherizeDirection = 0.5f;
        shape.alignToDirection = 1;
        // The bound is inclusive, so LastType gets its seeds too. The other shape settings stay
        // the same throughout, which leaves the type as the only difference between one pair of
        // seeds and the next.
        for (int32_t type = 0; type <= ParticleShape::LastType; ++type) {
            shape.type = type;
            const std::vector<uint8_t> bytes = Write(*shaped);
            seeds.push_back({"shape_" + std::to_string(type), 0, bytes, 2});
            seeds.push_back({"shape_" + std::to_string(type) + "_swapped", 1, StoredFormWalk::Swapped(tree, bytes), 2});
        }
    }
    // The collision module on planes and on the world, and the trigger, in both byte orders.
    {
        ParticleSystem* colliding = MakeSystem("colliding");
        ParticleCollision& collision = *colliding->collision;
        collision.enabled = 1;
        collision.sendCollisionEvents = 1;
        collision.bounce.mode = MinMaxCurve::TwoConstants;
        collision.bounce.SetScalar(0.5f);
        collision.lifetimeLoss.SetScalar(0.25f);
        collision.minKillSpeed = 0.5f;
        // The plane refers to the system's own transform, an object that exists, so the reference
        // holds a real instance id rather than an empty one.
        collision.planes[0].instanceId = colliding->GetEntity()->GetTransform()->GetInstanceId();
        const std::vector<uint8_t> planes = Write(*colliding);
        seeds.push_back({"module_ParticleCollision_planes", 0, planes, 2});
        seeds.push_back({"module_ParticleCollision_planes_swapped", 1, StoredFormWalk::Swapped(tree, planes), 2});
        // The same module turns from planes to world collision; the plane reference set above
        // stays in the stored bytes.
        collision.collisionType = ParticleCollision::World;
        collision.quality = 1;
        // A very large count that still fits a signed 32-bit integer, whose limit is 2147483647.
        collision.maxCollisionShapes = 2000000000;
        seeds.push_back({"module_ParticleCollision_world", 0, Write(*colliding), 2});
        // World collision is still on, so the trigger seeds exercise both modules together.
        colliding->trigger->enabled = 1;
        colliding->trigger->actions[ParticleTrigger::Exit] = ParticleTrigger::Callback;
        colliding->trigger->radiusScale = 2.0f;
        const std::vector<uint8_t> triggered = Write(*colliding);
        seeds.push_back({"module_ParticleTrigger", 0, triggered, 2});
        seeds.push_back({"module_ParticleTrigger_swapped", 1, StoredFormWalk::Swapped(tree, triggered), 2});
    }
    // The older forms, read by name from the settings of the current write.
    ParticleSystem* older = MakeSystem("older");
    // The values from here on are chosen to differ from what the conversions should leave. The
    // automatic seed is stored as 1, for example, and one check wants 0 with the seed still 42,
    // which a plain read of these bytes would not give.
    older->GetMain().randomSeed = 42;
    older->GetMain().autoRandomSeed = 1;
    older->emission.burstCount = 1;
    // Minimum 3 and maximum 9 tell the two counts apart: the burst check expects the maximum to
    // come back as 3, taken from the minimum.
    older->emission.burstMinCount[0] = 3;
    older->emission.burstMaxCount[0] = 9;
    older->emission.rateOverDistance.SetScalar(2.0f);
    older->initial->gravityScale.SetScalar(0.5f);
    // Read as a version-2 shape node, the bool stored at alignToDirection's place is the old
    // randomDirection: it replaces the stored amount.
    older->shape.alignToDirection = 1;
    older->shape.randomizeDirection = 0.25f;
    // Two stored entries, so that the check for exactly one entry with instance id 0 shows that
    // both were dropped.
    older->subEmitters->entries[0] = SubEmitterEntry{ObjectRef{0}, int32_t(SubEmitterKind::Death), 3};
    older->subEmitters->entries.PushBack(SubEmitterEntry{ObjectRef{0}, int32_t(SubEmitterKind::Birth), 1});
    // Read as a version-1 collision node, the float stored at minKillSpeed's place is the old
    // plain bounce; world collision in 3D of version 2 and below takes the least radius scale.
    older->collision->collisionType = ParticleCollision::World;
    // One stored 0.75 serves two versions: the version-1 read must move it to the bounce and leave
    // minKillSpeed at 0, while the version-2 read must keep it in minKillSpeed.
    older->collision->minKillSpeed = 0.75f;
    older->collision->radiusScale = 0.5f;
    const std::vector<uint8_t> olderBytes = Write(*older);
    using Check = bool (*)(ParticleSystem&);
    // Check i belongs to Older[i], so both lists must keep the same order. If OlderCount grows
    // without a new check here, the language fills the end with null pointers, and the read loop
    // runs no conversion check for a null one.
    const Check checks[ParticleSystemFuzzTrees::OlderCount] = {
        [](ParticleSystem& s) { return s.GetMain().scalingMode == MainModule::ShapeScaling; },
        [](ParticleSystem& s) { return s.GetMain().autoRandomSeed == 0 && s.GetMain().randomSeed == 42; },
        [](ParticleSystem& s) { return s.GetMain().randomSeed == 42; },
        [](ParticleSystem& s) { return s.emission.burstMaxCount[0] == 3; },
        // No stored emission type: the old rate was over time, the distance rate goes.
        [](ParticleSystem& s) { return s.emission.rateOverDistance.scalar == 0.0f && s.emission.burstCount == 1; },
        [](ParticleSystem& s) { return s.initial->legacyInheritVelocity == 0.0f; },
        // The gravity scale stored as a curve where a float was due keeps the value it had.
        [](ParticleSystem& s) { return s.initial->gravityScale.mode == MinMaxCurve::Constant; },
        [](ParticleSystem& s) { return s.shape.randomizeDirection == 1.0f && s.shape.alignToDirection == 0; },
        // The stored entries give way to the six former references, none here: the placeholder.
        [](ParticleSystem& s) {
            return s.subEmitters->entries.Size() == 1 && s.subEmitters->entries[0].emitter.instanceId == 0;
        },
        [](ParticleSystem& s) {
            return s.collision->bounce.scalar == 0.75f && s.collision->minKillSpeed == 0.0f &&
                   s.collision->radiusScale == ParticleCollision::MinRadiusScale;
        },
        [](ParticleSystem& s) {
            return s.collision->radiusScale == ParticleCollision::MinRadiusScale && s.collision->minKillSpeed == 0.75f;
        },
    };
    // The trees outlive this loop because the read loop needs them again. Their position in the
    // list is what the options byte encodes.
    std::vector<FieldTree> olderTrees;
    for (int32_t i = 0; i < ParticleSystemFuzzTrees::OlderCount; ++i) {
        olderTrees.emplace_back(LabelTempThread);
        ParticleSystemFuzzTrees::MakeOlder(tree, ParticleSystemFuzzTrees::Older[i], olderTrees.back());
        const ParticleSystemFuzzTrees::OlderTree& form = ParticleSystemFuzzTrees::Older[i];
        // An entry with an empty node name concerns the component's own fields, so its seed is
        // named after the component instead of a module.
        const std::string node = form.node[0] == '\0' ? std::string("component") : std::string(form.node);
        // Options 0 to 2 are taken, so older tree 0 gets 3, tree 1 gets 4 and so on. All these
        // seeds share the same bytes and differ only in the tree they are read with.
        seeds.push_back(
            {"older_" + node + "_" + std::to_string(form.version), uint8_t(3 + i), olderBytes, 2, checks[i]});
    }
    // The file is written before the read is checked, so a seed that fails is still on disk to
    // look at. A failed ASSERT ends the whole test, and the seeds after it are then neither
    // written nor read; a failed EXPECT lets the loop go on.
    for (const Seed& seed : seeds) {
        WriteSeed(seed);
        // A new system for each seed, so that no value left by an earlier read can satisfy a
        // check.
        ParticleSystem* read = MakeSystem("read");
        if (seed.options >= 2) {
            DynamicArray<uint8_t> stored(LabelTempThread);
            ASSERT_TRUE(stored.ResizeZeroFilled(uint32_t(seed.bytes.size()), LabelTempThread));
            std::copy(seed.bytes.begin(), seed.bytes.end(), stored.begin());
            ByteArrayReadProvider provider(stored);
            // Undoes the offset of 3 used when the older seeds were made: options 2 picks the
            // current tree, options 5 picks olderTrees[2].
            FieldTree& storedTree = seed.options == 2 ? tree : olderTrees[seed.options - 3];
            ReadObjectByName(*read, storedTree, provider, 0, uint32_t(seed.bytes.size()), 0);
            // The by-name seed of the current form has no conversion to check and leaves this
            // pointer null.
            if (seed.converted != nullptr) {
                EXPECT_TRUE(seed.converted(*read)) << seed.name;
            }
        } else {
            ASSERT_TRUE(ReadStream(*read, seed.bytes, seed.options == 1)) << seed.name;
        }
        MinMaxCurve& delay = read->GetMain().startDelay;
        // The key count is checked on each reading path. It catches a read that lost its place
        // before or within the curve: curve_keys_9, for instance, must give back nine keys.
        EXPECT_EQ(int32_t(delay.maxCurve.keys.Size()), seed.keys)
            << seed.name;
        EXPECT_EQ(delay.isOptimized, delay.RebuildOptimized()) << seed.name;
    }
}

}  // namespace
