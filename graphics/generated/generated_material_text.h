#pragma once
// The text form of a generated material's input values, written by
// GeneratedMaterial::DescribeInputsAsText and read by GeneratedMaterial::ApplyInputsFromText:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <generatedmaterial name="NAME" preset="NAME">
//   <inputs>
//   <input identifier="tint" uid="11" type="3" value="1,0.5,0,1"/>
//   </inputs>
//   </generatedmaterial>
//
// One line an input, in list order: its name, archive id, value type and the components its
// type has (integers for the integer types, none for an image). Names starting with '$' are
// the system's own inputs (link-time seed and size, time) and are never imported.

namespace GeneratedMaterialText {
constexpr const char* Header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr const char* StartMarker = "<generatedmaterial ";
constexpr const char* InputsOpening = "<inputs>";
constexpr const char* InputMarker = "<input ";
constexpr const char* EndMarker = "</inputs>";
constexpr const char* Closing = "</generatedmaterial>";
constexpr const char* NameKey = "identifier";
constexpr const char* IdKey = "uid";
constexpr const char* TypeKey = "type";
constexpr const char* ValueKey = "value";
constexpr char SystemInputPrefix = '$';
}  // namespace GeneratedMaterialText
