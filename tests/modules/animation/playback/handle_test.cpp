/*
 * Puts nine handle and flag combinations through the two script checks of Handle and compares the
 * class of the raised script exception, or its absence, with a table. The checks run inside a
 * native call that takes no arguments, so the inputs and the result pass through a file-level
 * pointer to a record on the test's stack.
 */
#include "modules/animation/playback/handle.h"

#include <gtest/gtest.h>

#include "platform/script_fake/script_fake_runtime.h"
#include "tests/support/report_capture.h"

namespace {

struct CheckRun {
    const Handle* handle;
    bool allowNull;
    bool orNull;
    bool result;
};
CheckRun* current = nullptr;

void RunCheck()
{
    current->result = current->orNull ? current->handle->CheckForScriptOrNull(current->allowNull)
                                      : current->handle->CheckForScript();
}

}  // namespace

TEST(HandleTest, ScriptChecksRaiseByVersionThenRecordThenStaleness)
{
    ReportCapture reports;
    ScriptFakeRuntime fake;
    ASSERT_TRUE(fake.Install());
    HandleRecord record;
    record.version = 11;

    struct Case {
        Handle handle;
        bool orNull;
        bool allowNull;
        const char* raised;  // null: the check passes
    };
    const Case cases[] = {
        {{nullptr, 0}, false, false, "InvalidOperationException"},  // the version test comes first
        {{nullptr, 5}, false, false, "NullReferenceException"},
        {{&record, 10}, false, false, "InvalidOperationException"},  // stale
        {{&record, 11}, false, false, nullptr},
        {{nullptr, 5}, true, true, nullptr},
        {{nullptr, 0}, true, true, "ArgumentException"},
        {{nullptr, 5}, true, false, "ArgumentNullException"},
        {{&record, 10}, true, true, "InvalidOperationException"},
        {{&record, 11}, true, false, nullptr},
    };
    for (const Case& c : cases) {
        // Case lists orNull before allowNull while CheckRun has them the other way round, so the
        // swap here is needed.
        CheckRun run{&c.handle, c.allowNull, c.orNull, false};
        current = &run;
        ScriptNativeCall<&RunCheck>::Call();
        // Taken in each round: the fourth case expects null right after a case that raised.
        ScriptExceptionPtr pending = fake.TakePendingException();
        if (c.raised == nullptr) {
            EXPECT_EQ(pending, nullptr) << c.handle.version;
            EXPECT_TRUE(run.result);
        } else {
            EXPECT_EQ(fake.ClassNameOf(pending), c.raised) << c.handle.version << " orNull " << c.orNull;
        }
    }
    EXPECT_TRUE((Handle{&record, 11}).IsValid());
    EXPECT_FALSE((Handle{nullptr, 11}).IsValid());
    // A refused handle raises a script exception and reports nothing.
    EXPECT_EQ(reports.Count(), 0u);
}
