/*
 * Checks the URL helpers on literal inputs, including empty strings, escaped bytes and bare
 * schemes.
 */
#include "net/url_util.h"

#include <gtest/gtest.h>

TEST(JoinUrlTest, JoinsWithOneSeparator) {
  EXPECT_EQ(JoinUrl("", "a/b.txt"), "a/b.txt");
  EXPECT_EQ(JoinUrl("https://h/x/", "a.txt"), "https://h/x/a.txt");
  EXPECT_EQ(JoinUrl("https://h/x", "a.txt"), "https://h/x/a.txt");
  // The query passes through untouched, as JoinUrl does no encoding.
  EXPECT_EQ(JoinUrl("https://h/x", "get/urls?key=1"), "https://h/x/get/urls?key=1");
}

TEST(EncodeUrlPathTest, KeepsUnreservedAndSeparators) {
  EXPECT_EQ(EncodeUrlPath("data/Map-1_a.b~c.pak"), "data/Map-1_a.b~c.pak");
  EXPECT_EQ(EncodeUrlPath("data/Map 1.pak"), "data/Map%201.pak");
  // '%' is escaped too, so encoding an already encoded path would turn %20 into %2520.
  EXPECT_EQ(EncodeUrlPath("a?b#c%d&e+f"), "a%3Fb%23c%25d%26e%2Bf");
  // Each byte of a UTF-8 character is escaped by itself: two bytes give two escapes.
  EXPECT_EQ(EncodeUrlPath("\xC3\xA9t\xC3\xA9"), "%C3%A9t%C3%A9");
}

TEST(IsHttpUrlTest, OnlyHttpAndHttps) {
  EXPECT_TRUE(IsHttpUrl("https://cdn.example/"));
  EXPECT_TRUE(IsHttpUrl("HTTP://127.0.0.1:8080/x"));
  EXPECT_FALSE(IsHttpUrl("https://"));
  EXPECT_FALSE(IsHttpUrl("file:///etc/passwd"));
  EXPECT_FALSE(IsHttpUrl("ftp://host/"));
  EXPECT_FALSE(IsHttpUrl("cdn.example/"));
  EXPECT_FALSE(IsHttpUrl(""));
}

TEST(IsHttpsUrlTest, OnlyHttps) {
  EXPECT_TRUE(IsHttpsUrl("HTTPS://cdn.example/"));
  EXPECT_FALSE(IsHttpsUrl("http://cdn.example/"));
  EXPECT_FALSE(IsHttpsUrl("https://"));
}
