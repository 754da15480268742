#include "graphics/texture/texture_classes.h"

#include "graphics/graphics_engine_slots.h"
#include "graphics/mesh/mesh.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture2d.h"

void RegisterGraphicsClasses()
{
    Texture::RegisterClass();
    Texture2D::RegisterClass();
    Mesh::RegisterClass();
    // The quality settings reach the texture system through the library's runtime services.
    InstallGraphicsRuntimeServices();
}

void RegisterGraphicsClassTransfers()
{
    Texture2D::RegisterTransfers();
    Mesh::RegisterTransfers();
}
