#pragma once
// Internal to the JPEG coders; promises nothing to other callers.
// The error manager both JPEG coders install: the library's standard manager with an exit
// that prints the library's message through the manager's output routine and jumps back to
// the coder's jump point, so the library never ends the process.
//
// Include after <cstdio> and <jpeglib.h>.

#include <csetjmp>

struct JpegErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf jump;
};

// The standard manager with JpegErrorExit as its exit and a quiet output routine; answers the
// pointer the library object's err field takes.
jpeg_error_mgr* InstallJpegErrorManager(JpegErrorManager& manager);
