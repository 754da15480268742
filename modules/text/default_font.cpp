/*
 * Resolves a remembered instance id to a live font on each call, and asks the built-in resources
 * again only when that id no longer yields one.
 */
#include "modules/text/default_font.h"

#include <cstdint>

#include "modules/text/font.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "runtime/builtin_resources.h"

Font* FindDefaultFont()
{
    static int32_t instanceId = 0;
    NativeObject* object = ObjectRef::Dereference(instanceId);
    if (object == nullptr || !object->IsDerivedFrom(Font::typeRecord)) {
        const BuiltinResources* resources = GetBuiltinResourceManager();
        object = resources != nullptr ? resources->GetByName(&Font::typeRecord, Font::BuiltinFontName) : nullptr;
        if (object == nullptr || !object->IsDerivedFrom(Font::typeRecord))
            return nullptr;
        // Reached only with a checked font, so a failed lookup is tried again on the next call.
        instanceId = object->GetInstanceId();
    }
    return static_cast<Font*>(object);
}
