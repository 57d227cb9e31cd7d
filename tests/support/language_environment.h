// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's language variables set for one scope of a test and put back at its end.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace test_support {

// Sets the variables named in values and unsets the other language variables (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG); the destructor restores all four as they were.
class LanguageEnvironment {
 public:
  explicit LanguageEnvironment(const std::map<std::string, std::string>& values) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      auto it = values.find(name);
      if (it != values.end())
        setenv(name, it->second.c_str(), 1);
      else
        unsetenv(name);
    }
  }
  // Just one variable set.
  LanguageEnvironment(const char* name, const std::string& value)
      : LanguageEnvironment(std::map<std::string, std::string>{{name, value}}) {}
  ~LanguageEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  LanguageEnvironment(const LanguageEnvironment&) = delete;
  LanguageEnvironment& operator=(const LanguageEnvironment&) = delete;

  // "LANG=de_DE " and so on, for a test's trace.
  static std::string Describe(const std::map<std::string, std::string>& values) {
    std::string text;
    for (const auto& [name, value] : values) text += name + "=" + value + " ";
    return text;
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace test_support
