/*
 * Runs the two map-making functions on real files in a scratch folder and checks the exit code,
 * the stderr text and the map they write. The fixture makes that folder the current directory, so
 * the "./" paths of the tool land in it. Put writes an input and works out its expected entry
 * without the tool, and ReadBack parses the output, which lets most cases compare whole maps.
 * Stderr capture must begin before the tool runs and be collected after it.
 */
#include "core/version_tool.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/version_map.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "util/md5.h"

namespace {

const char* const kFixedFiles[] = {
    "launcher.exe",          "resources.zip", "SourceHanSansCNRegular.ttf",
    "SourceHanSansCNBold.ttf", "LomaN.ttf",   "LomaB.ttf",
    "NotoSansHans-Regular.ttf",
};

// Each test is a program folder of its own.
class VersionToolTest : public ::testing::Test {
 protected:
  // The guard is built from the scratch folder's path, so scratch_ has to exist first.
  VersionToolTest() : inside_(scratch_.path()) {}

  // Writes the file and returns its expected entry.
  VersionFileEntry Put(const std::string& path, const std::string& bytes) {
    WriteFileForTest(scratch_.Path(path), bytes);
    // Hashes the bytes in memory rather than the file, so the expected digest does not depend on
    // the tool's own file reading.
    Md5 md5;
    md5.Update(bytes.data(), bytes.size());
    md5.Finalize();
    return {md5.HexDigest(), static_cast<int32_t>(bytes.size())};
  }

  VersionMap ReadBack(const std::string& name) {
    VersionMap map;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // after a parse failure the test goes on with whatever the map holds.
    EXPECT_TRUE(ParseVersionMap(ReadFileForTest(scratch_.Path(name)), &map, &error)) << error;
    return map;
  }

  // Members are built in this order and destroyed in reverse, so the guard goes away while the
  // folder still exists.
  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
};

// Five of the seven fixed files are absent: each gives one line in the order of the tool's list
// and the code becomes 1, yet the map is still written with the two that exist. The missing "cef"
// folder adds no message. In the output, members stand in key order, so "list" comes before
// "version".
TEST_F(VersionToolTest, ExactOutputAndMissingFixedFiles) {
  Put("launcher.exe", "abc");
  Put("resources.zip", "a");
  testing::internal::CaptureStderr();
  EXPECT_EQ(1, MakeVersionMap(L"2.3.1"));
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(
      "make_version: missing ./SourceHanSansCNRegular.ttf\n"
      "make_version: missing ./SourceHanSansCNBold.ttf\n"
      "make_version: missing ./LomaN.ttf\n"
      "make_version: missing ./LomaB.ttf\n"
      "make_version: missing ./NotoSansHans-Regular.ttf\n",
      messages);
  EXPECT_EQ(
      "{\n"
      "\t\"list\" : \n"
      "\t{\n"
      "\t\t\"launcher.exe\" : \n"
      "\t\t{\n"
      "\t\t\t\"md5\" : \"900150983cd24fb0d6963f7d28e17f72\",\n"
      "\t\t\t\"size\" : 3\n"
      "\t\t},\n"
      "\t\t\"resources.zip\" : \n"
      "\t\t{\n"
      "\t\t\t\"md5\" : \"0cc175b9c0f1b6a831c399e269772661\",\n"
      "\t\t\t\"size\" : 1\n"
      "\t\t}\n"
      "\t},\n"
      "\t\"version\" : \"2.3.1\"\n"
      "}",
      ReadFileForTest(scratch_.Path("launcher_version_map.txt")));
}

TEST_F(VersionToolTest, AllLauncherFilesAndTheCefFolder) {
  VersionMap expected;
  int n = 0;
  // The sizes run 0, 100, ... 600, so launcher.exe is empty and must still get an entry.
  for (const char* name : kFixedFiles) expected[name] = Put(name, std::string(100 * n++, 'x'));
  expected["cef/libcef.so"] = Put("cef/libcef.so", std::string(70000, 'c'));
  expected["cef/locales/de.pak"] = Put("cef/locales/de.pak", "de");
  expected["cef/locales/en-US.pak"] = Put("cef/locales/en-US.pak", "");
  // Neither a fixed file nor below "cef", so it must not appear in the map.
  Put("other/not_listed.txt", "x");

  testing::internal::CaptureStderr();
  EXPECT_EQ(0, MakeVersionMap(L"1.2.3"));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ(expected, ReadBack("launcher_version_map.txt"));
  std::string version;
  ReadVersionText(L"./launcher_version_map.txt", &version, "default");
  EXPECT_EQ("1.2.3", version);
}

TEST_F(VersionToolTest, VersionTextIsTakenAsText) {
  const struct {
    const wchar_t* given;
    const char* written;  // as it stands in the file
  } kCases[] = {
      {L"", "\"version\" : \"1.0.0\""},
      {L"C:\\build", "\"version\" : \"C:\\\\build\""},
      {L"v\u00e9", "\"version\" : \"v\\u00e9\""},
  };
  for (const auto& c : kCases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, MakeDependenceVersionMap(c.given));
    testing::internal::GetCapturedStderr();
    const std::string bytes = ReadFileForTest(scratch_.Path("dependence_version_map.txt"));
    EXPECT_NE(std::string::npos, bytes.find(c.written)) << bytes;
  }
  // Nothing was hashed: "list" is an empty object, never null.
  EXPECT_NE(std::string::npos,
            ReadFileForTest(scratch_.Path("dependence_version_map.txt")).find("\"list\" : {}"));
  // An empty list must also parse as an empty map, not as the root's own members.
  EXPECT_TRUE(ReadBack("dependence_version_map.txt").empty());
  // The version text must not be used as a path; here it would be one plain file name containing a
  // backslash.
  EXPECT_FALSE(std::filesystem::exists(scratch_.Path("C:\\build")));
}

TEST_F(VersionToolTest, DependenceFolder) {
  VersionMap expected;
  expected["dependence/a/b.dat"] = Put("dependence/a/b.dat", "b");
  expected["dependence/top.txt"] = Put("dependence/top.txt", "top");
  Put("launcher.exe", "not part of this map");
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, MakeDependenceVersionMap(L"7"));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ(expected, ReadBack("dependence_version_map.txt"));
  EXPECT_FALSE(std::filesystem::exists(scratch_.Path("launcher_version_map.txt")));
}

TEST_F(VersionToolTest, FailedWriteIsReported) {
  Put("dependence/a.txt", "a");
  // A folder already holding the output's name makes the write fail whatever the user's
  // permissions.
  std::filesystem::create_directory(scratch_.Path("dependence_version_map.txt"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(1, MakeDependenceVersionMap(L"1"));
  EXPECT_EQ("make_dependence_version: cannot write ./dependence_version_map.txt\n",
            testing::internal::GetCapturedStderr());
}

// Sizes in the format are signed 32-bit: a file of 2 GiB is left out and
// reported instead of being written with a wrapped size. The file is sparse
// and refused before it is read.
TEST_F(VersionToolTest, FileOf2GiBIsRefused) {
  const VersionFileEntry small = Put("dependence/small.txt", "s");
  const int fd = open(scratch_.Path("dependence/big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // 1 << 31 is 2147483648, one above INT32_MAX and so the smallest refused size. The cast comes
  // before the shift because the result does not fit a 32-bit int.
  ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(1) << 31));
  close(fd);
  testing::internal::CaptureStderr();
  EXPECT_EQ(1, MakeDependenceVersionMap(L"1"));
  EXPECT_EQ("make_dependence_version: too large (2 GiB or more): ./dependence/big.bin\n",
            testing::internal::GetCapturedStderr());
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ((VersionMap{{"dependence/small.txt", small}}), ReadBack("dependence_version_map.txt"));
}

// A listed entry that cannot be read (here a link to a folder) is reported
// and left out; the rest of the map is still written.
TEST_F(VersionToolTest, UnreadableListedFileIsReported) {
  const VersionFileEntry ok = Put("dependence/ok.txt", "ok");
  std::filesystem::create_directory(scratch_.Path("elsewhere"));
  // stat follows the link and succeeds, so the entry passes the missing and size checks and fails
  // only when it is hashed. The target lies outside "dependence", so nothing else is listed
  // because of it.
  std::filesystem::create_directory_symlink(scratch_.Path("elsewhere"),
                                            scratch_.Path("dependence/folder_link"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(1, MakeDependenceVersionMap(L"1"));
  EXPECT_EQ("make_dependence_version: cannot read ./dependence/folder_link\n",
            testing::internal::GetCapturedStderr());
  EXPECT_EQ((VersionMap{{"dependence/ok.txt", ok}}), ReadBack("dependence_version_map.txt"));
}

}  // namespace
