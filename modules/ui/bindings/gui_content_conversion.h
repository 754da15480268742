#pragma once
// A script content object (its text, its tooltip and its image texture) as the native content a
// control draws. Main thread, the script runtime's.

#include "modules/ui/gui/gui_control_content.h"
#include "platform/script_runtime/script_runtime_handles.h"

namespace GUIContentConversion {

// The script content's field names.
constexpr const char* TextField = "text";
constexpr const char* TooltipField = "tooltip";
constexpr const char* ImageField = "image";

// A null object reports a warning and gives empty text, empty tooltip and no image; a missing
// field reads as empty, an image that is no live texture as none.
void FromScript(ScriptObjectPtr object, GUIControlContent& out);
// Into one of two static records (0 or 1, for the one call that needs two at once), answered.
GUIControlContent& FromScriptStatic(ScriptObjectPtr object, int32_t record = 0);

}  // namespace GUIContentConversion
