// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/jack_clients.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace quellwyn::audio {
namespace {

void IgnoreJackText(const char*) {}

// What the owner of a client asked to hear when its server ends.
struct Watch {
  JackServerGone gone;
  void* arg;
};

struct Clients {
  std::mutex mutex;
  // Under the mutex: our clients open, and those being opened (libjack counts them as open from
  // the start of the open).
  int open = 0;
  std::map<jack_client_t*, std::unique_ptr<Watch>> watches;
  // Set on libjack's threads, which must not wait for the mutex: a client closing stops its
  // notification thread by cancelling it.
  std::atomic<bool> serverEnded{false};
};

// Never destroyed: a client of an ended server is closed on a thread of its own a moment later,
// which may come in while the program ends.
Clients& TheClients() {
  static Clients& clients = *new Clients;
  return clients;
}

void OnShutdown(jack_status_t /*code*/, const char* reason, void* arg) {
  TheClients().serverEnded.store(true);
  const auto* watch = static_cast<const Watch*>(arg);
  if (watch->gone != nullptr) watch->gone(watch->arg, reason != nullptr ? reason : "");
}

}  // namespace

jack_client_t* OpenJackClient(const char* name, JackServerGone gone, void* arg) {
  static std::once_flag quiet;
  // libjack explains on stderr every time no server answers, and when a server ends.
  std::call_once(quiet, [] {
    jack_set_error_function(IgnoreJackText);
    jack_set_info_function(IgnoreJackText);
  });
  Clients& clients = TheClients();
  {
    std::lock_guard lock(clients.mutex);
    if (clients.open == 0) clients.serverEnded.store(false);
    if (clients.serverEnded.load()) return nullptr;
    ++clients.open;
  }
  auto watch = std::make_unique<Watch>(Watch{gone, arg});
  jack_client_t* client = jack_client_open(name, JackNoStartServer, nullptr);
  std::lock_guard lock(clients.mutex);
  if (client == nullptr) {
    --clients.open;
    return nullptr;
  }
  // Before anything else can happen to it: a client that does not hear its server end would be
  // freed under its owner by the next open.
  jack_on_info_shutdown(client, OnShutdown, watch.get());
  clients.watches[client] = std::move(watch);
  return client;
}

void CloseJackClient(jack_client_t* client) {
  if (client == nullptr) return;
  jack_client_close(client);
  Clients& clients = TheClients();
  std::lock_guard lock(clients.mutex);
  clients.watches.erase(client);
  --clients.open;
}

bool JackClientOfAnEndedServerOpen() {
  Clients& clients = TheClients();
  std::lock_guard lock(clients.mutex);
  return clients.open > 0 && clients.serverEnded.load();
}

}  // namespace quellwyn::audio
