#pragma once
// MeshText (persistent id 102, base Component): a text shown in the 3D scene. It draws nothing
// itself: it fills a mesh of its own from the cached text generator, in the entity's local space
// (the anchor point at the origin, y up, one font pixel = the font's pixel scale x the character
// size), and hands that mesh's font material to the mesh renderer of its entity. Every property
// change that alters a value regenerates the mesh at once; the font module regenerates every
// text mesh after the font atlases were rebuilt.
//
// The mesh renderer (persistent id 23) is found on the entity by that id. While no class of
// that id is registered, the mesh is kept up to date and nothing receives it.
//
// Stored form (version 3), after the Component fields: text (aligned), offsetZ, characterSize,
// lineSpacing, anchor (i16), alignment (i16), tabSize, fontSize (i32), fontStyle (i32),
// richText (one byte), alignment, font (a reference), color (the packed colour record). The
// mesh is made at run time and never stored.
//
// Main thread.

#include <cstdint>
#include <string>

#include "math/color.h"
#include "modules/text/text_generator.h"
#include "objects/component.h"
#include "objects/object_ref.h"

class Font;
class Mesh;
class Renderer;

class MeshText : public Component {
public:
    static constexpr int32_t PersistentId = 102;
    static constexpr int32_t ClassVersion = 3;
    static constexpr int32_t MeshRendererPersistentId = 23;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    MeshText(MemoryLabel label, CreateMode mode);
    // Destroys the own mesh.
    ~MeshText() override;

    void Reset() override;
    // With the entity present and active: the renderer set up and the mesh generated.
    void OnLoaded(LoadMode mode) override;

    // ---- Properties: a setter stores and regenerates only when the value differs -------------
    const std::string& GetText() const { return text; }
    void SetText(const std::string& value);
    // The referenced font, else the built-in default font (null when neither exists).
    Font* GetFont() const;
    int32_t GetFontReference() const { return font.instanceId; }
    void SetFont(int32_t instanceId);
    int32_t GetFontSize() const { return fontSize; }
    void SetFontSize(int32_t value);
    int32_t GetFontStyle() const { return fontStyle; }
    void SetFontStyle(int32_t value);
    int16_t GetAlignment() const { return alignment; }
    void SetAlignment(int16_t value);
    int16_t GetAnchor() const { return anchor; }
    void SetAnchor(int16_t value);
    float GetOffsetZ() const { return offsetZ; }
    void SetOffsetZ(float value);
    float GetCharacterSize() const { return characterSize; }
    void SetCharacterSize(float value);
    float GetLineSpacing() const { return lineSpacing; }
    void SetLineSpacing(float value);
    float GetTabSize() const { return tabSize; }
    void SetTabSize(float value);
    bool GetRichText() const { return richText != 0; }
    void SetRichText(bool value);
    ColorRGBA32 GetColor() const { return colour; }
    void SetColor(ColorRGBA32 value);

    // The own mesh, made on first use (null only when no mesh can be made).
    Mesh* GetMesh();
    // Lays the text out and copies it, placed, into the own mesh; the mesh renderer, when the
    // entity has one, is then given the mesh.
    void ApplyToMesh();
    // With an active entity holding a mesh renderer: an empty first material slot receives the
    // font's material; a renderer without slots is left alone.
    void SetupRenderer();
    // The entity's mesh renderer, or null.
    Renderer* FindMeshRenderer() const;

    // ---- Stored form ------------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        Component::Fields(visitor);
        visitor.String("text", text);
        visitor.Float("offsetZ", offsetZ);
        visitor.Float("characterSize", characterSize);
        visitor.Float("lineSpacing", lineSpacing);
        visitor.Int16("anchor", anchor);
        visitor.Int16("alignment", alignment);
        visitor.Float("tabSize", tabSize);
        visitor.Int32("fontSize", fontSize);
        visitor.Int32("fontStyle", fontStyle);
        visitor.Bool("richText", richText);
        visitor.Align();
        visitor.Ref("font", "PPtr<Font>", font);
        visitor.Record("color", colour);
    }

private:
    // Every setter's tail: regenerate only when the stored value changed.
    template <class T>
    void StoreAndApply(T& field, const T& value);

    std::string text;
    ObjectRef font;
    float offsetZ = 0.0f;
    int16_t alignment = 0;
    int16_t anchor = 0;
    float characterSize = 1.0f;
    float lineSpacing = 1.0f;
    float tabSize = DefaultTextTabSize;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    ColorRGBA32 colour{255, 255, 255, 255};
    uint8_t richText = 1;
    Mesh* mesh = nullptr;
};
