/*
 * Registers ExtendedTextAsset as a native class whose base is TextAsset.
 */
#include "scripting/extended_text_asset.h"

#include "objects/native_class_registration.h"

void ExtendedTextAsset::RegisterClass() { RegisterNativeClass<ExtendedTextAsset, TextAsset>("ExtendedTextAsset"); }
