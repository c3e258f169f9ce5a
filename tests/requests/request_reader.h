#pragma once
// Reads a sent request the way the service does, with libxml2's XPath and
// OpenSSL's and zlib's own functions, apart from the program's extraction,
// digest and checksum code, so that the expectations do not come from the
// code under test.
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

// The text of the first element of that local name, whatever its
// namespace and prefix; empty when there is none.
inline std::string elementText(const std::string& xml, const std::string& localName) {
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "request", nullptr, XML_PARSE_NONET), xmlFreeDoc);
  if (!doc) return "(not well-formed)";
  std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(doc.get()),
                                                                           xmlXPathFreeContext);
  const std::string path = "string((//*[local-name()='" + localName + "'])[1])";
  std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> found(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path.c_str()), context.get()), xmlXPathFreeObject);
  return found && found->stringval != nullptr ? reinterpret_cast<const char*>(found->stringval) : "";
}

inline std::string upperHexDigest(const EVP_MD* md, const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, md, nullptr);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", digest[i]);
    hex += pair;
  }
  return hex;
}

inline std::string sha512Of(const std::string& text) { return upperHexDigest(EVP_sha512(), text); }
inline std::string sha3Of(const std::string& text) { return upperHexDigest(EVP_sha3_512(), text); }

inline std::string crc32Of(const std::string& ascii) {
  return std::to_string(crc32(0, reinterpret_cast<const Bytef*>(ascii.data()), static_cast<uInt>(ascii.size())));
}

inline std::string base64Of(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

inline std::string decodeBase64(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(static_cast<std::size_t>(n) - (text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0));
  return out;
}

// The signature time of a timestamp: its first fourteen digits.
inline std::string signatureTimeOf(const std::string& timestamp) {
  std::string digits;
  for (const char c : timestamp) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits.substr(0, 14);
}

// How far the timestamp "yyyy-MM-ddTHH:mm:ss.000Z" lies from the test's own
// reading of the true UTC clock.
inline long secondsFromNow(const std::string& timestamp) {
  std::tm tm{};
  if (std::sscanf(timestamp.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.000Z", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec) != 6) {
    return 1L << 30;
  }
  const auto day = std::chrono::sys_days{std::chrono::year{tm.tm_year} / tm.tm_mon / tm.tm_mday};
  const long stamped = static_cast<long>(day.time_since_epoch().count()) * 86400 + tm.tm_hour * 3600L +
                       tm.tm_min * 60L + tm.tm_sec;
  const long now = static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  return stamped - now;
}
