#include <cstdio>

#include <jpeglib.h>

#include "graphics/image/jpeg_error_manager.h"

#include "core/log/report.h"

namespace {

[[noreturn]] void JpegErrorExit(j_common_ptr object)
{
    (*object->err->output_message)(object);
    auto* manager = reinterpret_cast<JpegErrorManager*>(object->err);
    std::longjmp(manager->jump, 1);
}

// The library's messages go to the log's informational line, not to standard error.
void JpegOutputMessage(j_common_ptr object)
{
    char text[JMSG_LENGTH_MAX];
    (*object->err->format_message)(object, text);
    LogInfo("JPEG library: %s", text);
}

// Warnings of corrupt data are not errors: the decode goes on and the picture is used.
void JpegEmitMessage(j_common_ptr, int) {}

}  // namespace

jpeg_error_mgr* InstallJpegErrorManager(JpegErrorManager& manager)
{
    jpeg_error_mgr* standard = jpeg_std_error(&manager.standard);
    standard->error_exit = &JpegErrorExit;
    standard->output_message = &JpegOutputMessage;
    standard->emit_message = &JpegEmitMessage;
    return standard;
}
