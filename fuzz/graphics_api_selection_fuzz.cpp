// Fuzz target: the graphics options of a command line. The input is split at line feeds and
// zero bytes into arguments after a program name; the options are read as at start-up. Every
// input must leave a requested type that is none or 0..21, a name for it, and both adapter
// copies equal.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/startup/command_line.h"
#include "fuzz/fuzz_log_capture.h"
#include "graphics/graphics_api_selection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    std::vector<std::string> texts(1, "program");
    texts.emplace_back();
    for (size_t index = 0; index < size && texts.size() < 256; ++index) {
        const char c = static_cast<char>(data[index]);
        if (c == '\n' || c == '\0')
            texts.emplace_back();
        else
            texts.back() += c;
    }
    std::vector<const char*> argv;
    for (const std::string& text : texts)
        argv.push_back(text.c_str());
    CommandLine::Parse(static_cast<int32_t>(argv.size()), argv.data());
    SelectGraphicsApiFromCommandLine();
    const GraphicsApiSelection& selection = GetGraphicsApiSelection();
    if (selection.requestedType != GraphicsApiSelection::NoType && !IsKnownGraphicsDeviceType(selection.requestedType))
        std::abort();
    if (GetGraphicsDeviceTypeName(selection.requestedType) == nullptr)
        std::abort();
    if (selection.adapter[0] != selection.adapter[1])
        std::abort();
    CommandLine::Parse(0, nullptr);
    return 0;
}
