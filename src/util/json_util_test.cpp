/*
 * Checks the JSON helpers against literal texts and small files. The value tests build their input
 * with Parse, which reports a bad literal itself, so it is not mistaken for a fault of the helper
 * under test. Tests that touch the disk use JsonFileTest, which creates a directory before each
 * test and removes it afterwards. Several outputs start with "keep", "kept" or "stale" to tell a
 * helper that leaves them alone from one that clears them.
 */
#include "util/json_util.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::string error;
  // An ASSERT macro cannot be used in a function that returns a value. A failed parse is therefore
  // recorded and the test goes on with a null value.
  EXPECT_TRUE(ParseJsonText(text, &value, &error)) << text << ": " << error;
  return value;
}

TEST(JsonUtilTest, ParseUsesTheDefaultReaderSettings) {
  // Comments and trailing commas are accepted; a repeated member keeps its
  // last value.
  Json::Value value = Parse("// channel\n{\"a\": 1, \"a\": 2, \"list\": [1, 2,], /* x */ }");
  EXPECT_EQ(2, value["a"].asInt());
  EXPECT_EQ(2u, value["list"].size());
}

TEST(JsonUtilTest, ParseFailures) {
  Json::Value value("keep");
  std::string error = "keep";
  EXPECT_FALSE(ParseJsonText("", &value, &error));
  EXPECT_EQ("keep", value.asString());
  EXPECT_EQ("keep", error);

  EXPECT_FALSE(ParseJsonText("{\"a\": }", &value, &error));
  EXPECT_EQ("keep", value.asString());
  EXPECT_FALSE(error.empty());

  // Nesting past the reader's depth limit makes it throw; that is a failure.
  error.clear();
  EXPECT_FALSE(ParseJsonText(std::string(5000, '['), &value, &error));
  EXPECT_EQ("keep", value.asString());
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ParseJsonText("nope", &value, nullptr));
}

TEST(JsonUtilTest, FindJsonMember) {
  Json::Value found;
  ASSERT_TRUE(FindJsonMember(Parse(R"({"channels": [1, {"DlcAddr": "in array"}]})"), "DlcAddr", &found));
  EXPECT_EQ("in array", found.asString());
  // Members that are objects are not entered.
  EXPECT_FALSE(FindJsonMember(Parse(R"({"config": {"DlcAddr": "nested"}})"), "DlcAddr", &found));
  // The root must be an object: an array as the root is refused, although arrays below an object
  // are searched.
  EXPECT_FALSE(FindJsonMember(Parse(R"([{"DlcAddr": "x"}])"), "DlcAddr", &found));
  // A string equal to the key is a value, not a member name, so nothing is found.
  EXPECT_FALSE(FindJsonMember(Json::Value("DlcAddr"), "DlcAddr", &found));
  // A null member is passed over.
  ASSERT_TRUE(FindJsonMember(Parse(R"({"DlcAddr": null, "z": [{"DlcAddr": "later"}]})"), "DlcAddr", &found));
  EXPECT_EQ("later", found.asString());
  // Members are visited in sorted name order, arrays searched on the way.
  ASSERT_TRUE(FindJsonMember(Parse(R"({"k": "top", "a": [{"k": "from a"}]})"), "k", &found));
  EXPECT_EQ("from a", found.asString());
  // The first element of "a" is itself an array and is passed over, so "deep" is not found. The
  // second element matches before "b" is reached.
  ASSERT_TRUE(FindJsonMember(Parse(R"({"b": [{"k": "from b"}], "a": [[{"k": "deep"}], {"k": "from a"}]})"), "k", &found));
  EXPECT_EQ("from a", found.asString());
}

TEST(JsonUtilTest, JsonValueText) {
  struct Case {
    const char* json;
    bool ok;
    const char* text;
  };
  // The long integer is 2^64 - 1, which fits only an unsigned 64-bit value. 0.1 has no exact
  // binary form, so 17 digits show its tail, while 1.5 is exact and stays short.
  const Case cases[] = {
      {R"("x")", true, "x"},
      {"42", true, "42"},
      {"-7", true, "-7"},
      {"18446744073709551615", true, "18446744073709551615"},
      {"1.5", true, "1.5"},
      {"0.1", true, "0.10000000000000001"},
      {"true", true, "true"},
      {"false", true, "false"},
      {"null", true, ""},
      {"[1]", false, ""},
      {R"({"a": 1})", false, ""},
  };
  for (const Case& c : cases) {
    std::string text = "stale";
    EXPECT_EQ(c.ok, JsonValueText(Parse(c.json), &text)) << c.json;
    EXPECT_EQ(c.text, text) << c.json;
  }
}

TEST(JsonUtilTest, GetJsonStringList) {
  std::vector<std::string> list = {"stale"};
  EXPECT_TRUE(GetJsonStringList(Parse(R"({"DlcAddr": "x"})"), "DlcAddr", &list));
  EXPECT_EQ(std::vector<std::string>{"x"}, list);

  // Five of the seven elements remain: [2] and {"o": 3} are dropped, while null stays as an empty
  // text and keeps its place.
  EXPECT_TRUE(GetJsonStringList(Parse(R"({"l": ["a", 1, true, null, [2], {"o": 3}, 2.5]})"), "l", &list));
  EXPECT_EQ((std::vector<std::string>{"a", "1", "true", "", "2.5"}), list);

  // An empty array gives the same false as a missing key.
  EXPECT_FALSE(GetJsonStringList(Parse(R"({"l": []})"), "l", &list));
  EXPECT_TRUE(list.empty());
  list = {"stale"};
  EXPECT_FALSE(GetJsonStringList(Parse(R"({"other": "x"})"), "l", &list));
  EXPECT_TRUE(list.empty());
}

TEST(JsonUtilTest, SerializeJsonIsTabIndentedAndSorted) {
  EXPECT_EQ("{\n\t\"a\" : \n\t[\n\t\t1,\n\t\t2\n\t],\n\t\"b\" : \"x\"\n}",
            SerializeJson(Parse(R"({"b": "x", "a": [1, 2]})")));
  // Even a null value gives non-empty text, which WriteJsonFile relies on to recognise failure.
  EXPECT_EQ("null", SerializeJson(Json::Value()));
}

class JsonFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep tests that run at the same time out of each other's
    // directories.
    dir_ = fs::path(::testing::TempDir()) /
           ("json_util_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    // Removes what an interrupted run with the same process id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    // Binary mode keeps line ends untranslated, so the tests compare the exact bytes.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path dir_;
};

TEST_F(JsonFileTest, WriteJsonFile) {
  Json::Value value;
  value["b"] = 1;
  ASSERT_TRUE(WriteJsonFile(Path("a.json"), value));
  EXPECT_EQ("{\n\t\"b\" : 1\n}", Read(Path("a.json")));
  // The directory "missing" does not exist and is not created by the write, so the failure must
  // come back as false.
  EXPECT_FALSE(WriteJsonFile(Path("missing/a.json"), value));
}

TEST_F(JsonFileTest, StringListFileRoundTrip) {
  // The empty text must survive as an element. The quotes and the non-ASCII letter are escaped in
  // the file and must come back unchanged.
  WriteJsonStringListFile(Path("list.txt"), {"./update/launcher.exe", "", "ä \"q\""});
  EXPECT_EQ("[\n\t\"./update/launcher.exe\",\n\t\"\",\n\t\"\\u00e4 \\\"q\\\"\"\n]", Read(Path("list.txt")));
  std::vector<std::string> list = {"kept"};
  ASSERT_TRUE(ReadJsonStringListFile(Path("list.txt"), &list));
  EXPECT_EQ((std::vector<std::string>{"kept", "./update/launcher.exe", "", "ä \"q\""}), list);
}

TEST_F(JsonFileTest, StringListFileFailures) {
  std::vector<std::string> list;
  EXPECT_FALSE(ReadJsonStringListFile(Path("missing.txt"), &list));
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read.
  std::ofstream(Path("object.txt")) << R"({"a": ["x"]})";
  EXPECT_FALSE(ReadJsonStringListFile(Path("object.txt"), &list));
  std::ofstream(Path("broken.txt")) << R"(["x",)";
  EXPECT_FALSE(ReadJsonStringListFile(Path("broken.txt"), &list));
  // Opening the stream is enough to create a file of zero bytes, whose empty text ParseJsonText
  // refuses.
  std::ofstream(Path("empty.txt"));
  EXPECT_FALSE(ReadJsonStringListFile(Path("empty.txt"), &list));
  EXPECT_TRUE(list.empty());
}

}  // namespace
