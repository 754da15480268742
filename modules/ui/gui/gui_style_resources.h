#pragma once
// What every GUI style draws with beyond its own record: the default font scripts may set, the
// built-in font (looked up once among the built-in resources), the icon size of the image-left
// path, and the texture an instance id names. Fonts are reached through the text module's
// interface; without that module there is no font. Main thread.

#include <cstdint>

#include "math/vector2.h"

class Font;
class Texture;
class TextModuleInterface;
struct GUIControlStyle;

namespace GUIStyleResources {

// The built-in resource that holds the GUI's own font: the engine's default font, under the name
// the built-in table gives it.
constexpr const char* BuiltinFontName = "DefaultFont";

void SetDefaultFont(int32_t instanceId);
int32_t GetDefaultFont();

// Both non-zero: the size of every image on the image-left path.
void SetIconSize(Vector2f size);
Vector2f GetIconSize();
bool HasIconSize();

// The text module, or null when it is not there.
TextModuleInterface* Text();
// The style's font when it resolves, else the default font, else the built-in font; null when
// none can be had (the missing built-in font is logged once per set of built-in resources).
Font* ChooseFont(const GUIControlStyle& style);

// The live texture of the instance id; null for none or another class.
Texture* TextureOf(int32_t instanceId);

}  // namespace GUIStyleResources
