/*
 * Checks that a reset empties an old log, that appends add up in order, and that an unusable path
 * does no harm.
 */
#include "net/trace_log.h"

#include <gtest/gtest.h>

#include "testing/support/scratch_folder_for_tests.h"

TEST(TraceLogTest, ResetEmptiesAndAppendAdds) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("dltrace.log");
  WriteFileForTest(path, "old line\n");
  TraceLog log;
  log.Reset(path);
  EXPECT_EQ(ReadFileForTest(path), "");
  log.Append("a.pak:0<=9\n");
  log.Append("b.pak:1,404\n");
  EXPECT_EQ(ReadFileForTest(path), "a.pak:0<=9\nb.pak:1,404\n");
}

TEST(TraceLogTest, AnUncreatableLogIsSkipped) {
  ScratchFolder scratch;
  TraceLog log;
  // The folder "missing" does not exist, and O_CREAT makes files, not folders.
  log.Reset(scratch.Path("missing/dltrace.log"));
  log.Append("line\n");  // nothing to see, nothing to crash
  EXPECT_EQ(ReadFileForTest(scratch.Path("missing/dltrace.log")), "");
}
