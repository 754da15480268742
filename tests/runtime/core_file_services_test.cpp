/*
 * Starts the core file services twice and checks that the second start keeps the same read thread,
 * which the test then destroys itself.
 */
#include "runtime/core_file_services.h"

#include <gtest/gtest.h>

#include "files/file_read_thread.h"

TEST(CoreFileServicesTest, StartUpCreatesTheFileReadThreadOnce)
{
    EXPECT_FALSE(FileReadThread::IsCreated());
    StartCoreFileServices();
    ASSERT_TRUE(FileReadThread::IsCreated());
    FileReadThread* first = &FileReadThread::Get();
    StartCoreFileServices();
    EXPECT_EQ(&FileReadThread::Get(), first);
    FileReadThread::Destroy();
    EXPECT_FALSE(FileReadThread::IsCreated());
}
