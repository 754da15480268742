// Fuzz target of the GUI style records' JSON forms (modules/ui/gui_control_style_json.h) read
// through JsonRead.
//
// Input: JSON text (the reader stops at the first zero byte). The target reads a style from
// "style", a state from "state", insets from "insets", and arrays of styles and of insets from
// "styles" and "insetList", each over records that start from their defaults. Whatever was
// read is written with JsonWrite and read back from the written text into fresh records,
// which must hold the same values (floats by their bits, NaNs of any payload alike; names up to
// their first zero character, where the writer's text ends).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/memory_label.h"
#include "fuzz/fuzz_log_capture.h"
#include "modules/ui/gui_control_style_json.h"

namespace {

struct Records {
    GUIControlStyle style;
    GUIControlStyleState state;
    EdgeInsets insets;
    std::vector<GUIControlStyle> styles;
    std::vector<EdgeInsets> insetList;
};

void Read(const char* text, Records& out)
{
    JsonRead reader(text, 0, Label68);
    TransferGUIControlStyle(reader, out.style, "style");
    TransferGUIControlStyleState(reader, out.state, "state");
    TransferEdgeInsets(reader, out.insets, "insets");
    reader.TransferArray(out.styles, "styles");
    reader.TransferArray(out.insetList, "insetList");
}

std::string Write(const Records& records)
{
    JsonWrite writer(0);
    TransferGUIControlStyle(writer, records.style, "style");
    TransferGUIControlStyleState(writer, records.state, "state");
    TransferEdgeInsets(writer, records.insets, "insets");
    writer.TransferArray(records.styles, "styles");
    writer.TransferArray(records.insetList, "insetList");
    std::string text;
    writer.ToText(text, false);
    return text;
}

bool SameFloat(float a, float b)
{
    if (a != a && b != b)
        return true;
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

bool SameState(const GUIControlStyleState& a, const GUIControlStyleState& b)
{
    return a.background.instanceId == b.background.instanceId && SameFloat(a.textColor.r, b.textColor.r) &&
           SameFloat(a.textColor.g, b.textColor.g) && SameFloat(a.textColor.b, b.textColor.b) &&
           SameFloat(a.textColor.a, b.textColor.a);
}

bool SameStyle(const GUIControlStyle& a, const GUIControlStyle& b)
{
    const GUIControlStyleState* statesA = &a.normal;
    const GUIControlStyleState* statesB = &b.normal;
    for (int index = 0; index < 8; ++index) {
        if (!SameState(statesA[index], statesB[index]))
            return false;
    }
    return std::strcmp(a.name.c_str(), b.name.c_str()) == 0 && a.border == b.border && a.margin == b.margin && a.padding == b.padding &&
           a.overflow == b.overflow && a.font.instanceId == b.font.instanceId && a.alignment == b.alignment &&
           a.wordWrap == b.wordWrap && a.richText == b.richText && a.clipping == b.clipping &&
           a.imagePosition == b.imagePosition && SameFloat(a.contentOffset.x, b.contentOffset.x) &&
           SameFloat(a.contentOffset.y, b.contentOffset.y) && SameFloat(a.fixedWidth, b.fixedWidth) &&
           SameFloat(a.fixedHeight, b.fixedHeight) && a.fontSize == b.fontSize && a.fontStyle == b.fontStyle &&
           a.stretchWidth == b.stretchWidth && a.stretchHeight == b.stretchHeight;
}

bool SameRecords(const Records& a, const Records& b)
{
    if (!SameStyle(a.style, b.style) || !SameState(a.state, b.state) || !(a.insets == b.insets) ||
        a.styles.size() != b.styles.size() || a.insetList != b.insetList)
        return false;
    for (size_t index = 0; index < a.styles.size(); ++index) {
        if (!SameStyle(a.styles[index], b.styles[index]))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Records read;
    Read(text.c_str(), read);
    const std::string written = Write(read);
    Records again;
    Read(written.c_str(), again);
    if (!SameRecords(read, again))
        __builtin_trap();
    return 0;
}
