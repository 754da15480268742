#pragma once
// The render library's classes and its start-up. RegisterRenderClasses registers the
// graphics library's classes (the texture base and Texture2D, 28), then the renderer base (25), the camera (20), the polyline renderer (120), the mesh holder (33) and mesh renderer (23), the built-in shader
// settings of global slot 6 (30), the render settings (104) and the light (108), the light probe data (258), the lighting settings (157) and the listed component (220) with the type
// registry, in the class-registration step of
// start-up (after the core classes, before TypeRegistry::Finalise). StartRender and
// StopRender create and destroy the renderer scene, fill and empty the render steps of the
// engine sequence and add and remove the lighting settings' scene listeners.

void RegisterRenderClasses();
void StartRender();
void StopRender();
