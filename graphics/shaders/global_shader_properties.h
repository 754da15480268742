#pragma once
// GlobalShaderProperties: the values every draw may read after the material's own (the global
// property sheet), the 256-bit set of enabled global keywords, whether passes set their stencil
// state (the render pipeline clears it while it drives the stencil itself) and whether rendering
// is split over the job queue's workers. One object per process (memory label 20), made at
// start-up and written on the main thread between draws; CopyFrom takes snapshots for render
// jobs.
//
// ShaderKeywordScope ORs a keyword set into the global one for a scope and copies the saved
// words back when it ends.

#include <cstdint>

#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_keyword_set.h"

class GlobalShaderProperties {
public:
    // The process-wide object, null before Create and after Destroy.
    static GlobalShaderProperties* Get();
    static GlobalShaderProperties* Create();
    static void Destroy();

    GlobalShaderProperties() : sheet(Label20) {}
    GlobalShaderProperties(const GlobalShaderProperties&) = delete;
    GlobalShaderProperties& operator=(const GlobalShaderProperties&) = delete;

    // Copies every field (the sheet through PropertySheet::CopyFrom).
    void CopyFrom(const GlobalShaderProperties& source);

    uint32_t word = 0;
    ShaderKeywordSet keywords;  // the global keywords
    PropertySheet sheet;        // the global sheet
    uint8_t passStencilEnabled = 1;
    uint8_t parallelRendering = 0;
    // Non-zero (from the project settings): materials bind every pass and cache no device state.
    uint8_t passCacheDisabled = 0;
    // flags[1] is 1 while a command buffer executes.
    uint8_t flags[2] = {};
};

class ShaderKeywordScope {
public:
    ShaderKeywordScope(const ShaderKeywordSet& added, GlobalShaderProperties& globals);
    ~ShaderKeywordScope() { globals.keywords = saved; }
    ShaderKeywordScope(const ShaderKeywordScope&) = delete;
    ShaderKeywordScope& operator=(const ShaderKeywordScope&) = delete;

private:
    GlobalShaderProperties& globals;
    ShaderKeywordSet saved;
};
