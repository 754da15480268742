#pragma once
// The converters of every script field family, registered once before the first transfer and
// cleared after the last. The families stack: the scalar, string, value and native-backed sets
// come first, then the array, nested and reference families, which add the primitive array
// elements and the JSON commands to the scalar and string sets already registered.

void RegisterScriptFieldConverters();
void ClearScriptFieldConverters();
