#pragma once
#include <string>
#include <string_view>

namespace files {

// How a value is written: as its UTF-8 text, or as the Base64 text of its
// bytes, made piece by piece while the file is written so that a large
// answer is never held a second time as text.
enum class ValueForm { Text, Base64 };

// A key of an INI file and the value it is set to.
struct IniEntry {
  std::string key;
  std::string_view value;  // not owned: it must outlive the edit
  ValueForm form = ValueForm::Text;
};

}  // namespace files
