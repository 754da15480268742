#include "graphics/builtin_property_tables.h"

#include <iterator>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/shaders/shader_property_id.h"

namespace {

// By dimension code, None to CubeArray.
constexpr const char* DimensionNames[] = {"None", "Any", "2D", "3D", "Cube", "2DArray", "CubeArray"};
constexpr int32_t DimensionNameCount = int32_t(std::size(DimensionNames));

// A code outside the table gets a name of its own instead of an index past the table's end.
const char* DimensionName(int32_t dimension)
{
    return dimension >= 0 && dimension < DimensionNameCount ? DimensionNames[dimension] : "Unknown";
}

}  // namespace

void BuiltinTextureSlot::Set(uint32_t texture, int32_t dimension, int32_t extra, int32_t propertyId)
{
    words[0] = int32_t(texture);
    words[1] = dimension;
    const int32_t expected = words[2];
    if ((texture != 0 || dimension != 0) && expected != AnyDimension && dimension != expected) {
        const CoreString message =
            FormatString("Texture of dimension %s bound where dimension %s is expected, for property %s",
                         DimensionName(dimension), DimensionName(expected), ShaderPropertyIDToName(propertyId));
        ReportAt(message.c_str(), ReportMode::Error);
    }
    words[3] = extra;
}
