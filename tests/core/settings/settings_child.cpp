// A helper process for the settings tests.
//   settings_child save-loop        saves the settings over and over, generation after generation,
//                                   printing "saved N" after each, until it is killed
//   settings_child write PREFIX N   writes N REG_DWORD values PREFIX0.. into Software\Concurrent
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
    CloseHeldKey(&key);
    return failures ? 1 : 0;
  }
  return 64;
}
