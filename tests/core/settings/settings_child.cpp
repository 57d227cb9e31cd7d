// SPDX-License-Identifier: GPL-3.0-or-later
// A helper process for the settings tests.
//   settings_child save-loop        saves the settings over and over, generation after generation,
//                                   printing "saved N" after each, until it is killed
//   settings_child save N           saves generation N once
//   settings_child save-held N      saves generation N while another handle of the settings key
//                                   stays open, prints "held" and waits to be killed
//   settings_child load             loads and prints "generation N" (-1: not one generation's)
//   settings_child write PREFIX N   writes N REG_DWORD values PREFIX0.. into Software\Concurrent
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "core/registry_key.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "platform/base/text.h"
#include "tests/core/settings/generation.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "save-loop") == 0) {
    for (int generation = 1;; ++generation) {
      FillGeneration(generation);
      SaveSettings();
      std::printf("saved %d\n", generation);
      std::fflush(stdout);
    }
  }
  if (argc == 3 && std::strcmp(argv[1], "save") == 0) {
    FillGeneration(std::atoi(argv[2]));
    SaveSettings();
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "save-held") == 0) {
    HKEY held = nullptr;
    if (CreateHeldKey(&held, HKEY_CURRENT_USER, SETTINGS_KEY_PATH) != ERROR_SUCCESS) return 2;
    FillGeneration(std::atoi(argv[2]));
    SaveSettings();
    std::printf("held\n");
    std::fflush(stdout);
    for (;;) pause();
  }
  if (argc == 2 && std::strcmp(argv[1], "load") == 0) {
    LoadSettings();
    std::printf("generation %d\n", WholeGeneration());
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
    HKEY key = nullptr;
    LONG created = CreateHeldKey(&key, HKEY_CURRENT_USER, u"Software\\Concurrent");
    if (created != ERROR_SUCCESS) {
      std::fprintf(stderr, "settings_child: cannot create the key: error %ld\n",
                   static_cast<long>(created));
      return 2;
    }
    int count = std::atoi(argv[3]);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
      std::u16string name = alvora::FromUtf8(argv[2] + std::to_string(i));
      if (WriteDwordValue(key, name.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS) ++failures;
    }
    // The values are committed as the key closes.
    if (RegCloseKey(key) != ERROR_SUCCESS) ++failures;
    return failures ? 1 : 0;
  }
  return 64;
}
