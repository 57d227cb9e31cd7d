// SPDX-License-Identifier: GPL-3.0-or-later
// The compositor's activation protocol through the Wayland client library and the protocol code
// generated at build time from its description (platform/window/CMakeLists.txt). Only the windowed
// side links this: the background roles' image answers no token (platform/headless/no_gui.cpp).
#include "platform/window/activation_token.h"

#include <poll.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "xdg-activation-v1-client-protocol.h"

namespace alvora {
namespace {

struct Exchange {
  uint32_t activation_name = 0;
  bool synced = false;
  bool done = false;
  std::string token;
};

void OnGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t) {
  if (interface && std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
    static_cast<Exchange*>(data)->activation_name = name;
  }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
void OnSynced(void* data, wl_callback*, uint32_t) {
  static_cast<Exchange*>(data)->synced = true;
}
void OnToken(void* data, xdg_activation_token_v1*, const char* token) {
  auto* exchange = static_cast<Exchange*>(data);
  exchange->done = true;
  if (token) exchange->token = token;
}

const wl_registry_listener kRegistryListener = {&OnGlobal, &OnGlobalRemove};
const wl_callback_listener kSyncListener = {&OnSynced};
const xdg_activation_token_v1_listener kTokenListener = {&OnToken};

// Reads and handles the compositor's events until the condition holds, an error, or the deadline.
bool DispatchUntil(wl_display* display, const bool& condition,
                   std::chrono::steady_clock::time_point deadline) {
  const int fd = wl_display_get_fd(display);
  while (!condition) {
    if (wl_display_get_error(display) != 0) return false;
    while (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) return false;
    }
    if (condition) {
      wl_display_cancel_read(display);
      break;
    }
    wl_display_flush(display);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      wl_display_cancel_read(display);
      return false;
    }
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left)) <= 0 || !(ready.revents & POLLIN)) {
      wl_display_cancel_read(display);
      if (ready.revents & (POLLERR | POLLHUP)) return false;
      continue;
    }
    if (wl_display_read_events(display) < 0) return false;
    if (wl_display_dispatch_pending(display) < 0) return false;
  }
  return true;
}

}  // namespace

std::string RequestActivationToken(int bound_ms) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!wayland || !*wayland) return std::string();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return std::string();
  Exchange exchange;
  wl_registry* registry = wl_display_get_registry(display);
  wl_callback* sync = wl_display_sync(display);
  xdg_activation_v1* activation = nullptr;
  xdg_activation_token_v1* token = nullptr;
  if (registry && sync) {
    wl_registry_add_listener(registry, &kRegistryListener, &exchange);
    wl_callback_add_listener(sync, &kSyncListener, &exchange);
    // The globals all arrive before the answer to the sync that followed the registry request.
    if (DispatchUntil(display, exchange.synced, deadline) && exchange.activation_name) {
      activation = static_cast<xdg_activation_v1*>(
          wl_registry_bind(registry, exchange.activation_name, &xdg_activation_v1_interface, 1));
    }
  }
  if (activation) token = xdg_activation_v1_get_activation_token(activation);
  if (token) {
    xdg_activation_token_v1_add_listener(token, &kTokenListener, &exchange);
    xdg_activation_token_v1_set_app_id(token, "alvora");
    xdg_activation_token_v1_commit(token);
    DispatchUntil(display, exchange.done, deadline);
    xdg_activation_token_v1_destroy(token);
  }
  if (activation) xdg_activation_v1_destroy(activation);
  if (sync) wl_callback_destroy(sync);
  if (registry) wl_registry_destroy(registry);
  wl_display_flush(display);
  wl_display_disconnect(display);
  return exchange.done ? exchange.token : std::string();
}

}  // namespace alvora
