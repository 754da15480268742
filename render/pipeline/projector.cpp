/*
 * Keeps a projector in the camera registry's list under a queue taken from its material, and turns
 * its settings and transform into the matrices it draws and culls with. Setting a material while
 * listed runs AddToManager again, which takes the projector out and lists it at its new place.
 * ComputeMatrices fills a record without touching the registry; the node builder calls it, then
 * adds the shared material data and the node list itself.
 */
#include "render/pipeline/projector.h"

#include "graphics/materials/material.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/camera/camera_registry.h"

namespace {

// The projector looks down its +z axis; the projections look down -z.
constexpr float ForwardFlip = -1.0f;

Matrix4x4f ScaleMatrix(const Vector3f& scale)
{
    Matrix4x4f m;
    m.SetScale(scale);
    return m;
}

Matrix4x4f TranslationMatrix(const Vector3f& offset)
{
    Matrix4x4f m;
    m.SetTranslate(offset);
    return m;
}

// The result applies b to a point first, then a, so the nested products below read from right to
// left.
Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    Matrix4x4f::Multiply(a, b, out);
    return out;
}

}  // namespace

void Projector::RegisterClass() { RegisterNativeClass<Projector, EnabledComponent>("Projector"); }

Projector::~Projector()
{
    // A projector destroyed while listed must not stay in the registry.
    GetCameraRegistry()->RemoveProjector(*this);
}

void Projector::Reset()
{
    EnabledComponent::Reset();
    settings = ProjectorSettings{};
    ignoreLayers = LayerMask();
    material = ObjectRef{};
}

Material* Projector::GetMaterial() const
{
    NativeObject* object = material.Dereference();
    // The reference may name an object of another type, so the type test comes before the cast and
    // such an object counts as no material.
    return object != nullptr && object->IsDerivedFrom(Material::typeRecord) ? static_cast<Material*>(object) : nullptr;
}

void Projector::SetMaterialRef(ObjectRef reference)
{
    material = reference;
    if (IsAddedToManager())
        AddToManager();
}

void Projector::AddToManager()
{
    CameraRegistry& registry = *GetCameraRegistry();
    registry.RemoveProjector(*this);
    const Material* projected = GetMaterial();
    registry.AddProjector(*this, ProjectorRenderQueue(projected != nullptr ? projected->GetRenderQueue() : -1));
}

void Projector::RemoveFromManager() { GetCameraRegistry()->RemoveProjector(*this); }

void Projector::ComputeMatrices(Material* projected, ProjectorDrawData& data)
{
    Matrix4x4f projection;
    if (settings.orthographic != 0) {
        const float size = settings.orthographicSize;
        // The size is half the height: size 5 with aspect 2 spans x from -10 to 10 and y from -5
        // to 5.
        const float halfWidth = settings.aspectRatio * size;
        projection.SetOrtho(-halfWidth, halfWidth, -size, size, settings.nearClip, settings.farClip);
    } else {
        projection.SetPerspective(settings.fieldOfView, settings.aspectRatio, settings.nearClip, settings.farClip);
    }
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    Matrix4x4f worldToProjector;
    worldToProjector.SetIdentity();
    if (transform != nullptr)
        worldToProjector = transform->GetWorldToLocalMatrixNoScale();

    const Matrix4x4f flip = ScaleMatrix(Vector3f(1.0f, 1.0f, ForwardFlip));
    const Matrix4x4f halfScale = ScaleMatrix(Vector3f(HalfConstant, HalfConstant, 1.0f));
    const Matrix4x4f halfOffset = TranslationMatrix(Vector3f(HalfConstant, HalfConstant, 0.0f));
    // Halving x and y before the projection and adding half of w after it gives 0.5 * x/w + 0.5,
    // so -1, 0 and 1 land on 0, 0.5 and 1.
    data.projectionMatrix =
        Product(halfOffset, Product(projection, Product(flip, Product(halfScale, worldToProjector))));

    // x takes the local z: the distance and clip values are read from the first coordinate.
    Matrix4x4f zToX;
    zToX.SetIdentity();
    zToX.Get(0, 0) = 0.0f;
    zToX.Get(0, 2) = 1.0f;
    const float far = settings.farClip;
    const float range = settings.farClip - settings.nearClip;
    data.distanceMatrix = Product(zToX, Product(ScaleMatrix(Vector3f(1.0f / far, 1.0f / far, 1.0f / far)),
                                                worldToProjector));
    const float near = settings.nearClip;
    // The near distance is taken off before scaling: near 10, far 110 and local z 60 give (60 -
    // 10) / 100 = 0.5.
    data.clipMatrix =
        Product(zToX, Product(ScaleMatrix(Vector3f(1.0f / range, 1.0f / range, 1.0f / range)),
                              Product(TranslationMatrix(Vector3f(-near, -near, -near)), worldToProjector)));
    // Plane extraction needs plain clip space, so the texture-space halving and offset are left
    // out.
    data.cullingMatrix = Product(projection, Product(flip, worldToProjector));

    data.material = projected;
    data.subshaderIndex = 0;
    data.passCount = projected != nullptr ? projected->GetPassCount() : 0;
}
