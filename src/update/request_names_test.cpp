// The directory-service request names.

#include "update/request_names.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(RequestNamesTest, GateUrl) {
  struct Case {
    const char* what;
    const char* key;
    const char* version;
    const char* device;
    bool qa;
    const char* expected;
  };
  // Blanks go wherever they stand: " K\t1\r\n" becomes "K1". In "a&udid=x#" the separators turn
  // into %26, %3D and %23, so the only real udid field is the one from the device column. The
  // escape \xA9 ends at "%", which is no hex digit; a hex digit placed there would be read as part
  // of it.
  const Case cases[] = {
      {"built from the version", "", "1.0.5_3", "PC0112", false, "get/urls?key=WIN10VN_1.0.5_3&udid=PC0112"},
      {"no local version", "", "", "PC0112", false, "get/urls?key=WIN10VN_&udid=PC0112"},
      {"the gate key wins", "K-1", "1.0.5", "PC0112", false, "get/urls?key=K-1&udid=PC0112"},
      {"the test gate", "", "2", "D", true, "get/urls?key=WIN10VN_2&udid=D&is_qa=true"},
      {"white space removed", " K\t1\r\n", "", "MY PC\v\f01", false, "get/urls?key=K1&udid=MYPC01"},
      {"a key cannot add fields", "a&udid=x#", "", "D", false, "get/urls?key=a%26udid%3Dx%23&udid=D"},
      {"a version cannot add fields", "", "1&is_qa=true", "D", false,
       "get/urls?key=WIN10VN_1%26is_qa%3Dtrue&udid=D"},
      {"bytes above 127 and percent signs", "", "", "P\xC3\xA9%", false, "get/urls?key=WIN10VN_&udid=P%C3%A9%25"},
  };
  // The case's label is printed on a mismatch, since all cases share one expectation.
  for (const Case& c : cases) {
    EXPECT_EQ(BuildGateUrlFrom(c.key, c.version, c.device, c.qa), c.expected) << c.what;
  }
}

TEST(RequestNamesTest, PreDownloadGateUrl) {
  EXPECT_EQ(BuildPreDownloadGateUrlFrom("MY PC 7"), "pre_download?channel=VN&udid=MYPC7");
  // "/" and "?" are encoded too, as %2F and %3F.
  EXPECT_EQ(BuildPreDownloadGateUrlFrom("a/b?c"), "pre_download?channel=VN&udid=a%2Fb%3Fc");
}

}  // namespace
