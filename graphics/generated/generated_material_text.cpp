// GeneratedMaterial's text export and import of input values (generated_material_text.h).

#include "graphics/generated/generated_material_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/generated/generated_material.h"

namespace {

using namespace GeneratedMaterialText;

std::string FormatComponent(float value, bool integer)
{
    // Integers print without converting to an integer type: a stored component may lie
    // outside every one.
    char text[352];
    // Nine significant digits bring a float back exactly: 0.1f prints as 0.100000001. Integers are
    // truncated first because %.0f rounds, which would print 2.7 as 3 where 2 is wanted.
    std::snprintf(text, sizeof(text), integer ? "%.0f" : "%.9g", integer ? std::trunc(double(value)) : double(value));
    return text;
}

// The text between key=" and the next quote, cut at commas; nothing when the key is absent.
std::vector<std::string> Attribute(std::string_view line, const char* key)
{
    // The leading space makes the key match a whole attribute name, so a search for id does not
    // stop inside grid="5".
    const std::string opening = std::string(" ") + key + "=\"";
    const size_t start = line.find(opening);
    if (start == std::string_view::npos)
        return {};
    const size_t first = start + opening.size();
    const size_t end = line.find('"', first);
    if (end == std::string_view::npos)
        return {};
    std::vector<std::string> parts;
    std::string_view rest = line.substr(first, end - first);
    while (true) {
        const size_t comma = rest.find(',');
        // Without a comma the rest is taken whole. The text 1,2,3 gives three parts, and an empty
        // value gives one empty part, which differs from the empty list of an absent key.
        parts.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return parts;
}

bool ParseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The number must use up the whole text: 1.5 passes, 1.5x does not.
    return end == text.c_str() + text.size();
}

}  // namespace

std::string GeneratedMaterial::DescribeInputsAsText()
{
    std::string text = std::string(Header) + "\n";
    text += std::string(StartMarker) + "name=\"" + GetName() + "\" preset=\"" + GetName() + "\">\n";
    text += std::string(InputsOpening) + "\n";
    for (const GeneratorInput& input : state.inputs) {
        // The type is written as its number, which ApplyInputsFromText compares with the type the
        // input has at import.
        text += std::string(InputMarker) + NameKey + "=\"" + input.name.c_str() + "\" " + IdKey + "=\"" +
                std::to_string(input.archiveId) + "\" " + TypeKey + "=\"" + std::to_string(input.valueType) + "\"";
        const int32_t components = InputValueType::ComponentCount(input.valueType);
        // A type without components gets a line with no value, and the import skips such a line.
        if (components > 0) {
            text += std::string(" ") + ValueKey + "=\"";
            for (int32_t c = 0; c < components; ++c) {
                if (c != 0)
                    text += ",";
                text += FormatComponent(input.value.components[c], InputValueType::IsInteger(input.valueType));
            }
            text += "\"";
        }
        text += "/>\n";
    }
    text += std::string(EndMarker) + "\n" + Closing + "\n";
    return text;
}

bool GeneratedMaterial::ApplyInputsFromText(const char* text)
{
    std::vector<std::string_view> lines;
    // A null text is treated as empty and so ends in false. The lines are views into the caller's
    // text, which must stay unchanged until the call returns.
    std::string_view rest = text != nullptr ? std::string_view(text) : std::string_view();
    while (!rest.empty()) {
        const size_t feed = rest.find('\n');
        lines.push_back(rest.substr(0, feed));
        if (feed == std::string_view::npos)
            break;
        rest.remove_prefix(feed + 1);
    }
    size_t line = 0;
    // Whatever stands before the start marker is ignored, the header line included, so only the
    // marker decides whether the text is accepted.
    while (line < lines.size() && lines[line].find(StartMarker) == std::string_view::npos)
        ++line;
    if (line == lines.size())
        return false;
    // A text without the end marker is read to its last line.
    for (++line; line < lines.size() && lines[line].find(EndMarker) == std::string_view::npos; ++line) {
        const std::string_view current = lines[line];
        if (current.find(InputMarker) == std::string_view::npos)
            continue;
        const std::vector<std::string> name = Attribute(current, NameKey);
        // System inputs are written by the export but are not taken back here.
        if (name.size() != 1 || name[0].empty() || name[0][0] == SystemInputPrefix)
            continue;
        GeneratorInput* input = FindInput(name[0].c_str());
        if (input == nullptr)
            continue;
        const std::vector<std::string> type = Attribute(current, TypeKey);
        double typeValue = 0;
        // An input whose type has changed since the export keeps its present value, because the
        // old numbers may mean something else for the new type.
        if (type.size() != 1 || !ParseNumber(type[0], typeValue) || typeValue != double(input->valueType) ||
            input->valueType == InputValueType::Image)
            continue;
        const std::vector<std::string> values = Attribute(current, ValueKey);
        const int32_t components = InputValueType::ComponentCount(input->valueType);
        // A partial value is not filled up: 1,2,3 for an input of four components skips the line.
        if (components <= 0 || int32_t(values.size()) != components)
            continue;
        // Numbers are collected in a local value first, so one that does not parse leaves the
        // input untouched, not half overwritten.
        InputValue value;
        bool numbers = true;
        for (int32_t c = 0; c < components && numbers; ++c) {
            double number = 0;
            numbers = ParseNumber(values[size_t(c)], number);
            value.components[c] = float(number);
        }
        if (numbers)
            ForwardInputChange(input, value);
    }
    // Queued once after all lines, however many inputs changed, and also when none did. The true
    // returned next means that the start marker was found, not that a value was applied.
    QueueRegeneration("ApplyInputsFromText", false);
    return true;
}
