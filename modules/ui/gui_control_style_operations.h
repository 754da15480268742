#pragma once
// GUIControlStyleOperations: the style operations of ImmediateGuiInterface over the native
// GUIControlStyle record and its one field list (modules/ui/gui_control_style.h). The GUI
// module's interface object derives from it; until the module is built, tests do. The style's
// script class is given by the owner once the GUI's script classes are known.

#include "core/services/module_interface_slots.h"
#include "modules/ui/gui_control_style.h"

class GUIControlStyleOperations : public ImmediateGuiInterface {
public:
    void SetStyleScriptClass(ScriptClassRecord* klass) { styleClass = klass; }

    ScriptClassRecord* StyleScriptClass() const override { return styleClass; }
    const char* StyleTypeName() const override { return GUIControlStyle::TypeName; }
    uint32_t StyleMinimumStreamSize() const override { return GUIControlStyle::MinimumStreamSize; }

    uint32_t StyleRecordSize() const override { return sizeof(GUIControlStyle); }
    void ConstructStyleRecord(void* storage) const override;
    void DestroyStyleRecord(void* record) const override;
    void CopyStyleRecord(void* destination, const void* source) const override;

    void StyleFieldTree(FieldTreeBuilder& builder, void* record, const char* name, uint32_t metaFlags) const override;
    void StyleWrite(StreamWriteTransfer& transfer, void* record) const override;
    void StyleRead(StreamReadTransfer& transfer, void* record, bool swapped) const override;
    void StyleReadOpenNode(TransferByName& transfer, void* record) const override;
    void VisitStyleReferences(void* record, StyleReferenceVisit visit, void* user) const override;

    void StyleJsonWrite(JsonWrite& writer, const void* record, const char* name, uint32_t metaFlags) const override;
    void StyleJsonRead(JsonRead& reader, void* record, const char* name, uint32_t metaFlags) const override;
    void StyleJsonReadContent(JsonRead& reader, void* record) const override;

private:
    ScriptClassRecord* styleClass = nullptr;
};

static_assert(alignof(GUIControlStyle) <= alignof(std::max_align_t),
              "style records live in storage aligned for any scalar");
