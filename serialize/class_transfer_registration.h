#pragma once
// The start-up registration of this library's class transfers: enters the transfer routines
// of the object model's classes (Component, EnabledComponent, Entity, Transform,
// TagLayerManager) and of the files library's AssetArchive in the ClassTransferTable, so that NativeObject's transfer entry points run
// them for every object of those classes and of classes derived from them (an enabled
// component's subclass without routines of its own runs EnabledComponent's). Called once at
// start-up, after the classes are registered and before any load; UnregisterClassTransfers at
// shut-down.

void RegisterClassTransfers();
void UnregisterClassTransfers();
