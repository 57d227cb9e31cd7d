// SPDX-License-Identifier: GPL-3.0-or-later
// An ALSA control device whose one mixer control is set from the configuration that names it,
// so that a test can give `alvora-notifyd check` a default mixer that is muted, silent or on
// without a sound card:
//
//   ctl_type.alvora_test { lib "/path/libasound_module_ctl_alvora_test.so" }
//   ctl.!default { type alvora_test; control "Master"; switch on; volume 75 }
//
// The control offers "<control> Playback Switch" (unless `switch` is "none") and "<control>
// Playback Volume" (0 to 100, unless `volume` is "none"), two channels each; writes are kept.
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

struct Element {
  std::string name;
  bool is_switch = false;
  long value = 0;
};

struct TestMixer {
  snd_ctl_ext_t ext = {};
  std::vector<Element> elements;
  int pipe_fds[2] = {-1, -1};
};

TestMixer* Of(snd_ctl_ext_t* ext) {
  return static_cast<TestMixer*>(ext->private_data);
}

void Close(snd_ctl_ext_t* ext) {
  TestMixer* mixer = Of(ext);
  close(mixer->pipe_fds[0]);
  close(mixer->pipe_fds[1]);
  delete mixer;
}

int ElemCount(snd_ctl_ext_t* ext) {
  return static_cast<int>(Of(ext)->elements.size());
}

int ElemList(snd_ctl_ext_t* ext, unsigned int offset, snd_ctl_elem_id_t* id) {
  if (offset >= Of(ext)->elements.size()) return -EINVAL;
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, Of(ext)->elements[offset].name.c_str());
  return 0;
}

snd_ctl_ext_key_t FindElem(snd_ctl_ext_t* ext, const snd_ctl_elem_id_t* id) {
  const char* name = snd_ctl_elem_id_get_name(id);
  const std::vector<Element>& elements = Of(ext)->elements;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].name == name) return i;
  }
  return SND_CTL_EXT_KEY_NOT_FOUND;
}

int GetAttribute(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int* type, unsigned int* acc,
                 unsigned int* count) {
  if (key >= Of(ext)->elements.size()) return -EINVAL;
  *type = Of(ext)->elements[key].is_switch ? SND_CTL_ELEM_TYPE_BOOLEAN : SND_CTL_ELEM_TYPE_INTEGER;
  *acc = SND_CTL_EXT_ACCESS_READWRITE;
  *count = 2;
  return 0;
}

int GetIntegerInfo(snd_ctl_ext_t* /*ext*/, snd_ctl_ext_key_t /*key*/, long* low, long* high,
                   long* step) {
  *low = 0;
  *high = 100;
  *step = 1;
  return 0;
}

int ReadInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  if (key >= Of(ext)->elements.size()) return -EINVAL;
  value[0] = value[1] = Of(ext)->elements[key].value;
  return 0;
}

int WriteInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  if (key >= Of(ext)->elements.size()) return -EINVAL;
  const bool changed = Of(ext)->elements[key].value != value[0];
  Of(ext)->elements[key].value = value[0];
  return changed ? 1 : 0;
}

void SubscribeEvents(snd_ctl_ext_t* /*ext*/, int /*subscribe*/) {}

// No control ever changes by itself.
int ReadEvent(snd_ctl_ext_t* /*ext*/, snd_ctl_elem_id_t* /*id*/, unsigned int* /*mask*/) {
  return -EAGAIN;
}

const snd_ctl_ext_callback_t kCallbacks = [] {
  snd_ctl_ext_callback_t callbacks = {};
  callbacks.close = Close;
  callbacks.elem_count = ElemCount;
  callbacks.elem_list = ElemList;
  callbacks.find_elem = FindElem;
  callbacks.get_attribute = GetAttribute;
  callbacks.get_integer_info = GetIntegerInfo;
  callbacks.read_integer = ReadInteger;
  callbacks.write_integer = WriteInteger;
  callbacks.subscribe_events = SubscribeEvents;
  callbacks.read_event = ReadEvent;
  return callbacks;
}();

// A value of the configuration as text, whether it was written as a string or a number.
std::string Text(snd_config_t* node) {
  char* text = nullptr;
  if (snd_config_get_ascii(node, &text) < 0) return {};
  std::string result = text;
  std::free(text);
  return result;
}

}  // namespace

extern "C" {

SND_CTL_PLUGIN_DEFINE_FUNC(alvora_test) {
  (void)root;
  std::string control = "Master";
  std::string switch_state = "on";
  std::string volume = "75";
  snd_config_iterator_t i;
  snd_config_iterator_t next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* node = snd_config_iterator_entry(i);
    const char* id = nullptr;
    if (snd_config_get_id(node, &id) < 0) continue;
    if (std::strcmp(id, "comment") == 0 || std::strcmp(id, "type") == 0 ||
        std::strcmp(id, "hint") == 0)
      continue;
    if (std::strcmp(id, "control") == 0) {
      control = Text(node);
    } else if (std::strcmp(id, "switch") == 0) {
      switch_state = Text(node);
    } else if (std::strcmp(id, "volume") == 0) {
      volume = Text(node);
    } else {
      SNDERR("Unknown field %s", id);
      return -EINVAL;
    }
  }

  auto* mixer = new (std::nothrow) TestMixer;
  if (!mixer) return -ENOMEM;
  if (switch_state != "none")
    mixer->elements.push_back({control + " Playback Switch", true, switch_state == "on" ? 1 : 0});
  if (volume != "none")
    mixer->elements.push_back({control + " Playback Volume", false, std::atol(volume.c_str())});
  // The library polls the device's descriptor; one that never becomes readable will do.
  if (pipe(mixer->pipe_fds) < 0) {
    delete mixer;
    return -errno;
  }
  snd_ctl_ext_t& ext = mixer->ext;
  ext.version = SND_CTL_EXT_VERSION;
  ext.card_idx = 0;
  std::strncpy(ext.id, "AlvoraTest", sizeof(ext.id) - 1);
  std::strncpy(ext.driver, "alvora_test", sizeof(ext.driver) - 1);
  std::strncpy(ext.name, "Alvora test mixer", sizeof(ext.name) - 1);
  std::strncpy(ext.longname, "Alvora test mixer", sizeof(ext.longname) - 1);
  std::strncpy(ext.mixername, "Alvora test mixer", sizeof(ext.mixername) - 1);
  ext.poll_fd = mixer->pipe_fds[0];
  ext.callback = &kCallbacks;
  ext.private_data = mixer;
  const int created = snd_ctl_ext_create(&ext, name, mode);
  if (created < 0) {
    close(mixer->pipe_fds[0]);
    close(mixer->pipe_fds[1]);
    delete mixer;
    return created;
  }
  *handlep = ext.handle;
  return 0;
}

SND_CTL_PLUGIN_SYMBOL(alvora_test)

}  // extern "C"
