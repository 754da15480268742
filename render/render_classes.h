#pragma once
// The render library's classes and its start-up. RegisterRenderClasses registers the
// renderer base (25), the camera (20) and the polyline renderer (120) with the type
// registry, in the class-registration step of start-up (after the core classes, before
// TypeRegistry::Finalise). StartRender and StopRender create and destroy the renderer scene.

void RegisterRenderClasses();
void StartRender();
void StopRender();
