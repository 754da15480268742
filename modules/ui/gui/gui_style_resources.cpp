/*
 * Keeps the GUI's shared font and icon settings and turns instance ids into usable objects. Fonts
 * are held as ids and resolved at each use, so ChooseFont falls through to its next choice when
 * one no longer resolves. BuiltinFont is the last choice and remembers a failed lookup as well as
 * a successful one.
 */
#include "modules/ui/gui/gui_style_resources.h"

#include "core/log/report.h"
#include "core/services/module_interface_slots.h"
#include "core/services/text_module_interface.h"
#include "graphics/texture/texture.h"
#include "modules/ui/gui_control_style.h"
#include "objects/object_ref.h"
#include "objects/type_registry.h"
#include "runtime/builtin_resources.h"

namespace GUIStyleResources {

namespace {

int32_t defaultFont = 0;
Vector2f iconSize;
// Kept by instance id: a restart of the object system leaves no stale pointer behind. A lookup
// that found nothing is not repeated while the built-in resources stay the same: each would report
// the missing resource again, on every text a style draws.
int32_t builtinFont = 0;
// Needed beside builtinFontSource, which starts null: without this flag a first lookup with no
// resource manager would look already done, and the missing font would go unreported.
bool builtinFontLookedUp = false;
const BuiltinResources* builtinFontSource = nullptr;

Font* BuiltinFont(TextModuleInterface& text)
{
    if (Font* kept = text.ResolveFont(builtinFont))
        return kept;
    const BuiltinResources* resources = GetBuiltinResourceManager();
    if (builtinFontLookedUp && resources == builtinFontSource)
        return nullptr;
    // Recorded before the lookup so that a failure counts as done too; a different resource
    // manager allows another try.
    builtinFontLookedUp = true;
    builtinFontSource = resources;
    const TypeRecord* fontType = TypeRegistry::FindByName("Font");
    NativeObject* object = resources != nullptr && fontType != nullptr
                               ? resources->GetByName(fontType, BuiltinFontName)
                               : nullptr;
    Font* font = object != nullptr ? text.ResolveFont(object->GetInstanceId()) : nullptr;
    if (font == nullptr) {
        ReportAt("The GUI's built-in font is missing: GUI text without a font of its own is not drawn",
                 ReportMode::Log);
        return nullptr;
    }
    builtinFont = object->GetInstanceId();
    return font;
}

}  // namespace

// The id is stored unchecked; ChooseFont passes over it while it resolves to no font.
void SetDefaultFont(int32_t instanceId) { defaultFont = instanceId; }
int32_t GetDefaultFont() { return defaultFont; }

void SetIconSize(Vector2f size) { iconSize = size; }
Vector2f GetIconSize() { return iconSize; }
bool HasIconSize() { return iconSize.x != 0.0f && iconSize.y != 0.0f; }

TextModuleInterface* Text() { return GetTextModuleInterface(); }

Font* ChooseFont(const GUIControlStyle& style)
{
    TextModuleInterface* text = Text();
    if (text == nullptr)
        return nullptr;
    if (Font* own = text->ResolveFont(style.font.instanceId))
        return own;
    if (Font* chosen = text->ResolveFont(defaultFont))
        return chosen;
    return BuiltinFont(*text);
}

Texture* TextureOf(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    // The type test has to come before the cast, as the id may name an object of another class.
    return object != nullptr && object->IsDerivedFrom(Texture::typeRecord) ? static_cast<Texture*>(object) : nullptr;
}

}  // namespace GUIStyleResources
