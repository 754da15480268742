#pragma once
// The start-up registration of the render library's class transfers: enters the transfer
// routines of the renderer base (25) and the polyline renderer (120) in the
// ClassTransferTable, so that NativeObject's transfer entry points run them for every object
// of those classes and of classes derived from them. Called once at start-up, after the
// classes are registered and after the object model's RegisterClassTransfers, before any
// load. The table is emptied at shut-down by UnregisterClassTransfers
// (serialize/class_transfer_registration.h).

void RegisterRenderClassTransfers();
