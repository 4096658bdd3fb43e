// Reading the directory service's replies.

#include "update/directory_reply.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// Used both to build the map and to check the parsed entry, so the two cannot drift apart.
constexpr char kMd5[] = "0123456789abcdef0123456789abcdef";

// A remote map as the "CDN" member carries it: JSON text inside a string.
std::string CdnMember(const std::string& version, const std::string& key) {
  // The map has a single entry, `key`, so a case can make either the version or the entry path the
  // one thing that is refused.
  const std::string map = "{\"version\":\"" + version + "\",\"list\":{\"" + key + "\":{\"md5\":\"" + kMd5 +
                          "\",\"size\":3}}}";
  std::string escaped;
  // Escapes the map for use inside a JSON string: {"version" becomes {\"version\". Only quotes and
  // backslashes are handled, so a version or key with control characters would not give valid
  // JSON.
  for (char c : map) {
    if (c == '"' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  // Returns the bare member without braces or commas; the case text around it has to supply them.
  return "\"CDN\":\"" + escaped + "\"";
}

TEST(DirectoryReplyTest, GameReply) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    // The start of the expected error text, not the whole of it, because the parser's or the map
    // check's own words follow.
    const char* error;
    Strings dlcAddr;
    bool map;
  };
  // The cases separate a "CDN" that is merely left out (not JSON, or an object instead of text)
  // from one that fails the reply (an entry or version with "..").
  const Case cases[] = {
      {"one address", R"({"DlcAddr":"https://a/"})", true, "", {"https://a/"}, false},
      {"a list and a map", R"({"DlcAddr":["https://a/","https://b/"],)" + CdnMember("1.0.7", "data/a.pak") + "}",
       true, "", {"https://a/", "https://b/"}, true},
      {"a map that is not JSON is left out", R"({"DlcAddr":["https://a/"],"CDN":"not json"})", true, "",
       {"https://a/"}, false},
      {"a map of another kind is left out", R"({"DlcAddr":["https://a/"],"CDN":{"version":"1"}})", true, "",
       {"https://a/"}, false},
      {"not JSON", "<html>busy</html>", false, "Parse Failed:", {}, false},
      {"empty", "", false, "Parse Failed:", {}, false},
      {"no DlcAddr", R"({"CDN":""})", false, "Invalid DlcAddr", {}, false},
      {"an empty DlcAddr list", R"({"DlcAddr":[]})", false, "Invalid DlcAddr", {}, false},
      {"a map entry that climbs out", R"({"DlcAddr":"https://a/",)" + CdnMember("1", "../../x.dll") + "}", false,
       "Invalid CDN:", {}, false},
      {"a map version that climbs out", R"({"DlcAddr":"https://a/",)" + CdnMember("../x", "a.pak") + "}", false,
       "Invalid CDN:", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameDirectoryReply reply;
    std::string error;
    EXPECT_EQ(ReadGameDirectoryReply(c.text, &reply, &error), c.ok);
    // Compares only the first characters, as many as the expected text has. An empty expectation
    // therefore matches whatever is in `error`, so the good cases do not check it.
    EXPECT_EQ(error.compare(0, std::string(c.error).size(), c.error), 0) << error;
    // After a failure the contents of the reply are not part of what is tested.
    if (!c.ok) continue;
    EXPECT_EQ(reply.dlcAddr, c.dlcAddr);
    EXPECT_EQ(reply.remoteMapReceived, c.map);
    // These values are fixed to the one case that has a map, version 1.0.7 with data/a.pak;
    // another map case must use the same ones or bring its own.
    if (c.map) {
      EXPECT_EQ(reply.mapVersionText, "1.0.7");
      EXPECT_EQ(reply.remoteMap.at("data/a.pak").md5, kMd5);
      // Position 0 means the stored text starts with the map itself, with the escaping of the
      // outer JSON string already removed.
      EXPECT_EQ(reply.remoteMapText.find("{\"version\":\"1.0.7\""), 0u);
    }
  }
}

TEST(DirectoryReplyTest, LauncherReplyReadsTheOthersDocument) {
  // The raw strings keep each backslash, so the outer JSON sees \" inside its "Others" string and
  // the inner document comes out with plain quotes.
  const std::string others =
      R"({\"PatchOption\":0,\"UseWebExtraParam\":true,\"DeleteLogTXT\":false,\"PreDlcCheck\":true,)"
      R"(\"TransToGame\":{\"a\":[1]},\"DlcAddr\":[\"https://d/\"],\"ActivityAddr\":\"https://act/\",)"
      R"(\"ForceUpdateLauncher\":false})";
  LauncherDirectoryReply reply;
  // The outer "DlcAddr" differs from the inner one, so the address check below shows that the list
  // is taken from "Others".
  ASSERT_TRUE(ReadLauncherDirectoryReply(R"({"DlcAddr":"https://outer/","Others":")" + others + "\"}", &reply));
  // An empty optional does not equal 0, so this also proves that the option was found. The same
  // holds for the false of deleteLogTxt.
  EXPECT_EQ(reply.patchOption, 0);
  EXPECT_EQ(reply.useWebExtraParam, true);
  EXPECT_EQ(reply.deleteLogTxt, false);
  EXPECT_EQ(reply.preDlcCheck, true);
  ASSERT_TRUE(reply.hasTransToGame);
  EXPECT_EQ(reply.transToGame["a"][0].asInt(), 1);
  EXPECT_EQ(reply.dlcAddr, (Strings{"https://d/"}));
  EXPECT_EQ(reply.activityAddr, "https://act/");
  // false has the text form "false": the flag is set.
  EXPECT_TRUE(reply.forceUpdateLauncher);
}

TEST(DirectoryReplyTest, LauncherReplyMembersOfOtherKinds) {
  struct Case {
    const char* what;
    const char* others;
    bool ok;
    // An empty optional here means the reader must leave the member unset although the reply as a
    // whole is good.
    std::optional<int32_t> patchOption;
    std::optional<bool> webParam;
    bool force;
    bool activity;
    size_t addresses;
  };
  // Only the first two cases fail; a member of the wrong kind never does. The last case expects
  // two addresses from a "DlcAddr" inside an object in a list, so the lookup has to reach below
  // the top level.
  const Case cases[] = {
      {"no Others", nullptr, false, {}, {}, false, false, 0},
      {"Others not JSON", "nope", false, {}, {}, false, false, 0},
      {"empty document", "{}", true, {}, {}, false, false, 0},
      {"a whole real option", R"({\"PatchOption\":3.0})", true, 3, {}, false, false, 0},
      {"a fraction", R"({\"PatchOption\":1.5})", true, {}, {}, false, false, 0},
      {"out of range", R"({\"PatchOption\":4294967296})", true, {}, {}, false, false, 0},
      {"a text option", R"({\"PatchOption\":\"1\"})", true, {}, {}, false, false, 0},
      {"a number as flag", R"({\"UseWebExtraParam\":1})", true, {}, {}, false, false, 0},
      {"force as an object", R"({\"ForceUpdateLauncher\":{}})", true, {}, {}, false, false, 0},
      {"force as null", R"({\"ForceUpdateLauncher\":null})", true, {}, {}, false, false, 0},
      {"force as text", R"({\"ForceUpdateLauncher\":\"1\"})", true, {}, {}, true, false, 0},
      {"an activity page that is no web address", R"({\"ActivityAddr\":\"file:///etc/passwd\"})", true, {}, {},
       false, false, 0},
      {"an empty address list", R"({\"DlcAddr\":[]})", true, {}, {}, false, false, 0},
      {"addresses in objects of a list", R"({\"Servers\":[{\"DlcAddr\":[\"https://x/\",\"https://y/\"]}]})", true,
       {}, {}, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null `others` builds a reply without the member at all; any other value is wrapped as its
    // text, so its quotes must already be escaped.
    const std::string text = c.others == nullptr ? std::string(R"({"DlcAddr":"https://a/"})")
                                                 : std::string(R"({"Others":")") + c.others + "\"}";
    LauncherDirectoryReply reply;
    EXPECT_EQ(ReadLauncherDirectoryReply(text, &reply), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(reply.patchOption, c.patchOption);
    EXPECT_EQ(reply.useWebExtraParam, c.webParam);
    EXPECT_EQ(reply.forceUpdateLauncher, c.force);
    EXPECT_EQ(reply.activityAddr.has_value(), c.activity);
    EXPECT_EQ(reply.dlcAddr.size(), c.addresses);
  }
}

TEST(DirectoryReplyTest, ReadDlcAddr) {
  struct Case {
    const char* what;
    const char* text;
    // Passed as `wantPreDownload`.
    bool want;
    bool ok;
    Strings dlc;
    Strings pre;
    const char* error;
  };
  // A bad "Others" still expects an empty error, because the reader parses that document without
  // passing `error` on.
  const Case cases[] = {
      {"both lists", R"({"DlcAddr":["a","b"],"Others":"{\"PreDlcAddr\":\"p\"}"})", true, true, {"a", "b"}, {"p"}, ""},
      {"pre-download list not wanted", R"({"DlcAddr":"a","Others":"{\"PreDlcAddr\":\"p\"}"})", false, true, {"a"},
       {"old"}, ""},
      {"bad Others leaves the list empty", R"({"DlcAddr":"a","Others":"{"})", true, true, {"a"}, {}, ""},
      {"no Others", R"({"DlcAddr":"a"})", true, true, {"a"}, {}, ""},
      {"no DlcAddr", R"({"Others":"{}"})", true, false, {}, {}, "Get DlcAddr failed"},
      {"empty DlcAddr", R"({"DlcAddr":[]})", true, false, {}, {}, "Get DlcAddr failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both lists start with a leftover value: a list that is read must lose "old", while the
    // pre-download list must keep it when it is not wanted.
    Strings dlc{"old"};
    Strings pre{"old"};
    std::string error;
    EXPECT_EQ(ReadDlcAddr(c.text, &dlc, &pre, &error, c.want), c.ok);
    EXPECT_EQ(dlc, c.dlc);
    EXPECT_EQ(pre, c.pre);
    EXPECT_EQ(error, c.error);
  }
  // Kept out of the table because the error is the parser's own text: the table compares errors
  // exactly, and here it only has to be non-empty.
  Strings dlc, pre;
  std::string error;
  EXPECT_FALSE(ReadDlcAddr("{", &dlc, &pre, &error, true));
  EXPECT_FALSE(error.empty());
}

TEST(DirectoryReplyTest, ReadPcAddr) {
  struct Case {
    const char* what;
    const char* text;
    bool ok;
    Strings addresses;
  };
  // "info" and "VN_pc_addr" may each be one text instead of a list; a single text counts as a list
  // of one.
  const Case cases[] = {
      {"a list in the first info text", R"({"info":["{\"VN_pc_addr\":[\"https://p/\",\"https://q/\"]}","x"]})", true,
       {"https://p/", "https://q/"}},
      {"info as one text", R"({"info":"{\"VN_pc_addr\":\"https://p/\"}"})", true, {"https://p/"}},
      {"not JSON", "]", false, {}},
      {"no info", R"({"VN_pc_addr":"https://p/"})", false, {}},
      {"info text not JSON", R"({"info":["{"]})", false, {}},
      {"empty address list", R"({"info":["{\"VN_pc_addr\":[]}"]})", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The leftover value shows that a failed read empties the list too, at whichever step it
    // stops.
    Strings addresses{"old"};
    std::string error;
    EXPECT_EQ(ReadPcAddr(c.text, &addresses, &error), c.ok);
    EXPECT_EQ(addresses, c.addresses);
  }
}

}  // namespace
