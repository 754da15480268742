#pragma once
// The built-in default font, which every text drawn without a font of its own uses.

class Font;

// The font the built-in resources hold under Font::BuiltinFontName, looked up once and kept by
// instance id, so that a restart of the object system never leaves a stale pointer behind;
// null when the resources hold none (the lookup reports the missing resource).
Font* FindDefaultFont();
