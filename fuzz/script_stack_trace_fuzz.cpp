// Managed stack trace texts come from scripts: any text must give a file and line without
// reading outside it. The first line of the input is the base folder, the rest the trace.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scripting/script_exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    const std::string base = lineEnd == std::string::npos ? std::string() : input.substr(0, lineEnd);
    const std::string trace = lineEnd == std::string::npos ? input : input.substr(lineEnd + 1);
    int32_t line = -1;
    std::string file;
    ScriptStackTrace::FindProjectFrameIn(trace, base, &line, &file);
    if (file.size() > trace.size())
        __builtin_trap();
    if (file.find('\\') != std::string::npos)
        __builtin_trap();
    // Without a file system the data folder is unknown and nothing is read.
    ScriptStackTrace::FindProjectFrame(trace, &line, &file);
    return 0;
}
