/*
 * Forwards the core start-up's request to the file read thread's factory.
 */
#include "runtime/core_file_services.h"

#include "files/file_read_thread.h"

void StartCoreFileServices() { FileReadThread::Create(); }
