// SPDX-License-Identifier: GPL-3.0-or-later
// The Wayland client library is opened at run time: the background roles link this file without
// any display library, and a desktop without Wayland has none to open. The few requests needed
// are marshalled by opcode, with the protocol's interfaces described here.
#include "platform/window/activation_token.h"

#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace alvora {
namespace {

// The client library's descriptions of an interface and of one of its messages.
struct WaylandMessage {
  const char* name;
  const char* signature;
  const struct WaylandInterface* const* types;
};
struct WaylandInterface {
  const char* name;
  int version;
  int method_count;
  const WaylandMessage* methods;
  int event_count;
  const WaylandMessage* events;
};
struct Proxy;  // wl_display, wl_registry, wl_callback and the protocol's objects alike

constexpr uint32_t kMarshalDestroy = 1;  // WL_MARSHAL_FLAG_DESTROY
constexpr uint32_t kDisplaySync = 0, kDisplayGetRegistry = 1, kRegistryBind = 0;
constexpr uint32_t kActivationDestroy = 0, kActivationGetToken = 1;
constexpr uint32_t kTokenSetAppId = 1, kTokenCommit = 3, kTokenDestroy = 4;

const WaylandInterface* const kNoTypes[] = {nullptr, nullptr};
extern const WaylandInterface kTokenInterface;
const WaylandInterface* const kTokenTypes[] = {&kTokenInterface};
const WaylandMessage kTokenRequests[] = {{"set_serial", "uo", kNoTypes},
                                         {"set_app_id", "s", kNoTypes},
                                         {"set_surface", "o", kNoTypes},
                                         {"commit", "", kNoTypes},
                                         {"destroy", "", kNoTypes}};
const WaylandMessage kTokenEvents[] = {{"done", "s", kNoTypes}};
const WaylandInterface kTokenInterface = {
    "xdg_activation_token_v1", 1, 5, kTokenRequests, 1, kTokenEvents};
const WaylandMessage kActivationRequests[] = {{"destroy", "", kNoTypes},
                                              {"get_activation_token", "n", kTokenTypes},
                                              {"activate", "so", kNoTypes}};
const WaylandInterface kActivationInterface = {"xdg_activation_v1", 1, 3,
                                               kActivationRequests, 0, nullptr};

struct Library {
  Proxy* (*connect)(const char*) = nullptr;
  void (*disconnect)(Proxy*) = nullptr;
  int (*get_fd)(Proxy*) = nullptr;
  int (*flush)(Proxy*) = nullptr;
  int (*prepare_read)(Proxy*) = nullptr;
  int (*read_events)(Proxy*) = nullptr;
  void (*cancel_read)(Proxy*) = nullptr;
  int (*dispatch_pending)(Proxy*) = nullptr;
  int (*get_error)(Proxy*) = nullptr;
  Proxy* (*marshal_flags)(Proxy*, uint32_t, const WaylandInterface*, uint32_t, uint32_t,
                          ...) = nullptr;
  int (*add_listener)(Proxy*, void (**)(void), void*) = nullptr;
  void (*destroy)(Proxy*) = nullptr;
  uint32_t (*get_version)(Proxy*) = nullptr;
  const WaylandInterface* registry_interface = nullptr;
  const WaylandInterface* callback_interface = nullptr;

  template <typename T>
  bool Bind(void* handle, const char* name, T* out) {
    *out = reinterpret_cast<T>(dlsym(handle, name));
    return *out != nullptr;
  }
  bool Open() {
    void* handle = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    return Bind(handle, "wl_display_connect", &connect) &&
           Bind(handle, "wl_display_disconnect", &disconnect) &&
           Bind(handle, "wl_display_get_fd", &get_fd) && Bind(handle, "wl_display_flush", &flush) &&
           Bind(handle, "wl_display_prepare_read", &prepare_read) &&
           Bind(handle, "wl_display_read_events", &read_events) &&
           Bind(handle, "wl_display_cancel_read", &cancel_read) &&
           Bind(handle, "wl_display_dispatch_pending", &dispatch_pending) &&
           Bind(handle, "wl_display_get_error", &get_error) &&
           Bind(handle, "wl_proxy_marshal_flags", &marshal_flags) &&
           Bind(handle, "wl_proxy_add_listener", &add_listener) &&
           Bind(handle, "wl_proxy_destroy", &destroy) &&
           Bind(handle, "wl_proxy_get_version", &get_version) &&
           Bind(handle, "wl_registry_interface", &registry_interface) &&
           Bind(handle, "wl_callback_interface", &callback_interface);
  }
};

struct Exchange {
  uint32_t activation_name = 0;
  bool synced = false;
  bool done = false;
  std::string token;
};

void OnGlobal(void* data, Proxy*, uint32_t name, const char* interface, uint32_t) {
  if (interface && std::strcmp(interface, kActivationInterface.name) == 0) {
    static_cast<Exchange*>(data)->activation_name = name;
  }
}
void OnGlobalRemove(void*, Proxy*, uint32_t) {}
void OnSynced(void* data, Proxy*, uint32_t) {
  static_cast<Exchange*>(data)->synced = true;
}
void OnToken(void* data, Proxy*, const char* token) {
  auto* exchange = static_cast<Exchange*>(data);
  exchange->done = true;
  if (token) exchange->token = token;
}

void (*registry_listener[])(void) = {reinterpret_cast<void (*)(void)>(&OnGlobal),
                                     reinterpret_cast<void (*)(void)>(&OnGlobalRemove)};
void (*callback_listener[])(void) = {reinterpret_cast<void (*)(void)>(&OnSynced)};
void (*token_listener[])(void) = {reinterpret_cast<void (*)(void)>(&OnToken)};

// Reads and handles the compositor's events until the condition holds, an error, or the deadline.
bool DispatchUntil(const Library& wl, Proxy* display, const bool& condition,
                   std::chrono::steady_clock::time_point deadline) {
  const int fd = wl.get_fd(display);
  while (!condition) {
    if (wl.get_error(display) != 0) return false;
    while (wl.prepare_read(display) != 0) {
      if (wl.dispatch_pending(display) < 0) return false;
    }
    if (condition) {
      wl.cancel_read(display);
      break;
    }
    wl.flush(display);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      wl.cancel_read(display);
      return false;
    }
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left)) <= 0 || !(ready.revents & POLLIN)) {
      wl.cancel_read(display);
      if (ready.revents & (POLLERR | POLLHUP)) return false;
      continue;
    }
    if (wl.read_events(display) < 0) return false;
    if (wl.dispatch_pending(display) < 0) return false;
  }
  return true;
}

}  // namespace

std::string LauncherActivationToken() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (const char* value = std::getenv(name); value && *value) return value;
  }
  return std::string();
}

std::string RequestActivationToken(int bound_ms) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!wayland || !*wayland) return std::string();
  static Library wl;
  static const bool opened = wl.Open();
  if (!opened) return std::string();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  Proxy* display = wl.connect(nullptr);
  if (!display) return std::string();
  Exchange exchange;
  const uint32_t display_version = wl.get_version(display);
  Proxy* registry = wl.marshal_flags(display, kDisplayGetRegistry, wl.registry_interface,
                                     display_version, 0, nullptr);
  Proxy* sync =
      wl.marshal_flags(display, kDisplaySync, wl.callback_interface, display_version, 0, nullptr);
  Proxy* activation = nullptr;
  Proxy* token = nullptr;
  if (registry && sync) {
    wl.add_listener(registry, registry_listener, &exchange);
    wl.add_listener(sync, callback_listener, &exchange);
    // The globals all arrive before the answer to the sync that followed the registry request.
    if (DispatchUntil(wl, display, exchange.synced, deadline) && exchange.activation_name) {
      activation =
          wl.marshal_flags(registry, kRegistryBind, &kActivationInterface, 1, 0,
                           exchange.activation_name, kActivationInterface.name, 1u, nullptr);
    }
  }
  if (activation) {
    token = wl.marshal_flags(activation, kActivationGetToken, &kTokenInterface, 1, 0, nullptr);
  }
  if (token) {
    wl.add_listener(token, token_listener, &exchange);
    wl.marshal_flags(token, kTokenSetAppId, nullptr, 1, 0, "alvora");
    wl.marshal_flags(token, kTokenCommit, nullptr, 1, 0);
    DispatchUntil(wl, display, exchange.done, deadline);
    wl.marshal_flags(token, kTokenDestroy, nullptr, 1, kMarshalDestroy);
  }
  if (activation) wl.marshal_flags(activation, kActivationDestroy, nullptr, 1, kMarshalDestroy);
  if (sync) wl.destroy(sync);
  if (registry) wl.destroy(registry);
  wl.flush(display);
  wl.disconnect(display);
  return exchange.done ? exchange.token : std::string();
}

}  // namespace alvora
