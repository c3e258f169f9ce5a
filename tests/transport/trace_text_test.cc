#include "transport/trace_text.h"

#include <gtest/gtest.h>

namespace {

TEST(TraceText, RedactsEscapesAndSplitsLines) {
  struct Case { const char* name; std::string prefix, data, shown; } cases[] = {
      {"header line", "< ", "HTTP/1.1 200 OK\r\n", "< HTTP/1.1 200 OK\n"},
      {"info line", "* ", "Connected to 127.0.0.1\n", "* Connected to 127.0.0.1\n"},
      {"block of header lines, each prefixed", "> ", "POST /a HTTP/1.1\r\nHost: h\r\n\r\n",
       "> POST /a HTTP/1.1\n> Host: h\n> \n"},
      {"proxy credentials in an info line", "* ",
       "Uses proxy env variable https_proxy == 'http://alice:Pr0xy-S3cret@127.0.0.1:3128'\n",
       "* Uses proxy env variable https_proxy == 'http://[redacted]@127.0.0.1:3128'\n"},
      {"password holding @ and :", "* ", "via http://a:b@c:d@proxy/x and https://u@h\n",
       "* via http://[redacted]@proxy/x and https://[redacted]@h\n"},
      {"URL without userinfo untouched", "* ", "http://proxy:3128/a@b\n", "* http://proxy:3128/a@b\n"},
      {"Proxy-Authorization value", "> ", "CONNECT h:443 HTTP/1.1\r\nProxy-Authorization: Basic YWxpY2U6cHc=\r\n",
       "> CONNECT h:443 HTTP/1.1\n> Proxy-Authorization: [redacted]\n"},
      {"Authorization in any letter case", "> ", "authorization: Bearer abc\r\n", "> Authorization: [redacted]\n"},
      {"escape sequences and stray controls", "< ", "X-Note: \x1b]0;t\x07\x1b[2Jred\rmore\x7f\ttab\r\n",
       "< X-Note: \\x1B]0;t\\x07\\x1B[2Jred\\x0Dmore\\x7F\ttab\n"},
      {"NUL inside a line", "< ", std::string("a\0b\n", 4), "< a\\x00b\n"},
      {"last line without line end", "* ", "partial", "* partial\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(transport::traceText(c.prefix, c.data), c.shown) << c.name;
}

}  // namespace
