// The unit tests start as the programs do: the XML library prepared once,
// with the program's own windows-1250 converter.
#include <gtest/gtest.h>

#include "requests/xml_document.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  requests::initXmlLibrary();
  return RUN_ALL_TESTS();
}
