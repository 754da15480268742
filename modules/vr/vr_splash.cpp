/*
 * Shows an image in front of the viewer while the first scene loads, then hands over to that
 * scene. The constructor makes a camera and an empty quad object; the first Step shows the image
 * and may start a load whose activation is held back. Later steps let the quad trail the head
 * until the minimum time is over, hide it, and in a further step activate or load the scene. Step
 * returns true while it wants to be called again. Objects are remembered by instance id and looked
 * up at each use, since scripts or a scene load may destroy them.
 */
#include "modules/vr/vr_splash.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture2d.h"
#include "math/color.h"
#include "math/math_constants.h"
#include "math/rotation_order.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_settings.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/object_destruction.h"
#include "objects/object_ref.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "runtime/application_lifecycle.h"
#include "runtime/async_operation.h"
#include "runtime/builtin_resources.h"
#include "runtime/project_settings.h"
#include "runtime/scene_load_operation.h"
#include "runtime/splash_screen.h"
#include "runtime/time_manager.h"

namespace {

const StaticShaderPropertyId MainTextureProperty(VRSettings::SplashTextureProperty);

// Roll is the rotation about z, which this order applies first.
constexpr RotationOrder FollowOrder = RotationOrder::ZXY;
constexpr Vector3f Forward{0.0f, 0.0f, 1.0f};
constexpr float DegreesPerRadian = 57.29577951f;

AsyncOperation* StartFirstSceneAsync()
{
    return LoadFirstScene(true);
}

// The replacing load of the first scene destroys the current scene's non-persistent objects.
void LoadFirstSceneNow()
{
    LoadFirstScene(false);
}

// Step reaches the loader only through the mutable copy below. GetVRSplashSceneLoading exposes
// that copy for replacement and ResetVRSplashSceneLoading restores these two functions; either
// entry may be null, and Step then leaves that call out.
constexpr VRSplashSceneLoading RuntimeSceneLoading{&StartFirstSceneAsync, &LoadFirstSceneNow};
VRSplashSceneLoading sceneLoading = RuntimeSceneLoading;

// Accepts a null entity, so a lookup by id can be passed straight in.
template <class T>
T* ComponentOf(const Entity* entity)
{
    return entity != nullptr ? static_cast<T*>(entity->QueryComponentByTypeRange(T::typeRecord)) : nullptr;
}

// Only a live object: the splash's objects are never stored, so there is nothing to load.
Entity* LiveEntity(int32_t instanceId)
{
    const InstanceIdMap* objects = InstanceIdMap::Get();
    // Id 0 stands for no object; Finish sets both ids to it.
    NativeObject* object = objects != nullptr && instanceId != 0 ? objects->Find(instanceId) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Entity::typeRecord) ? static_cast<Entity*>(object) : nullptr;
}

template <class T>
T* BuiltIn(const TypeRecord& type, const char* name)
{
    const BuiltinResources* resources = GetBuiltinResourceManager();
    return resources != nullptr ? static_cast<T*>(resources->GetByName(&type, name)) : nullptr;
}

Texture* ProjectSplashImage()
{
    const ProjectSettings* settings = GetProjectSettings();
    if (settings == nullptr)
        return nullptr;
    NativeObject* object = settings->GetSplashSettings().stereoSplashObject.Dereference();
    // The setting can refer to an object of another type, which counts as no image.
    return object != nullptr && object->IsDerivedFrom(Texture::typeRecord) ? static_cast<Texture*>(object) : nullptr;
}

float AngleBetweenForwardsDegrees(const Quaternionf& a, const Quaternionf& b)
{
    const Vector3f fa = Quaternionf::RotateVector(a, Forward);
    const Vector3f fb = Quaternionf::RotateVector(b, Forward);
    // Rounding can take the dot product of two unit vectors slightly past 1, where acos returns
    // NaN. Only the forward directions are compared, so roll does not add to the angle.
    const float cosine = std::clamp(fa.x * fb.x + fa.y * fb.y + fa.z * fb.z, -1.0f, 1.0f);
    return std::acos(cosine) * DegreesPerRadian;
}

}  // namespace

VRSplashSceneLoading& GetVRSplashSceneLoading() { return sceneLoading; }
void ResetVRSplashSceneLoading() { sceneLoading = RuntimeSceneLoading; }

// ---- Construction ------------------------------------------------------------------------------

VRSplash::VRSplash(VRDevice& owner, const VRSplashParameters& parameters)
    : device(owner),
      loadAsynchronously(parameters.loadAsynchronously != 0 ? 1 : 0),
      minimumTime(parameters.minimumSeconds),
      distance(parameters.distance),
      followHead(parameters.followMode == FollowHead ? 1 : 0)
{
    const Vector3f position(parameters.cameraPosition[0], parameters.cameraPosition[1], parameters.cameraPosition[2]);
    Entity* cameraObject = Entity::CreateWithComponents(VRSettings::SplashCameraName, {"Transform", "Camera"});
    if (cameraObject == nullptr)
        return;
    // From here the object is reached through its id. If the camera could not be made, Step finds
    // none and loads the scene without a splash.
    cameraObjectId = cameraObject->GetInstanceId();
    if (Transform* transform = cameraObject->GetTransform())
        transform->SetPosition(position);
    if (Camera* camera = ComponentOf<Camera>(cameraObject)) {
        camera->SetClearFlags(CameraDefaults::ClearWithSolidColour);
        const float* c = parameters.background;
        // A project image gets a fully transparent black background; the colour from the
        // parameters applies only without one.
        camera->SetBackgroundColor(ProjectSplashImage() != nullptr ? ColorRGBAf{0.0f, 0.0f, 0.0f, 0.0f}
                                                                  : ColorRGBAf{c[0], c[1], c[2], c[3]});
    }
    // Starts with a transform alone; BuildQuad adds the mesh components once there is a texture to
    // show.
    Entity* quadObject = Entity::CreateWithComponents(VRSettings::SplashQuadName, {"Transform"});
    if (quadObject == nullptr)
        return;
    quadObjectId = quadObject->GetInstanceId();
    if (Transform* transform = quadObject->GetTransform())
        transform->SetPosition(position);
}

// Destroys the objects only if the splash is dropped before its end: after Finish the ids are 0
// and both lookups give null. The quad goes first, because BuildQuad makes it a child of the
// camera and the camera's hierarchy would take it along.
VRSplash::~VRSplash()
{
    if (loadOperation != nullptr)
        loadOperation->Release();
    if (Entity* quad = GetQuadObject())
        DestroyEntityHierarchy(quad);
    if (Entity* camera = GetCameraObject())
        DestroyEntityHierarchy(camera);
}

VRSplashParameters VRSplash::BuiltInParameters()
{
    const float g = VRSettings::SplashBackgroundGrey;
    return VRSplashParameters{1, VRSettings::SplashMinimumSeconds, {g, g, g, 1.0f}, FollowHead,
                              VRSettings::SplashDistance, {0.0f, 0.0f, 0.0f}};
}

// A project image is reason enough, even with the engine's own splash screen disabled.
bool VRSplash::IsWanted() { return SplashScreen::IsEnabled() || ProjectSplashImage() != nullptr; }

Entity* VRSplash::GetCameraObject() const { return LiveEntity(cameraObjectId); }
Entity* VRSplash::GetQuadObject() const { return LiveEntity(quadObjectId); }
Camera* VRSplash::SplashCamera() const { return ComponentOf<Camera>(GetCameraObject()); }

Transform* VRSplash::QuadTransform() const
{
    Entity* quad = GetQuadObject();
    return quad != nullptr ? quad->GetTransform() : nullptr;
}

double VRSplash::Now()
{
    const TimeManager* time = TimeManager::Get();
    return time != nullptr ? time->GetRealTime() : 0.0;
}

// ---- Step --------------------------------------------------------------------------------------

bool VRSplash::Step(VRSplashFollowCallback follow)
{
    // Tested at each step, since a script can destroy the camera while the splash is up.
    if (GetCameraObject() == nullptr) {
        LoadSceneWithoutSplash();
        return false;
    }
    const double now = Now();
    if (started == 0) {
        Show(nullptr, 1.0f);
        if (loadAsynchronously != 0 && sceneLoading.StartAsync != nullptr) {
            loadOperation = sceneLoading.StartAsync();
            // Held back so that a load that finishes early cannot replace the scene before the
            // minimum time is over.
            if (loadOperation != nullptr)
                loadOperation->SetAllowActivation(false);
        }
        // Uses the time read before Show, so building the quad counts towards the minimum. With a
        // start at 10 s and a minimum of 2 s, the steps before 12 s do no more than follow the
        // head.
        startTime = now;
        started = 1;
        return true;
    }
    if (showing != 0 && followHead != 0)
        Follow(follow);
    if (now < startTime + minimumTime)
        return GetCameraObject() != nullptr;
    if (showing != 0) {
        // Loaded and waiting for its activation: the worker's part is done.
        const bool loaded = loadOperation == nullptr || loadOperation->GetState() != AsyncOperationState::Queued;
        // A synchronous load has not begun at this point, so there is nothing to wait for. An
        // asynchronous one keeps the image up, past the minimum time if need be, until it leaves
        // the queued state.
        if (loadAsynchronously == 0 || loaded) {
            if (Entity* quad = GetQuadObject())
                quad->SetActive(false);
            showing = 0;
        }
        // Hiding the quad and handing over to the scene happen in separate steps, so the
        // activation or the blocking load starts after the quad was switched off.
        return true;
    }
    if (loadAsynchronously != 0) {
        if (loadOperation != nullptr) {
            loadOperation->SetAllowActivation(true);
            // Activation takes effect later, so the following steps come back here until the
            // operation is done.
            if (!loadOperation->IsDone())
                return true;
        }
        Finish();
        if (loadOperation != nullptr) {
            loadOperation->Release();
            loadOperation = nullptr;
        }
        return false;
    }
    // Finish comes before the load: the load destroys the splash's objects, and by then the ids no
    // longer refer to them.
    Finish();
    if (sceneLoading.LoadNow != nullptr)
        sceneLoading.LoadNow();
    return false;
}

// The splash took the first scene's load over: a camera object that is gone (never made, or
// destroyed by a script) must not take the scene with it.
void VRSplash::LoadSceneWithoutSplash()
{
    if (loadOperation != nullptr) {
        // The load is already under way, so it is only allowed to activate; starting another would
        // load the scene twice.
        loadOperation->SetAllowActivation(true);
        return;
    }
    // After a completed asynchronous run the ids are 0 and the operation is null, so a further
    // Step would end up here. Without this return it would load the first scene again.
    if (started != 0 && loadAsynchronously != 0)
        return;
    device.EndSplash();
    if (sceneLoading.LoadNow != nullptr)
        sceneLoading.LoadNow();
}

// Gives up the objects without destroying them; the destructor then leaves them to the scene load.
void VRSplash::Finish()
{
    cameraObjectId = 0;
    quadObjectId = 0;
    device.EndSplash();
}

// ---- Show --------------------------------------------------------------------------------------

void VRSplash::QuadSize(float aspect, float scale, float& width, float& height)
{
    // The longer side becomes 1 before scaling. A 1920x1080 image gives 1 by 0.5625, a 512x1024
    // one 0.5 by 1, and a square takes the second branch as 1 by 1.
    if (aspect > 1.0f) {
        width = 1.0f;
        height = 1.0f / aspect;
    } else {
        width = aspect;
        height = 1.0f;
    }
    width *= scale;
    height *= scale;
}

// The image is the first one found of the argument, the project's splash image and the built-in
// texture.
void VRSplash::Show(Texture* image, float scale)
{
    Texture* texture = image;
    if (texture == nullptr)
        texture = ProjectSplashImage();
    if (texture == nullptr)
        texture = BuiltIn<Texture>(Texture2D::typeRecord, VRSettings::SplashDefaultTextureName);
    // The height is a divisor below; a texture without one shows nothing, while the load still
    // goes on.
    if (texture == nullptr || texture->GetDataHeight() <= 0)
        return;
    float width = 0.0f;
    float height = 0.0f;
    QuadSize(float(texture->GetDataWidth()) / float(texture->GetDataHeight()), scale, width, height);
    const float position[3] = {0.0f, 0.0f, distance};
    const float size[3] = {width, height, 1.0f};
    if (device.PlaceSplash(*texture, position, size)) {
        // Applies to the quad only: the device was given the size before this change, and the
        // height stays as it was. A quad of 1 by 0.5625 becomes 1.5 by 0.5625.
        width *= VRSettings::SplashPlacedWidthFactor;
        if (Camera* camera = SplashCamera())
            camera->SetTargetEye(0);
    }
    BuildQuad(*texture, width, height);
}

void VRSplash::BuildQuad(Texture& texture, float width, float height)
{
    Entity* quad = GetQuadObject();
    Entity* cameraObject = GetCameraObject();
    if (quad == nullptr || cameraObject == nullptr)
        return;
    Entity::AddComponentsByName(quad, {"MeshHolder", "MeshRenderer"});
    if (MeshHolder* holder = ComponentOf<MeshHolder>(quad)) {
        Mesh* mesh = BuiltIn<Mesh>(Mesh::typeRecord, VRSettings::SplashQuadMeshName);
        if (mesh != nullptr) {
            const std::vector<ColorRGBAf> white(mesh->GetVertexCount(), ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f});
            mesh->SetColors(white.data(), uint32_t(white.size()));
        }
        holder->SetMeshObject(mesh);
    }
    if (MeshRenderer* renderer = ComponentOf<MeshRenderer>(quad)) {
        Shader* shader = BuiltIn<Shader>(Shader::typeRecord, VRSettings::SplashShaderName);
        Material* material = shader != nullptr ? Material::CreateWithShader(shader, NativeObject::EngineMadeHideFlags)
                                               : nullptr;
        if (material != nullptr)
            material->SetTexture(MainTextureProperty.Get(), &texture);
        // Slot 0 has to exist before a material can be put in it.
        if (renderer->GetMaterialCount() == 0)
            renderer->ResetMaterialCount();
        // A missing shader or material stores id 0 instead of failing.
        renderer->SetMaterialRefAt(NativeObject::InstanceIdOrZero(material), 0);
    }
    Transform* transform = quad->GetTransform();
    if (transform == nullptr)
        return;
    // The local position and scale set next replace what the parenting kept. The quad then sits
    // straight ahead of the camera at the given distance, and without head following it stays
    // there and moves rigidly with the camera.
    Transform::SetParent(transform, cameraObject->GetTransform(), Transform::KeepWorldPose);
    transform->SetLocalPosition(Vector3f(0.0f, 0.0f, distance));
    transform->SetLocalScale(Vector3f(width, height, 1.0f));
}

// ---- Follow ------------------------------------------------------------------------------------

Quaternionf VRSplash::WithoutRoll(const Quaternionf& rotation)
{
    Vector3f euler = Quaternionf::ToEulerOrdered(rotation, FollowOrder);
    // Roll is applied first and turns about the forward axis itself, so clearing it levels the
    // image without changing where it points.
    euler.z = 0.0f;
    Quaternionf out = Quaternionf::Identity();
    Quaternionf::FromEulerOrdered(euler, FollowOrder, out);
    return out;
}

Vector3f VRSplash::OffsetVelocity(const Vector3f& offset, const Vector3f& previous, double dt)
{
    // Written as a negation so that a NaN interval gives zero too. An offset change of 0.1 in 0.02
    // s gives a velocity of 5.
    if (!(dt > 0.0))
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float inverse = float(1.0 / dt);
    return Vector3f((offset.x - previous.x) * inverse, (offset.y - previous.y) * inverse,
                    (offset.z - previous.z) * inverse);
}

// The quad is the camera's child, so its pose is written in world space: a local pose of
// (camera position + offset, head rotation) under the camera would apply the head twice.
void VRSplash::Follow(VRSplashFollowCallback follow)
{
    Entity* cameraObject = GetCameraObject();
    Transform* quad = QuadTransform();
    if (cameraObject == nullptr || quad == nullptr || cameraObject->GetTransform() == nullptr)
        return;
    Transform& camera = *cameraObject->GetTransform();
    const Quaternionf c = camera.GetRotation();
    const Vector3f pc = camera.GetPosition();
    const Vector3f pq = quad->GetPosition();
    // Taken before the quad is moved; it serves as the previous offset for the velocity passed to
    // the callback.
    const Vector3f offset0(pq.x - pc.x, pq.y - pc.y, pq.z - pc.z);
    const double now = Now();
    const double dt = now - lastTime;
    lastTime = now;
    const bool hadPrevious = hasPrevious != 0;
    // The first call has no earlier time, so its dt means nothing. The quad takes the head's
    // rotation at once and the reported velocity is zero.
    Quaternionf r = c;
    if (hadPrevious) {
        const Quaternionf q = quad->GetRotation();
        const float angle = AngleBetweenForwardsDegrees(c, q);
        // The two branches meet at the threshold: 10 degrees gives 0.5, and 20 degrees or more
        // gives 1.
        const float targetSpeed = angle < VRSettings::SplashFollowThresholdDegrees ? angle * VRSettings::SplashFollowGain
                                                                                   : VRSettings::SplashFollowMaximum;
        const float step = float(dt);
        // The target is added per second, so it acts as an acceleration. From rest, a lag of 10
        // degrees over 0.02 s raises the speed to 0.01 and the parameter by 0.0002, which is why
        // the quad starts gently.
        followSpeed = std::clamp(followSpeed + targetSpeed * step, VRSettings::SplashFollowLowerLimit,
                                 VRSettings::SplashFollowMaximum);
        followParameter += followSpeed * step;
        if (followParameter < 0.0f) {
            followParameter = 0.0f;
            followSpeed = 0.0f;
        }
        followParameter = std::min(followParameter, VRSettings::SplashFollowMaximum);
        // Starts from the quad's present rotation, not from where the lag began; a parameter of 1
        // puts it on the head's direction in this call.
        r = Quaternionf::Slerp(q, c, followParameter);
    }
    hasPrevious = 1;
    // Done after the blend, so the image stays level even when the head is tilted.
    r = WithoutRoll(r);
    const Vector3f direction = Quaternionf::RotateVector(r, Forward);
    const Vector3f offset(direction.x * distance, direction.y * distance, direction.z * distance);
    quad->SetPositionAndRotation(Vector3f(pc.x + offset.x, pc.y + offset.y, pc.z + offset.z), r);
    // The callback receives the offset from the camera, not a world position, together with the
    // head's own rotation, roll included.
    if (follow != nullptr)
        follow(offset, c, offset, hadPrevious ? OffsetVelocity(offset, offset0, dt) : Vector3f(0.0f, 0.0f, 0.0f));
}
