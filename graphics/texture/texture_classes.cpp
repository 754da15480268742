#include "graphics/texture/texture_classes.h"

#include "graphics/mesh/mesh.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture2d.h"
#include "runtime/runtime_service_slots.h"

void RegisterGraphicsClasses()
{
    Texture::RegisterClass();
    Texture2D::RegisterClass();
    Mesh::RegisterClass();
    RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    slots.SetAnisotropicMode = [](AnisotropicMode mode) {
        Texture::SetAnisotropicFilteringMode(static_cast<int32_t>(mode));
    };
    slots.SetGlobalMipLimit = &Texture::SetGlobalMipLimit;
}

void RegisterGraphicsClassTransfers()
{
    Texture2D::RegisterTransfers();
    Mesh::RegisterTransfers();
}
