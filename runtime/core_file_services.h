#pragma once
// The core start-up's file services: the file read thread is created here, during the
// core initialisation, and stopped by the object store's teardown.

// Creates the process's file read thread (a second call does nothing).
void StartCoreFileServices();
