/*
 * Checks the version map readers, the map comparison, the apply list and the pre-download codes,
 * mostly with tables of inputs and expected results. Many tests fill the output with known old
 * content before the call, which tells an untouched result from one that was emptied, replaced or
 * appended to. Tests that need files write them into a scratch folder of their own. Refused maps
 * are tried in both JSON forms, under "list" and at the root, and again with a list that collects
 * the dropped members.
 */
#include "core/version_map.h"

#include <gtest/gtest.h>

#include "platform/os/wide_text.h"
#include "testing/support/scratch_folder_for_tests.h"

namespace {

// Two different digests in the accepted spelling, so that a refused case fails for the reason its
// table row is about.
const char kMd5A[] = "0cc175b9c0f1b6a831c399e269772661";
const char kMd5B[] = "92eb5ffee6ae2fec3ad71c777531578f";

// A map with one entry that no test text contains; finding it after a call means the map was left
// untouched.
VersionMap SentinelMap() { return {{"sentinel", {kMd5A, 1}}}; }

TEST(VersionMapTest, ReadsTheListForm) {
  const std::string text = std::string(R"({
    "version": "10077_5_3",  // comments and trailing commas are accepted
    "list": {
      "cef/locales/de.pak": {"md5": ")") + kMd5A + R"(", "size": 12},
      "ZELT.exe": {"md5": ")" + kMd5B + R"(", "size": 2147483647},
      "empty.txt": {"md5": ")" + kMd5A + R"("},
      "real.txt": {"md5": ")" + kMd5A + R"(", "size": 5.0},
    }
  })";
  // Starting from the sentinel shows that a successful parse replaces the old entries and does not
  // merge with them.
  VersionMap map = SentinelMap();
  std::string error;
  ASSERT_TRUE(ParseVersionMap(text, &map, &error)) << error;
  const VersionMap expected = {
      {"ZELT.exe", {kMd5B, 2147483647}},
      {"cef/locales/de.pak", {kMd5A, 12}},
      {"empty.txt", {kMd5A, 0}},
      {"real.txt", {kMd5A, 5}},
  };
  EXPECT_EQ(expected, map);
  // The root's version string is the set's version, not an entry.
  EXPECT_EQ("", GetMapVersion(map));
}

// Without "list", or with "list": null, the root's members are the entries;
// a "version" object among them is an entry holding the version text.
TEST(VersionMapTest, ReadsTheRootFormAndTheVersionEntry) {
  const std::string entries = std::string(R"("a": {"md5": ")") + kMd5A +
                              R"(", "size": 1}, "version": {"md5": "10077_5_3"})";
  // The third text holds a version in both forms. Its "list" is an object, so the root's "x" is
  // not looked at and the object inside the list supplies the version.
  for (const std::string& text : {"{" + entries + "}", "{\"list\": null, " + entries + "}",
                                  "{\"version\": \"x\", \"list\": {" + entries + "}}"}) {
    VersionMap map;
    std::string error;
    ASSERT_TRUE(ParseVersionMap(text, &map, &error)) << text << ": " << error;
    const VersionMap expected = {{"a", {kMd5A, 1}}, {"version", {"10077_5_3", 0}}};
    EXPECT_EQ(expected, map) << text;
    EXPECT_EQ("10077_5_3", GetMapVersion(map)) << text;
  }
}

TEST(VersionMapTest, RefusesEntriesFromOutsideThatAreNotPlainFiles) {
  const std::string good = std::string(R"({"md5": ")") + kMd5A + R"(", "size": 1})";
  const struct {
    // Pasted between quotes into JSON text, so escapes are read twice: "a\\\\b" in the table is
    // a\\b in the JSON and a\b as the key.
    std::string key;
    // Raw JSON, not a quoted text. This lets the table hold a bare 32-digit number as md5, which
    // has the right length but is refused because it is no string.
    std::string value;
  } kCases[] = {
      // Paths that would leave the folder or are no file name.
      {"", good},
      {"/etc/passwd", good},
      {"../x", good},
      {"a/../../x", good},
      {"a/..", good},
      {"./a", good},
      {"a/./b", good},
      {"a//b", good},
      {"a/", good},
      {"a\\\\b", good},
      {"C:x", good},
      {"a\\u0001b", good},
      {"a\\u0000b", good},
      // Digests that are not 32 lowercase hexadecimal digits.
      {"a", R"({"md5": "0CC175B9C0F1B6A831C399E269772661", "size": 1})"},
      {"a", R"({"md5": "0cc175b9c0f1b6a831c399e26977266", "size": 1})"},
      {"a", R"({"md5": "0cc175b9c0f1b6a831c399e2697726610", "size": 1})"},
      {"a", R"({"md5": "0cc175b9c0f1b6a831c399e26977266g", "size": 1})"},
      {"a", R"({"md5": 12345678901234567890123456789012, "size": 1})"},
      {"a", R"({"md5": {"x": 1}, "size": 1})"},
      {"a", R"({"size": 1})"},
      // Sizes outside 0..2^31-1 or not integral.
      {"a", std::string(R"({"md5": ")") + kMd5A + R"(", "size": -1})"},
      {"a", std::string(R"({"md5": ")") + kMd5A + R"(", "size": 2147483648})"},
      {"a", std::string(R"({"md5": ")") + kMd5A + R"(", "size": 1e300})"},
      {"a", std::string(R"({"md5": ")") + kMd5A + R"(", "size": 5.5})"},
      {"a", std::string(R"({"md5": ")") + kMd5A + R"(", "size": "5"})"},
      {"a", std::string(R"({"md5": ")") + kMd5A + R"(", "size": true})"},
      {"a", std::string(R"({"md5": ")") + kMd5A + R"(", "size": [1]})"},
      // Entries that are no object; a null entry would have no digest.
      {"a", "null"},
      {"a", "\"text\""},
      {"a", "7"},
      {"a", "[1, 2]"},
      {"version", R"({"md5": [1]})"},
      {"version", R"({"md5": "v", "size": -4})"},
  };
  for (const auto& c : kCases) {
    // The same member is tried inside "list" and as a member of the root, since both forms go
    // through the same checks.
    for (const std::string& text : {"{\"list\": {\"" + c.key + "\": " + c.value + "}}",
                                    "{\"" + c.key + "\": " + c.value + "}"}) {
      VersionMap map = SentinelMap();
      std::string error;
      EXPECT_FALSE(ParseVersionMap(text, &map, &error)) << text;
      EXPECT_FALSE(error.empty()) << text;
      // The parser fills a map of its own first, so a refusal must leave the caller's entries as
      // they were.
      EXPECT_EQ(SentinelMap(), map) << text;
      // A list whose entries stand alone leaves out only the refused one.
      const size_t closing = text.rfind(c.value) + c.value.size();
      // Puts a good entry right behind the refused one and keeps the closing braces after it:
      // {"a": 7} becomes {"a": 7, "good": {...}}.
      const std::string withGood = text.substr(0, closing) + ", \"good\": " + good + text.substr(closing);
      std::vector<std::string> dropped;
      EXPECT_TRUE(ParseVersionMap(withGood, &map, &error, &dropped)) << withGood;
      EXPECT_EQ(1u, map.count("good")) << withGood;
      // Exactly one reason shows that the good entry was not reported along with the bad one.
      EXPECT_EQ(1u, dropped.size()) << withGood;
    }
  }
}

// Some of these texts do not parse, others parse but have a root or a "list" that is no object.
// The last one nests 2000 arrays, beyond JsonCpp's default limit of 1000, and must still end in a
// plain false with an error text.
TEST(VersionMapTest, RefusesTextsThatAreNoVersionMap) {
  for (const std::string& text :
       {std::string(), std::string("{"), std::string("not json"), std::string("[]"),
        std::string("\"text\""), std::string("42"), std::string(R"({"list": []})"),
        std::string(R"({"list": "x"})"), std::string(R"({"list": 3})"),
        std::string(2000, '[') + std::string(2000, ']')}) {
    VersionMap map = SentinelMap();
    std::string error;
    // Cuts the message to 40 characters, as the nested text is 4000 long.
    EXPECT_FALSE(ParseVersionMap(text, &map, &error)) << text.substr(0, 40);
    EXPECT_FALSE(error.empty()) << text.substr(0, 40);
    EXPECT_EQ(SentinelMap(), map) << text.substr(0, 40);
  }
}

TEST(VersionMapTest, ReadFileListLeavesNothingBehindOnFailure) {
  Json::Value value(Json::objectValue);
  value["list"]["good"]["md5"] = kMd5A;
  // JsonCpp walks members in key order, so "good" has already been read when this one is refused.
  // The test would prove little if the bad key came first.
  value["list"]["zz/../bad"]["md5"] = kMd5A;
  VersionMap map = SentinelMap();
  std::string error;
  EXPECT_FALSE(ReadFileList(value, &map, &error));
  // Unlike ParseVersionMap, this function empties the caller's map on failure.
  EXPECT_TRUE(map.empty());
  EXPECT_NE(std::string::npos, error.find("zz/../bad")) << error;

  value["list"].removeMember("zz/../bad");
  // The same value passes once the bad member is gone; "good" has no size and gets 0.
  EXPECT_TRUE(ReadFileList(value, &map, &error));
  EXPECT_EQ((VersionMap{{"good", {kMd5A, 0}}}), map);
}

TEST(VersionMapTest, ReadVersionMapFile) {
  ScratchFolder scratch;
  const std::wstring path = os::Utf8ToWide(scratch.Path("version_map.txt"));
  WriteFileForTest(scratch.Path("version_map.txt"),
                   std::string(R"({"list": {"a": {"md5": ")") + kMd5A + R"(", "size": 3}}})");
  VersionMap map = SentinelMap();
  std::string error;
  EXPECT_TRUE(ReadVersionMapFile(path, &map, &error)) << error;
  EXPECT_EQ((VersionMap{{"a", {kMd5A, 3}}}), map);

  // Unreadable or unparsable: false and an empty map.
  map = SentinelMap();
  EXPECT_FALSE(ReadVersionMapFile(os::Utf8ToWide(scratch.Path("missing.txt")), &map, &error));
  EXPECT_TRUE(map.empty());
  WriteFileForTest(scratch.Path("version_map.txt"), "{broken");
  // Filled again because the failed read before has emptied it.
  map = SentinelMap();
  EXPECT_FALSE(ReadVersionMapFile(path, &map, &error));
  EXPECT_TRUE(map.empty());
}

// The accepted cases pin down how lenient the reader's defaults are: a trailing comma, a comment,
// and a root that is a bare number or text all pass.
TEST(VersionMapTest, IsValidJson) {
  const struct {
    std::string bytes;
    bool valid;
  } kCases[] = {
      {"", false},        {"{}", true},     {"[1, 2,]", true}, {"/* c */ 7", true},
      {"{\"a\":", false}, {"<html>", false}, {"\"x\"", true},
  };
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_EQ(c.valid, IsValidJson(c.bytes.data(), c.bytes.size(), &error)) << c.bytes;
  }
  std::string error;
  EXPECT_FALSE(IsValidJson(nullptr, 0, &error));
}

// Short texts such as "1" can stand for digests here, because the comparison looks only at whether
// two md5 texts are equal. In the first case "b" changes from "2" to "3" and "c" is new, so both
// are fetched, while the remote version entry is left out.
TEST(VersionMapTest, DiffTable) {
  const struct {
    const char* name;
    VersionMap local;
    VersionMap remote;
    VersionMap fetch;
    std::vector<std::string> obsolete;
  } kCases[] = {
      {"changed and new files",
       {{"a", {"1", 1}}, {"b", {"2", 1}}},
       {{"a", {"1", 1}}, {"b", {"3", 1}}, {"c", {"4", 1}}, {"version", {"v2", 0}}},
       {{"b", {"3", 1}}, {"c", {"4", 1}}},
       {}},
      {"file no longer listed",
       {{"a", {"1", 1}}, {"d", {"5", 1}}},
       {{"a", {"1", 1}}},
       {},
       {"d"}},
      {"empty local map",
       {},
       {{"a", {"1", 1}}, {"version", {"v2", 0}}},
       {{"a", {"1", 1}}},
       {}},
      {"sizes are not compared", {{"a", {"1", 1}}}, {{"a", {"1", 99}}}, {}, {}},
      {"a local version entry is obsolete like any key",
       {{"a", {"1", 1}}, {"version", {"v1", 0}}},
       {{"a", {"1", 1}}},
       {},
       {"version"}},
  };
  for (const auto& c : kCases) {
    // The two outputs behave differently: "stale" must vanish because `fetch` is replaced, while
    // "kept" must stay in front because `obsolete` is appended to.
    VersionMap fetch = {{"stale", {"0", 0}}};
    std::vector<std::string> obsolete = {"kept"};
    DiffVersionMaps(c.local, c.remote, &fetch, &obsolete);
    EXPECT_EQ(c.fetch, fetch) << c.name;
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.obsolete.begin(), c.obsolete.end());
    EXPECT_EQ(expected, obsolete) << c.name;
  }
}

// A version object counts even without an md5 and gives "", whereas a number or null leaves the
// default in place.
TEST(VersionMapTest, ReadVersionText) {
  ScratchFolder scratch;
  const struct {
    const char* content;  // nullptr: no file
    const char* version;
  } kCases[] = {
      {R"({"version": "2.3.1", "list": {}})", "2.3.1"},
      {R"({"version": {"md5": "10077_5_3", "size": 0}})", "10077_5_3"},
      {R"({"version": {"size": 0}})", ""},
      {R"({"version": 7})", "default"},
      {R"({"version": null})", "default"},
      {R"({"list": {}})", "default"},
      {"[1, 2]", "default"},
      {"{broken", "default"},
      {nullptr, "default"},
  };
  // Numbers the files, so the case without a file cannot find one left by an earlier case.
  int n = 0;
  for (const auto& c : kCases) {
    const std::string path = scratch.Path("map" + std::to_string(n++) + ".txt");
    if (c.content) WriteFileForTest(path, c.content);
    // Neither the default nor a version in the table, so it shows that the text is set even when
    // the file is missing.
    std::string text = "old";
    ReadVersionText(os::Utf8ToWide(path), &text, "default");
    EXPECT_EQ(c.version, text) << (c.content ? c.content : "no file");
  }
}

TEST(ApplyListTest, WritesAndReadsBack) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("apply_list.txt");
  const ApplyList list = {"10077_5_3", {"ZELT.exe", "data/a b.bin", "z"}};
  ASSERT_TRUE(WriteApplyList(path, list));
  const std::string bytes = ReadFileForTest(path);
  // Looks at the raw bytes for the tab indent, since reading the list back would succeed with any
  // layout.
  EXPECT_NE(std::string::npos, bytes.find("\n\t\"version\" : \"10077_5_3\"")) << bytes;

  // Old content in both fields shows that reading replaces the file list and does not append to
  // it.
  ApplyList read = {"old", {"old"}};
  ASSERT_TRUE(ReadApplyList(path, &read));
  EXPECT_EQ(list.version, read.version);
  EXPECT_EQ(list.fileList, read.fileList);

  // An empty version or list writes nothing; the file stays.
  EXPECT_FALSE(WriteApplyList(path, {"10077_5_3", {}}));
  EXPECT_FALSE(WriteApplyList(path, {"", {"a"}}));
  // Comparing the bytes shows that the two refused writes did not truncate or rewrite the file.
  EXPECT_EQ(bytes, ReadFileForTest(path));
  EXPECT_FALSE(WriteApplyList(scratch.Path("new.txt"), {"", {}}));
  EXPECT_FALSE(std::filesystem::exists(scratch.Path("new.txt")));
}

// The version is taken before "fileList" is checked, so a bad or missing list leaves the new
// version "v" beside the old files. A number is accepted as a file text, 5 becoming "5", but not
// as the version.
TEST(ApplyListTest, RefusesOtherShapes) {
  ScratchFolder scratch;
  const struct {
    const char* content;  // nullptr: no file
    bool ok;
    const char* version;  // the list's version afterwards
    std::vector<std::string> files;
  } kCases[] = {
      {R"({"version": "v", "fileList": ["a", 5, ["x"], {"y": 1}]})", true, "v", {"a", "5"}},
      {R"({"version": 10077, "fileList": ["a"]})", false, "old", {"old"}},
      {R"({"fileList": ["a"]})", false, "old", {"old"}},
      {R"({"version": "v", "fileList": "a"})", false, "v", {"old"}},
      {R"({"version": "v"})", false, "v", {"old"}},
      {R"(["version", "v"])", false, "old", {"old"}},
      {"{broken", false, "old", {"old"}},
      {nullptr, false, "old", {"old"}},
  };
  int n = 0;
  for (const auto& c : kCases) {
    const std::string path = scratch.Path("apply" + std::to_string(n++) + ".txt");
    if (c.content) WriteFileForTest(path, c.content);
    ApplyList list = {"old", {"old"}};
    EXPECT_EQ(c.ok, ReadApplyList(path, &list)) << (c.content ? c.content : "no file");
    EXPECT_EQ(c.version, list.version) << (c.content ? c.content : "no file");
    EXPECT_EQ(c.files, list.fileList) << (c.content ? c.content : "no file");
  }
}

// In "10077_9_2" against "10077_5_3" the first numbers tie and the third, 2 below 3, decides
// before the second is looked at, hence -6. In "10077_6_3" the third ties as well, so 6 above 5
// gives 1. The rows with empty texts fix the order of the checks: with no pre-download version the
// answer is 0 even though "x" is no version.
TEST(ComparePreDownloadVersionTest, Table) {
  const struct {
    const char* preDownload;
    const char* local;
    const char* remote;
    int code;
  } kCases[] = {
      {"10078_0_0", "10077_5_3", "10077_5_3", 1},
      {"10077_6_3", "10077_5_3", "10077_5_3", 1},   // second number higher
      {"10077_9_2", "10077_5_3", "10077_5_3", -6},  // the third decides first
      {"10077_5_3", "10077_5_3", "10077_5_3", -6},
      {"10078_0_0", "10077_5_3", "", 1},
      {"10078_0_0", "10077_5_3", "10078_0_0", 1},
      {"10079_0_0", "10077_5_3", "10078_0_0", -5},
      {"10077_9_9", "10077_5_3", "10078_0_0", -7},
      {"10077_5_3", "10077_5_3", "10078_0_0", -7},
      {"10078_0_0", "10077_5_3", " 10077_5_3", 1},  // equal by number, not by text
      {"abc", "10077_5_3", "", -2},
      {"10078_0_0", "abc", "", -3},
      {"10078_0_0", "10077_5_3", "abc", -4},
      {"10078_0_0", "", "", -1},
      {"", "", "", 0},
      {"", "10077_5_3", "x", 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.code, ComparePreDownloadVersion(c.preDownload, c.local, c.remote))
        << c.preDownload << " / " << c.local << " / " << c.remote;
  }
}

// Dots matter only when they make up a whole segment, so "..a", "a.." and ".a" are ordinary names,
// and blanks are allowed. The refused paths are covered by the table of bad entries above.
TEST(VersionMapTest, SafeRelativePaths) {
  for (const char* path : {"a", "cef/locales/de.pak", "ZELT_Data/a b/c.txt", "..a", "a..", ".a"}) {
    EXPECT_TRUE(IsSafeRelativePath(path)) << path;
  }
}

}  // namespace
