/*
 * Builds transfer command lists for made-up script classes and compares each, written out as one
 * line of text, with the text expected. In the first test every table row creates its classes in
 * the fixture's fake runtime, and the loop at the end builds the list for the row's transfer kind,
 * then checks both the text and the number of reports. The second test chains ten classes to find
 * where nesting ends and how often that is reported, first through a single list and then through
 * a whole transfer table. Both tests clear the captured reports just before the build they
 * measure.
 */
#include "scripting/script_command_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/scripting/script_transfer_fixture.h"

namespace {

// The low three bits of a field's attribute word hold its access, 6 for public and 1 for private.
// The cases add bits above them: 0x10 for static, 0x20 for init-only, 0x80 for not serialized. A
// public static field is therefore 6 | 0x10 = 0x16.
constexpr uint32_t Public = 6;
constexpr uint32_t Private = 1;

}  // namespace

// Which commands a class's lists hold: the family of each command (a reference-carrying family
// is one that stays in the remap list), in the order of the list.
TEST_F(ScriptTransferFixture, ClassificationAndConverterChoice)
{
    const ScriptClassPtr objectBase = core3->EngineObjectBase();
    // Making the classes is put off until the loop reaches the row. Nothing resets the fake
    // runtime between rows, so a field added to a shared base or a replaced common class stays in
    // place for the rows after it.
    struct Case {
        const char* what;
        std::function<ScriptClassPtr()> make;
        ScriptTransferKind kind;
        // Commands stand in list order with a space between them, each as family:field. The
        // commands of a nested class follow in braces, and an array names its element family in
        // parentheses.
        std::string expected;
        const char* error = nullptr;  // a fragment of the one error the build reports
    };
    const ScriptTransferKind write = ScriptTransferKind::Write;
    const ScriptTransferKind remap = ScriptTransferKind::Remap;
    const Case cases[] = {
        {"static, init-only and not-serialized fields are dropped",
         [&] {
             ScriptClassPtr k = UserClass("Flags");
             fake.AddField(k, "pub", intType, Public);
             fake.AddField(k, "stat", intType, Public | 0x10);
             fake.AddField(k, "ro", intType, Public | 0x20);
             fake.AddField(k, "ns", intType, Public | 0x80);
             return k;
         },
         write, "scalar:pub"},
        {"a private field needs the serialize attribute; a public static one never serializes",
         [&] {
             ScriptClassPtr k = UserClass("Private");
             fake.AddField(k, "priv", intType, Private);
             // The field has the same type and access as priv, so the attribute alone decides that
             // it gets a command.
             fake.AddAttribute(fake.AddField(k, "marked", intType, Private), core3->SerializeFieldAttribute());
             // Public and marked at once, yet still dropped: the static bit outweighs both reasons
             // to serialize.
             fake.AddAttribute(fake.AddField(k, "pubStatic", intType, Public | 0x10), core3->SerializeFieldAttribute());
             return k;
         },
         write, "scalar:marked"},
        {"the class-wide attribute serializes private fields, not static ones",
         [&] {
             ScriptClassPtr k = UserClass("AllFields");
             fake.AddAttribute(k, core3->SerializeAllFieldsAttribute());
             fake.AddField(k, "priv", intType, Private);
             fake.AddField(k, "privStatic", intType, Private | 0x10);
             return k;
         },
         write, "scalar:priv"},
        {"base-class fields come first; the walk stops at the behaviour base",
         [&] {
             // The field sits on the base itself. If the walk went one class too far, engineSide
             // would show up ahead of m.
             fake.AddField(core3->BehaviourBase(), "engineSide", intType);
             ScriptClassPtr mid = UserClass("Mid", core3->BehaviourBase());
             fake.AddField(mid, "m", intType);
             ScriptClassPtr top = UserClass("Top", mid);
             fake.AddField(top, "t", intType);
             return top;
         },
         write, "scalar:m scalar:t"},
        {"the walk stops at the object base",
         [&] {
             fake.AddField(objectBase, "objectSide", intType);
             ScriptClassPtr mid = UserClass("Wrapped", objectBase);
             fake.AddField(mid, "w", intType);
             ScriptClassPtr top = UserClass("WrappedTop", mid);
             fake.AddField(top, "t", intType);
             return top;
         },
         write, "scalar:w scalar:t"},
        {"the walk stops at the second script base",
         [&] {
             // Third stopping point of the walk, checked the same way: assetSide must stay out
             // while the field of the class derived from it is kept.
             fake.AddField(core3->SecondScriptBase(), "assetSide", intType);
             ScriptClassPtr asset = UserClass("Asset", core3->SecondScriptBase());
             fake.AddField(asset, "a", intType);
             return asset;
         },
         write, "scalar:a"},
        {"a field typed as its own class is dropped unless that class is an engine object",
         [&] {
             ScriptClassPtr node = UserClass("Node", nullptr, Serializable());
             // Inside the braces of node only v remains, because next has the type of the class
             // that declares it. Without that rule the nesting would go on until the depth limit.
             fake.AddField(node, "next", TypeOf(node));
             fake.AddField(node, "v", intType);
             ScriptClassPtr link = UserClass("Link", objectBase);
             // Link derives from the engine object base, so the field holding it becomes a plain
             // reference and the list shows no braces for Link's own fields.
             fake.AddField(link, "self", TypeOf(link));
             ScriptClassPtr k = UserClass("SelfTyped");
             fake.AddField(k, "node", TypeOf(node));
             fake.AddField(k, "link", TypeOf(link));
             return k;
         },
         write, "nested:node{scalar:v} reference:link"},
        {"scalars, strings, enums, value types, native-backed classes and the GUI style",
         [&] {
             ScriptFakeClassDeclaration small = ValueDeclaration();
             small.isEnum = true;
             // The underlying type decides how an enum is transferred. With Int16 beneath it, e
             // comes out as an ordinary scalar.
             small.enumBaseType = TypeOf(fake.CoreClass("Int16"));
             ScriptClassPtr k = UserClass("Families");
             fake.AddField(k, "flag", TypeOf(fake.CoreClass("Boolean")));
             fake.AddField(k, "d", TypeOf(fake.CoreClass("Double")));
             fake.AddField(k, "s", stringType);
             fake.AddField(k, "e", TypeOf(UserClass("Small", nullptr, small)));
             fake.AddField(k, "v", TypeOf(vector3));
             fake.AddField(k, "c", TypeOf(curve));
             fake.AddField(k, "st", TypeOf(style));
             // From here on no field has an entry in the expected text: a raw pointer, a plain
             // object and the backing field of an auto property are all left out without a report.
             fake.AddField(k, "p", TypeOf(fake.CoreClass("IntPtr")));
             fake.AddField(k, "any", objectType);
             fake.AddField(k, "<Auto>k__BackingField", intType);
             return k;
         },
         write, "scalar:flag scalar:d string:s scalar:e value:v native:c style:st"},
        {"a 64-bit enum gives one error and no command",
         [&] {
             ScriptFakeClassDeclaration big = ValueDeclaration();
             big.isEnum = true;
             // Same shape as the Int16 enum above except for the width of its base type, which
             // turns the scalar into an error naming the field.
             big.enumBaseType = TypeOf(fake.CoreClass("Int64"));
             ScriptClassPtr k = UserClass("WithBigEnum");
             fake.AddField(k, "wide", TypeOf(UserClass("Big", nullptr, big)));
             // Shows that the error costs only the one field and the build carries on with the
             // next.
             fake.AddField(k, "after", intType);
             return k;
         },
         write, "scalar:after", "wide"},
        {"a field derived from the excluded reference class is dropped",
         [&] {
             ScriptClassPtr excluded = UserClass("Excluded", nullptr, Serializable());
             // Puts the new class into the common-class slot that the exclusion is tested through.
             // Both it and the class derived from it are serializable, so a missing flag can't be
             // what drops x.
             core->CommonClasses().ClassWordRef(12) = excluded;
             ScriptClassPtr k = UserClass("WithExcluded");
             fake.AddField(k, "x", TypeOf(UserClass("FromExcluded", excluded, Serializable())));
             fake.AddField(k, "y", intType);
             return k;
         },
         write, "scalar:y"},
        {"arrays and lists take the element family; nested elements follow their command",
         [&] {
             ScriptClassPtr item = UserClass("Item", nullptr, Serializable());
             fake.AddField(item, "x", intType);
             ScriptClassPtr k = UserClass("Arrays");
             fake.AddField(k, "ints", ArrayOf(fake.CoreClass("Int32")));
             // A generic list and an array give the same array(...) form, so the expected text
             // doesn't tell which of the two a field was.
             fake.AddField(k, "names", TypeOf(ListOf(fake.CoreClass("String"))));
             fake.AddField(k, "refs", ArrayOf(objectBase));
             fake.AddField(k, "items", TypeOf(ListOf(item)));
             // An IntPtr has no family as a single field, and an array of them is dropped
             // likewise.
             fake.AddField(k, "pointers", ArrayOf(fake.CoreClass("IntPtr")));
             return k;
         },
         write, "array(scalar):ints array(string):names array(reference):refs array(nested):items{scalar:x}"},
        {"structs nest only when serializable and from a loaded script assembly",
         [&] {
             ScriptClassPtr point = UserClass("Point", nullptr, ValueDeclaration(ScriptMemberFlags::ClassSerializable));
             fake.AddField(point, "x", intType);
             fake.AddField(point, "y", intType);
             // Each of the next classes breaks one condition that Point meets: this one lacks the
             // serializable flag, Foreign has the flag but lives in an image that isn't a loaded
             // script assembly, and the last is a class marked abstract.
             ScriptClassPtr plain = UserClass("PlainStruct", nullptr, ValueDeclaration());
             fake.AddField(plain, "z", intType);
             ScriptImagePtr unloaded = fake.AddImage("NotAScriptAssembly");
             ScriptClassPtr foreign =
                 fake.AddClass(unloaded, "Other", "Foreign", nullptr, ValueDeclaration(ScriptMemberFlags::ClassSerializable));
             fake.AddField(foreign, "w", intType);
             ScriptFakeClassDeclaration abstractClass = Serializable();
             abstractClass.isAbstract = true;
             ScriptClassPtr k = UserClass("Structs");
             fake.AddField(k, "p", TypeOf(point));
             fake.AddField(k, "plain", TypeOf(plain));
             fake.AddField(k, "foreign", TypeOf(foreign));
             fake.AddField(k, "abstract", TypeOf(UserClass("Abstract", nullptr, abstractClass)));
             return k;
         },
         write, "nested:p{scalar:x scalar:y}"},
        {"a remap list of numbers, strings and value types holds only the callbacks",
         [&] {
             // The expected "before after" are the commands for the class's two callbacks. They
             // stay in a remap list even when no field does.
             ScriptClassPtr k = NotifiedClass("RemapPlain");
             fake.AddField(k, "n", intType);
             fake.AddField(k, "s", stringType);
             fake.AddField(k, "v", TypeOf(vector3));
             fake.AddField(k, "c", TypeOf(curve));
             fake.AddField(k, "ints", ArrayOf(fake.CoreClass("Int32")));
             return k;
         },
         remap, "before after"},
        {"a remap list keeps references, styles, their arrays and nested classes holding them",
         [&] {
             // In a remap list Holder loses n but keeps r, so its braces hold a single command.
             // Numbers is left with nothing inside, and its nested command goes too, both as a
             // single field and as an array element.
             ScriptClassPtr holder = UserClass("Holder", nullptr, Serializable());
             fake.AddField(holder, "n", intType);
             fake.AddField(holder, "r", TypeOf(objectBase));
             ScriptClassPtr numbers = UserClass("Numbers", nullptr, Serializable());
             fake.AddField(numbers, "n", intType);
             ScriptClassPtr k = UserClass("RemapRefs");
             fake.AddField(k, "n", intType);
             fake.AddField(k, "r", TypeOf(objectBase));
             fake.AddField(k, "st", TypeOf(style));
             fake.AddField(k, "refs", ArrayOf(objectBase));
             fake.AddField(k, "h", TypeOf(holder));
             fake.AddField(k, "numbers", TypeOf(numbers));
             fake.AddField(k, "holders", ArrayOf(holder));
             fake.AddField(k, "numberList", ArrayOf(numbers));
             return k;
         },
         remap, "reference:r style:st array(reference):refs nested:h{reference:r} array(nested):holders{reference:r}"},
    };
    for (const Case& c : cases) {
        ScriptClassPtr klass = c.make();
        // Cleared after make and before the build, so that the counts below cover only what the
        // build reports.
        reports.Clear();
        EXPECT_EQ(Built(klass, c.kind), c.expected) << c.what;
        // The two checks work together: the total shows that nothing else was reported, the
        // fragment that the one report is about the right field.
        if (c.error != nullptr) {
            EXPECT_EQ(reports.Count(), 1u) << c.what;
            EXPECT_EQ(reports.CountContaining({c.error}), 1u) << c.what;
        } else {
            // Dropping a field is silent in these rows, so a stray warning fails the row even when
            // its list is right.
            EXPECT_EQ(reports.Count(), 0u) << c.what;
        }
    }
}

// The root counts as depth 0 and Link8 is the deepest class with commands of its own. It keeps n
// but not next, so Link9 never enters the list.
TEST_F(ScriptTransferFixture, NestingStopsAtDepthEightWithOneWarningPerBuild)
{
    // Link0 holds Link1 holds ... Link9; each has a number and the next link.
    std::vector<ScriptClassPtr> links;
    // All ten classes are made before any field is added, because the next field of link i needs
    // the type of link i + 1.
    for (int i = 0; i <= 9; ++i)
        links.push_back(UserClass(("Link" + std::to_string(i)).c_str(), nullptr, Serializable()));
    for (int i = 0; i <= 9; ++i) {
        fake.AddField(links[i], "n", intType);
        if (i < 9)
            fake.AddField(links[i], "next", TypeOf(links[i + 1]));
    }
    // Put together from the inside out. The starting text is Link8 with only its number, and the
    // eight rounds for depths 7 to 0 wrap it in Link7 up to Link0.
    std::string expected = "scalar:n";
    for (int depth = 7; depth >= 0; --depth)
        expected = "scalar:n nested:next{" + expected + "}";

    reports.Clear();
    EXPECT_EQ(Built(links[0], ScriptTransferKind::Write), expected);
    // An assertion rather than an expectation, since the next line reads the first report and
    // needs it to exist.
    ASSERT_EQ(reports.Count(), 1u);
    const ReportCapture::Entry& warning = reports.Reports()[0];
    EXPECT_EQ(warning.mode, ReportMode::Warning);
    // The text must name the field where nesting stopped and also the path that led there,
    // starting with the root's field at level 0.
    EXPECT_NE(warning.text.find("Game.Link8.next"), std::string::npos) << warning.text;
    EXPECT_NE(warning.text.find("level 0: Game.Link0.next"), std::string::npos) << warning.text;

    // A table build meets the limit once per kind and still warns once.
    reports.Clear();
    // Build receives this flag and changes it. It starts at 0, and after several lists that each
    // reach the limit it is 1, not a count of how often that happened.
    uint8_t reported = 0;
    ScriptTransferTable* table = ScriptTransferTable::Build(links[0], reported);
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(reports.Count(), 1u);
    // The caller owns the table that Build returns and gives it back through the class's own
    // Delete.
    ScriptTransferTable::Delete(table);
}
