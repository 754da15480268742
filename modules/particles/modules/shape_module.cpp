// The shape module's settings: defaults, validation, seeding, the emission bounds and the
// animated property.

#include "modules/particles/modules/shape_module.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/particle_system.h"

namespace {
// std::clamp would hand a NaN back unchanged, because each of its comparisons is false. A value of
// 120 with bounds 0 and 90 gives 90.
float ClampFloat(float value, float low, float high)
{
    // NaN takes the lower bound.
    return value > low ? std::fmin(value, high) : low;
}

float PositiveOrZero(float value) { return value > 0.0f ? value : 0.0f; }


class ShapeProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        list.Add("ParticleShape.submeshIndex", BindingValueTypeFloat, 0);
    }
    float Get(ParticleSystem& system, int32_t index) override { return system.shape.GetAnimatedProperty(index); }
    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        if (index != 0)
            return;
        // Emit may be running in the system's update job, so the jobs finish before the setting
        // changes; an ignored index returns earlier and waits for nothing.
        ParticleProperty::CompletePendingJobs();
        system.shape.SetAnimatedProperty(index, value);
    }
};

}  // namespace

ParticleShape::ParticleShape()
{
    // Gives the stream a defined start until Reseed runs. ResetToDefaults leaves random alone, so
    // a later reset does not rewind it.
    const uint32_t zeroSeeds[RandomState4::LaneCount] = {0, 0, 0, 0};
    random.Seed(zeroSeeds);
    ResetToDefaults();
}

ParticleShape::~ParticleShape()
{
    // The component unlinks first (UnlinkFromMesh); a module that goes linked would leave the
    // mesh a dangling node, and one that goes inside a pass would keep the mesh data alive.
    EndEmission();
    UnlinkFromMesh();
}

// The cache, the user node and the held pointers start from their in-class initial values, so a
// copy has no resolved mesh and holds no reference.
ParticleShape::ParticleShape(const ParticleShape& other) : ParticleModule(other) { CopySettings(other); }

ParticleShape& ParticleShape::operator=(const ParticleShape& other)
{
    if (this != &other) {
        ParticleModule::operator=(other);
        CopySettings(other);
    }
    return *this;
}

// The fields are listed by hand: a setting added to the class must be added here too, or copies
// lose it without any error.
void ParticleShape::CopySettings(const ParticleShape& other)
{
    type = other.type;
    radius = other.radius;
    angle = other.angle;
    length = other.length;
    boxSize = other.boxSize;
    arc = other.arc;
    meshMode = other.meshMode;
    mesh = other.mesh;
    meshRenderer = other.meshRenderer;
    skinnedMeshRenderer = other.skinnedMeshRenderer;
    submeshIndex = other.submeshIndex;
    normalOffset = other.normalOffset;
    meshScale = other.meshScale;
    randomizeDirection = other.randomizeDirection;
    spherizeDirection = other.spherizeDirection;
    alignToDirection = other.alignToDirection;
    useSingleSubmesh = other.useSingleSubmesh;
    useMeshColors = other.useMeshColors;
    // A copy continues from the same stream state, so both modules draw equal values until one is
    // reseeded.
    random = other.random;
}

void ParticleShape::ResetToDefaults()
{
    enabled = 1;
    type = DefaultType;
    radius = 1.0f;
    angle = DefaultConeAngle;
    length = DefaultLength;
    boxSize = Vector3f(1.0f, 1.0f, 1.0f);
    arc = FullArc;
    meshMode = int32_t(MeshEmissionMode::Vertex);
    submeshIndex = 0;
    normalOffset = 0.0f;
    meshScale = 1.0f;
    totalArea = 0.0f;
    resolvedMesh = nullptr;
    meshBounds = AABB();
    randomizeDirection = 0.0f;
    spherizeDirection = 0.0f;
    alignToDirection = 0;
    useSingleSubmesh = 0;
    useMeshColors = 1;
    swapRedBlue = 0;
    // Clearing inside a pass would drop the pointers EndEmission needs for its release, so call
    // this outside one.
    sharedData = nullptr;
    skinning = nullptr;
}

void ParticleShape::Validate()
{
    type = std::clamp(type, 0, LastType);
    meshMode = std::clamp(meshMode, 0, LastMeshMode);
    angle = ClampFloat(angle, 0.0f, MaxConeAngle);
    // Written as a negation so that NaN is replaced as well; a radius of 0 or -2 becomes 0.0001.
    if (!(radius > MinimumRadiusThreshold))
        radius = MinimumRadius;
    length = PositiveOrZero(length);
    boxSize = Vector3f(PositiveOrZero(boxSize.x), PositiveOrZero(boxSize.y), PositiveOrZero(boxSize.z));
    arc = ClampFloat(arc, 0.0f, FullArc);
    randomizeDirection = ClampFloat(randomizeDirection, 0.0f, 1.0f);
    spherizeDirection = ClampFloat(spherizeDirection, 0.0f, 1.0f);
    if (resolvedMesh != nullptr) {
        // With three submeshes last is 2, so index 7 becomes 2; with none last is -1 and the inner
        // max yields 0. Without a resolved mesh the count is unknown and the index stays as read.
        const int32_t last = int32_t(resolvedMesh->GetSubMeshCount()) - 1;
        submeshIndex = submeshIndex < 0 ? 0 : std::min(submeshIndex, std::max(last, 0));
    }
}

void ParticleShape::Reseed(uint32_t seed)
{
    // Spread over the lanes: one seed in every lane would stack each group's four particles.
    random.Seed(seed);
}

bool ParticleShape::IsMeshType(int32_t shapeType)
{
    return shapeType == int32_t(ParticleShapeType::MeshSurface) ||
           shapeType == int32_t(ParticleShapeType::MeshRendererSurface) ||
           shapeType == int32_t(ParticleShapeType::SkinnedMeshSurface);
}

// ---- Emission bounds ------------------------------------------------------------------------

void ParticleShape::ComputeEmissionBounds(MinMaxAABB& out, const Vector3f& emitterScale, float nearReach,
                                          float farReach) const
{
    const float r = radius;
    const float a = angle * DegreesToRadians;
    const float sa = std::sin(a);
    const Vector3f h = boxSize * 0.5f;
    const float e = FlatExtent;
    const float d = FullDirection;
    Vector3f low;
    Vector3f high;
    // Types that do not narrow this box, such as spheres, discs and meshes, keep the full cube of
    // directions.
    Vector3f directionLow(-d, -d, -d);
    Vector3f directionHigh(d, d, d);
    switch (ParticleShapeType(type)) {
    case ParticleShapeType::SphereVolume:
    case ParticleShapeType::SphereSurface:
        low = Vector3f(-r, -r, -r);
        high = Vector3f(r, r, r);
        break;
    case ParticleShapeType::HemisphereVolume:
    case ParticleShapeType::HemisphereSurface:
        low = Vector3f(-r, -r, 0.0f);
        high = Vector3f(r, r, r);
        directionLow = Vector3f(HemisphereDirectionMin, HemisphereDirectionMin, 0.0f);
        break;
    case ParticleShapeType::ConeBase:
    case ParticleShapeType::ConeBaseRim:
        low = Vector3f(-r, -r, 0.0f);
        high = Vector3f(r, r, 0.0f);
        directionLow = Vector3f(-sa, -sa, 0.0f);
        directionHigh = Vector3f(sa, sa, 1.0f);
        break;
    case ParticleShapeType::ConeVolume:
    case ParticleShapeType::ConeVolumeRim: {
        // The side wall widens by length times the sine: radius 1, length 5 and 25 degrees give a
        // reach of about 3.11 and a top at about 4.53.
        const float reach = r + length * sa;
        low = Vector3f(-reach, -reach, ConeFloor);
        high = Vector3f(reach, reach, length * std::cos(a));
        directionLow = Vector3f(-sa, -sa, 0.0f);
        directionHigh = Vector3f(sa, sa, 1.0f);
        break;
    }
    // arc is not consulted: a sector gets the box of the full disc, which can be larger than it
    // needs. e keeps the box from having zero thickness.
    case ParticleShapeType::Disc:
    case ParticleShapeType::DiscRim:
        low = Vector3f(-r, -r, -e);
        high = Vector3f(r, r, e);
        break;
    case ParticleShapeType::LineSegment:
        low = Vector3f(-r, -e, -e);
        high = Vector3f(r, e, e);
        directionLow = Vector3f(0.0f, 0.0f, 0.0f);
        directionHigh = Vector3f(0.0f, 1.0f, 0.0f);
        break;
    case ParticleShapeType::BoxVolume:
    case ParticleShapeType::BoxSurface:
    case ParticleShapeType::BoxEdges:
        low = -h;
        high = h;
        directionLow = Vector3f(0.0f, 0.0f, 0.0f);
        directionHigh = Vector3f(0.0f, 0.0f, 1.0f);
        break;
    default:
        // The mesh types, and a type stored by a script outside the table, reach the mesh box.
        low = meshBounds.center - meshBounds.extents;
        high = meshBounds.center + meshBounds.extents;
        break;
    }
    // A negative scale swaps the corners of an axis: keep the box ordered.
    const Vector3f a0(low.x * emitterScale.x, low.y * emitterScale.y, low.z * emitterScale.z);
    const Vector3f a1(high.x * emitterScale.x, high.y * emitterScale.y, high.z * emitterScale.z);
    out.min = Vector3f(std::fmin(a0.x, a1.x), std::fmin(a0.y, a1.y), std::fmin(a0.z, a1.z));
    out.max = Vector3f(std::fmax(a0.x, a1.x), std::fmax(a0.y, a1.y), std::fmax(a0.z, a1.z));

    const bool cone = type == int32_t(ParticleShapeType::ConeBase) || type == int32_t(ParticleShapeType::ConeBaseRim);
    // A blend above 0 opens the whole direction cube, however small the amount.
    if (randomizeDirection > 0.0f && !cone) {
        directionLow = Vector3f(-d, -d, -d);
        directionHigh = Vector3f(d, d, d);
        // The cube is symmetric, so a reach of -5 covers the same as 5; the absolute value makes
        // the far corners move outward.
        nearReach = std::fabs(nearReach);
        farReach = std::fabs(farReach);
    }
    // The reach of the fastest particles, merged corner by corner, then the box of the slowest
    // around the origin.
    const Vector3f far0 = out.min + directionLow * farReach;
    // For a cone base of radius 1 and 25 degrees at unit scale, a far reach of 10 gives x up to 1
    // + 0.423 * 10, about 5.23, and z up to 10.
    const Vector3f far1 = out.max + directionHigh * farReach;
    const Vector3f n0 = directionLow * nearReach;
    const Vector3f n1 = directionHigh * nearReach;
    // Both near corners enter both sides because a negative reach swaps them: directions z 0 to 1
    // with reach -2 put n1.z at -2, below n0.z. The far corners were computed above, so
    // overwriting out.min here cannot disturb out.max.
    out.min = Vector3f(std::fmin(std::fmin(out.min.x, far0.x), std::fmin(n0.x, n1.x)),
                       std::fmin(std::fmin(out.min.y, far0.y), std::fmin(n0.y, n1.y)),
                       std::fmin(std::fmin(out.min.z, far0.z), std::fmin(n0.z, n1.z)));
    out.max = Vector3f(std::fmax(std::fmax(out.max.x, far1.x), std::fmax(n0.x, n1.x)),
                       std::fmax(std::fmax(out.max.y, far1.y), std::fmax(n0.y, n1.y)),
                       std::fmax(std::fmax(out.max.z, far1.z), std::fmax(n0.z, n1.z)));
}

// ---- Animated property ------------------------------------------------------------------------

float ParticleShape::GetAnimatedProperty(int32_t index) const { return index == 0 ? float(submeshIndex) : 0.0f; }

void ParticleShape::SetAnimatedProperty(int32_t index, float value)
{
    if (index != 0)
        return;
    // Converting a float outside the int32 range is undefined: clamp first, NaN as 0.
    constexpr float Highest = 2147483520.0f;  // the largest float below 2^31
    constexpr float Lowest = -2147483648.0f;
    // Must come before the clamp, which returns NaN unchanged and would leave the conversion
    // undefined.
    if (std::isnan(value))
        value = 0.0f;
    // 1.9 becomes 1 and -0.5 becomes 0. The value is not held to the mesh's submesh count here;
    // Validate does that after a read.
    submeshIndex = int32_t(std::clamp(value, Lowest, Highest));
}

ParticlePropertyAccessor& ParticleShape::PropertyAccessor()
{
    // Built on the first call and shared by all systems, which works because the accessor has no
    // fields and receives the system with each call.
    static ShapeProperties accessor;
    return accessor;
}
