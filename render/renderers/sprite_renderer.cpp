/*
 * Keeps a sprite renderer's sprite reference, its cached sprite pointer and its link in the
 * sprite's user list in step, and derives the texture properties and bounds from them. Setting a
 * sprite and finishing a load go through the same three steps: mark dirty, write the texture into
 * the property block, then follow the reference. Clips reach that path through a binding
 * registered with the animation registry. Class initialisation also puts the two node builders
 * into the render node kind table, and cleanup takes them out again.
 */
#include "render/renderers/sprite_renderer.h"

#include <cstring>

#include "core/memory/labelled_new.h"
#include "core/services/animation_binding_registry.h"
#include "core/services/module_interface_slots.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_settings.h"
#include "math/aabb_transform.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/pipeline/render_node_kind_table.h"

namespace {

// The attribute clips write for a sprite renderer's sprite, and the kind it is registered
// under with the animation binding registry.
constexpr const char* SpriteAttributeName = "m_Sprite";
constexpr int32_t SpriteBindingKind = 23;
constexpr const char* MainTextureName = "_MainTex";
constexpr const char* TexelSizeName = "_MainTex_TexelSize";
// The property block entries ApplySpriteTexture writes.
constexpr uint32_t SpriteTextureEntries = 2;

// Swaps a sprite renderer's sprite for clips that animate it (object-reference curves of the
// sprite attribute only).
class SpriteBinding final : public PropertyBinding {
public:
    bool BindByName(const CoreString& attributeName, uint8_t flags, AnimationBindingRecord& record) override
    {
        // A binding with no flags set is refused even when the attribute name matches.
        if (flags == 0 || attributeName != SpriteAttributeName)
            return false;
        record.attributeHash = 0;
        return true;
    }
    int32_t GetValueType(NativeObject*, const AnimationBindingRecord&, int32_t& bindingIndex) override
    {
        // There is one bindable value, hence index 0; the class id returned as its type marks it
        // as a reference to a sprite.
        bindingIndex = 0;
        return Sprite::PersistentId;
    }
    // The float accessors do nothing because the attribute holds an object id, which travels
    // through the two object reference methods below.
    float GetValue(const BoundProperty&) override { return 0.0f; }
    void SetValue(const BoundProperty&, float) override {}
    void SetObjectRef(const BoundProperty& property, int32_t instanceId) override
    {
        // Going through the setter means a clip that writes the same id again costs only a
        // comparison.
        static_cast<SpriteRenderer*>(property.target)->SetSprite(instanceId);
    }
    int32_t GetObjectRef(const BoundProperty& property) override
    {
        return static_cast<SpriteRenderer*>(property.target)->GetSprite().instanceId;
    }
};

// The binding object of class 212 (Label25), while the class is initialised with an
// animation registry.
SpriteBinding* spriteBinding = nullptr;

// The type check guards the static cast: an id that resolves to an object of another class gives
// null, just like one that resolves to nothing.
Sprite* ResolveSprite(ObjectRef reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(Sprite::typeRecord) ? static_cast<Sprite*>(object) : nullptr;
}

}  // namespace

// ======== Class ========

void SpriteRenderer::RegisterClass()
{
    RegisterNativeClass<SpriteRenderer, Renderer>(
        "SpriteRenderer", {.flags = ClassFlags, .initialise = &InitializeClass, .cleanup = &CleanupClass});
}

void SpriteRenderer::InitializeClass()
{
    // Without a registry no binding is made and the pointer stays null, which CleanupClass checks
    // before deleting.
    if (AnimationBindingRegistry* registry = GetAnimationInterface()) {
        spriteBinding = NewLabelled<SpriteBinding>(Label25);
        registry->RegisterGenericBinding(PersistentId, SpriteBindingKind, spriteBinding);
    }
    RegisterRenderNodeKind(RendererKind, &CollectRenderNodes, &CollectRenderNodesOffThread, nullptr, nullptr);
}

void SpriteRenderer::CleanupClass()
{
    SetRenderNodeKindEntry(RendererKind, RenderNodeKindEntry{});
    if (spriteBinding != nullptr)
        DeleteLabelled(spriteBinding, Label25);
    spriteBinding = nullptr;
}

SpriteRenderer::SpriteRenderer(MemoryLabel label, CreateMode mode) : Renderer(label, mode, RendererKind)
{
    userNode.owner = this;
    GetNode().flags &= ~ClearedOptionBits;
}

// Also runs after WillDestroy has unlinked the node, and for renderers that never had a sprite, so
// it relies on Unlink accepting a node that is in no list.
SpriteRenderer::~SpriteRenderer() { ListNode::Unlink(userNode); }

void SpriteRenderer::WillDestroy()
{
    ListNode::Unlink(userNode);
    // With the cache cleared, AcquireRenderData returns null from here on.
    cachedSprite = nullptr;
    Renderer::WillDestroy();
}

void SpriteRenderer::Reset()
{
    Renderer::Reset();
    SetMaterialCount(1);
    const BuiltinShaderSettings* settings = GetManager6();
    SetMaterialRefAt(settings != nullptr ? settings->GetDefaultMaterial(false).instanceId : 0, 0);
}

void SpriteRenderer::OnLoaded(LoadMode mode)
{
    Renderer::OnLoaded(mode);
    MarkDirty();
    // Loading fills the stored fields without calling SetSprite, so its follow-up steps are
    // repeated here.
    ApplySpriteTexture();
    FollowSprite();
}

// ======== Sprite ========

void SpriteRenderer::SetSprite(int32_t instanceId)
{
    // Compares ids, not resolved objects: a sprite that appears later under the same id is picked
    // up by FollowSprite, not by this call.
    if (instanceId == sprite.instanceId)
        return;
    sprite.instanceId = instanceId;
    MarkDirty();
    ApplySpriteTexture();
    FollowSprite();
}

void SpriteRenderer::FollowSprite()
{
    Sprite* resolved = ResolveSprite(sprite);
    // ForgetSprite nulls the cache but keeps the reference, so a sprite that resolves again
    // differs from the cache here and is linked anew.
    if (resolved == cachedSprite)
        return;
    cachedSprite = resolved;
    GetNode().transformDirty = 1;
    MarkDirty();
    // The renderer has a single link, so it must leave the old sprite's list before it can join
    // another.
    ListNode::Unlink(userNode);
    if (resolved != nullptr)
        resolved->AddUser(userNode);
}

void SpriteRenderer::ApplySpriteTexture()
{
    Sprite* resolved = ResolveSprite(sprite);
    // An unresolved sprite leaves the block's earlier texture and texel size in place.
    if (resolved == nullptr)
        return;
    PropertySheet* block = GetPropertyBlockForWrite();
    if (block == nullptr)
        return;
    block->Reserve(SpriteTextureEntries);
    const Texture2D* texture = resolved->RenderDataRef().GetTexture();
    float texelSize[4] = {};
    uint32_t textureId = 0;
    if (texture != nullptr) {
        const float width = float(texture->GetDataWidth());
        const float height = float(texture->GetDataHeight());
        textureId = texture->GetTextureId();
        // A 256 x 128 texture gives (0.00390625, 0.0078125, 256, 128); a zero side gives 0 instead
        // of a division by zero.
        texelSize[0] = width > 0.0f ? 1.0f / width : 0.0f;
        texelSize[1] = height > 0.0f ? 1.0f / height : 0.0f;
        texelSize[2] = width;
        texelSize[3] = height;
    }
    block->SetTexture(ShaderPropertyNameToID(MainTextureName), textureId, int32_t(TextureDimension::Tex2D));
    block->SetVector(ShaderPropertyNameToID(TexelSizeName), texelSize);
    // Comes after both writes so that the hash covers the new values.
    block->ComputeHash();
}

SpriteGeometry* SpriteRenderer::AcquireRenderData() const
{
    // Reads the cached pointer and does not resolve the reference, so FollowSprite must have run
    // for the geometry to be found.
    if (cachedSprite == nullptr)
        return nullptr;
    SpriteGeometry* geometry = cachedSprite->RenderDataRef().GetGeometry();
    if (geometry == nullptr || geometry->vertices.Size() == 0 || geometry->indices.Size() == 0)
        return nullptr;
    geometry->Retain();
    return geometry;
}

void SpriteRenderer::SetFlipX(bool flip)
{
    // Mirroring moves the box of a sprite that is not centred on its origin: x from 0 to 2 becomes
    // -2 to 0. That is why a flip marks the renderer dirty while SetColor does not.
    flipX = flip ? 1 : 0;
    MarkDirty();
}

void SpriteRenderer::SetFlipY(bool flip)
{
    flipY = flip ? 1 : 0;
    MarkDirty();
}

// ======== Bounds ========

AABB SpriteRenderer::ComputeLocalBounds() const
{
    const Sprite* resolved = ResolveSprite(sprite);
    if (resolved == nullptr)
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    return resolved->ComputeBounds(0.0f, 0.0f, flipX != 0, flipY != 0);
}

void SpriteRenderer::UpdateBounds()
{
    RendererNode& node = GetNode();
    Transform* transform = GetRenderTransform();
    // When the transform has not moved, the matrix already stored in the node is used for the
    // world box below.
    if (node.transformDirty != 0 && transform != nullptr) {
        // Sprites are flat: only the non-uniform bit of the scale flags describes them, and
        // they always count as scaled that way.
        constexpr uint32_t UniformAndMirrorBits = 0x5u;
        constexpr uint32_t NonUniformBit = 0x2u;
        // Clears bits 0 and 2, sets bit 1 and lets the others through: 0xD becomes 0xA.
        node.worldScaleFlags = (transform->GetWorldScaleFlags() & ~UniformAndMirrorBits) | NonUniformBit;
        node.worldMatrix = transform->GetLocalToWorldMatrix();
    }
    node.localAABB = ComputeLocalBounds();
    node.worldAABB = TransformAABBByCorners(node.localAABB, node.worldMatrix);
}
