#pragma once
// ScriptJson: the script-facing JSON of script objects. Scripts turn an object into JSON text,
// make a new object of a script class from JSON text, and overwrite an object's serialized
// fields from JSON text. The text is the object form of the JSON write transfer: one member per
// serialized field, in the order the field lists give (base class fields first).
//
// The two JSON transfer kinds (8 write, 9 read) are built by the same command builder as the
// stream kinds; RegisterKinds adds their builders to every class's transfer table (the read
// builder first). The entry points give no transfer table: they run the class's list from the
// JSON list cache (scripting/json/script_json_list_cache.h, built once per class and kind, alive
// between RegisterKinds and UnregisterKinds), or without the cache a list built for the call.
//
// Text from scripts goes through JsonRead (its depth limit included). Text that does not parse,
// or whose root is not an object, changes nothing and gives an error text. Each entry point
// creates its context, runs one pass and destroys it; only the cached lists outlive a call.
// Threads: any script thread; the cache is the only state they share.

#include <cstdint>
#include <string>

#include "platform/script_runtime/script_runtime_api.h"
#include "serialize/transfer_flags.h"

class JsonRead;
class JsonWrite;
class TransferCommandList;
struct ScriptTransferTable;

namespace ScriptJson {
// Transfer flag added to every reader and writer of the entry points: they copy state between
// objects and text, so class routines leave out what must not travel.
constexpr uint32_t EntryPointTransferFlags = FlagBits(TransferFlags::CopyingBetweenObjects);
// The error text of a root that is not an object (35 characters).
constexpr const char* ObjectRequiredMessage = "JSON must represent an object type.";
// The fallback of parse error codes without an English message.
constexpr const char* UnknownParseError = "Unknown parse error";

// A reader over the caller's private buffer (label 1), or null with the error text set. With
// inPlace the parse decodes into the buffer, which must outlive the reader.
JsonRead* ParseText(char* text, uint32_t callerFlags, bool inPlace, std::string& error);
// Destroys and frees a reader of ParseText.
void DestroyReader(JsonRead* reader);

// A new object of the class (its default constructor run) with the text's fields read into
// it; null, with the error text, when the text does not parse or is no object.
ScriptObjectPtr FromJsonNew(const char* text, ScriptClassPtr klass, std::string& error, uint32_t callerFlags);
// The text's fields read into the object; false, nothing changed, with the error text, when the
// text does not parse or is no object. Fields without a member keep their values.
bool FromJsonOverwrite(const char* text, ScriptObjectPtr object, std::string& error, uint32_t callerFlags);
// The object's fields as JSON text into out (pretty: one member per line); a null object leaves
// out untouched.
void ToJson(ScriptObjectPtr object, std::string& out, bool pretty, uint32_t callerFlags);

// One pass of the class's JSON list over the object: the table's entry when a table is given and
// has one, else the cached list, else (no cache) a list built for the call.
void RunWrite(JsonWrite& writer, ScriptObjectPtr object, ScriptClassPtr klass, ScriptTransferTable* table);
void RunRead(JsonRead& reader, ScriptObjectPtr object, ScriptClassPtr klass, ScriptTransferTable* table);

// Appends the commands of one class (base classes first, the callback commands around them) for
// kind 8 or 9. referencesOnly keeps only the commands that can carry object references.
void BuildWriteList(ScriptClassPtr klass, TransferCommandList& list, int32_t depth, bool referencesOnly);
void BuildReadList(ScriptClassPtr klass, TransferCommandList& list, int32_t depth, bool referencesOnly);

// Adds the kind-9 and kind-8 builders to the transfer tables built from now on and creates the
// list cache; destroys the cache and removes the builders.
void RegisterKinds();
void UnregisterKinds();

// The module's static initialiser, which the shell puts in its place
// (ModuleStaticInitialiser::JsonScriptSerialization): RegisterKinds on the module initialise
// list, UnregisterKinds on the module shut-down list, and the JSON script calls on the
// native-binding registration list.
void RegisterStatics();
}  // namespace ScriptJson
