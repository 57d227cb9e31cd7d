// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer: arbitrary bytes as a .reg file for alvora-reg's import. A file that parses must
// write back (section by section) into text that parses to the same sections.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/alvora-reg/reg_text.h"

namespace {

bool Same(const std::vector<alvora::reg::RegSection>& a,
          const std::vector<alvora::reg::RegSection>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].sub_key != b[i].sub_key || a[i].values.size() != b[i].values.size()) return false;
    for (size_t j = 0; j < a[i].values.size(); ++j) {
      const auto& x = a[i].values[j];
      const auto& y = b[i].values[j];
      if (x.name != y.name || x.type != y.type || x.data != y.data) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<alvora::reg::RegSection> sections;
  std::string why;
  if (!alvora::reg::ParseRegFile(bytes, &sections, &why)) return 0;

  // Only sections that set values have a written form; removals are not part of an export.
  std::vector<alvora::reg::RegSection> kept;
  std::string text = alvora::reg::kRegFileHeader;
  for (const auto& section : sections) {
    if (section.remove || !section.removed_values.empty()) continue;
    for (const auto& value : section.values) {
      alvora::reg::QueryText(value);
    }
    text += alvora::reg::FormatRegSection(section.sub_key, section.values);
    kept.push_back(section);
  }
  std::vector<alvora::reg::RegSection> again;
  if (!alvora::reg::ParseRegFile(text, &again, &why)) std::abort();
  if (!Same(kept, again)) std::abort();
  return 0;
}
