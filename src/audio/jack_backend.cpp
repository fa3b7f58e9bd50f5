// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/jack_backend.h"

#include <jack/jack.h>
#include <jack/metadata.h>
#include <jack/uuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "audio/audio_source.h"
#include "audio/jack_clients.h"
#include "log/log.h"

namespace quellwyn::audio {
namespace {

// Whether a jackd's socket is where libjack knocks: Debian's libjack keeps its servers' sockets in
// /dev/shm, named after the server (JACK_DEFAULT_SERVER, else "default") and, unless the server
// is shared between users (JACK_PROMISCUOUS_SERVER), the user. A socket left by a killed jackd
// passes, and the open then fails at once.
bool ServerSocketExists() {
  const char* server = std::getenv("JACK_DEFAULT_SERVER");
  std::string name = server != nullptr && *server ? server : "default";
  std::replace(name.begin(), name.end(), '/', '_');
  std::string path = "/dev/shm/jack_" + name;
  if (std::getenv("JACK_PROMISCUOUS_SERVER") == nullptr) path += "_" + std::to_string(geteuid());
  path += "_0";
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Calls that overran their limit and still wait for the server. While one does, a new open or
// probe would only queue behind it in libjack: they report the server slow at once instead of
// leaving one more thread behind every retry.
std::atomic<int> stuckCalls{0};

// Runs `work` on a thread of its own and waits up to `limit` for it. One that overruns is left
// to finish by itself, and then runs `undo`, as its caller has given up on it. Returns whether
// `work` finished in time.
bool CallWithin(std::chrono::milliseconds limit, std::function<void()> work,
                std::function<void()> undo) {
  struct Call {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
  };
  auto call = std::make_shared<Call>();
  std::thread thread([call, work = std::move(work), undo = std::move(undo)] {
    work();
    bool abandoned = false;
    {
      std::lock_guard lock(call->mutex);
      call->finished = true;
      abandoned = call->abandoned;
    }
    call->done.notify_all();
    if (abandoned) {
      undo();
      stuckCalls.fetch_sub(1);
    }
  });
  std::unique_lock lock(call->mutex);
  if (call->done.wait_for(lock, limit, [&] { return call->finished; })) {
    lock.unlock();
    thread.join();
    return true;
  }
  call->abandoned = true;
  stuckCalls.fetch_add(1);
  lock.unlock();
  thread.detach();
  return false;
}

// The rate of the server last refused, so that a retry every two seconds says it once.
std::atomic<jack_nframes_t> refusedRate{0};

}  // namespace

// The client and what its callbacks share with the backend. Kept alive by whichever thread still
// has to close the client: the backend's, or one left waiting for a frozen server.
struct JackBackend::Session {
  AudioClient* audio = nullptr;
  // Written by the thread that opens the client, read by the backend once that has finished.
  jack_client_t* client = nullptr;
  jack_port_t* left = nullptr;
  jack_port_t* right = nullptr;

  // Render and report a loss only while live: set once the open succeeded, cleared by close.
  // Each callback counts itself in before it looks, so that Mute() can wait for one already past
  // the look (every side stores before it loads: sequentially consistent).
  std::atomic<bool> live{false};
  std::atomic<int> inCallback{0};
  std::atomic<bool> ended{false};
  // Taken by whichever comes first: the loss reported, or the open failing for it.
  std::atomic<bool> endHandled{false};
  std::atomic<int> xruns{0};
  std::atomic<int> period{0};

  void Mute() {
    live.store(false);
    while (inCallback.load() != 0) std::this_thread::yield();
  }

  static int Process(jack_nframes_t frames, void* self) {
    auto& s = *static_cast<Session*>(self);
    auto* left = static_cast<float*>(jack_port_get_buffer(s.left, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(s.right, frames));
    s.inCallback.fetch_add(1);
    if (s.live.load()) {
      s.audio->render(left, right, static_cast<int>(frames));
    } else {
      std::fill_n(left, frames, 0.0f);
      std::fill_n(right, frames, 0.0f);
    }
    s.inCallback.fetch_sub(1);
    return 0;
  }

  static void Gone(void* self, const char* reason) {
    auto& s = *static_cast<Session*>(self);
    s.ended.store(true);
    s.inCallback.fetch_add(1);
    if (s.live.load() && !s.endHandled.exchange(true))
      s.audio->lost(*reason != '\0' ? reason : "the JACK server ended");
    s.inCallback.fetch_sub(1);
  }

  // On the opening thread: the client, its ports and callbacks, running and connected.
  void Open() {
    client = OpenJackClient(kClientName, &Session::Gone, this);
    if (client == nullptr) return;
    const jack_nframes_t rate = jack_get_sample_rate(client);
    if (rate != static_cast<jack_nframes_t>(AudioMixer::kSampleRate)) {
      if (refusedRate.exchange(rate) != rate)
        log::Line("audio", "the JACK server runs at %u Hz, the piano only at %d Hz: not used", rate,
                  AudioMixer::kSampleRate);
      Close();
      return;
    }
    refusedRate.store(0);
    left = jack_port_register(client, kLeftPort, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    right = jack_port_register(client, kRightPort, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    period.store(static_cast<int>(jack_get_buffer_size(client)));
    const bool running = left != nullptr && right != nullptr &&
                         jack_set_process_callback(client, &Session::Process, this) == 0 &&
                         jack_set_xrun_callback(
                             client,
                             [](void* self) {
                               static_cast<Session*>(self)->xruns.fetch_add(1);
                               return 0;
                             },
                             this) == 0 &&
                         jack_set_buffer_size_callback(
                             client,
                             [](jack_nframes_t frames, void* self) {
                               static_cast<Session*>(self)->period.store(static_cast<int>(frames));
                               return 0;
                             },
                             this) == 0 &&
                         jack_activate(client) == 0;
    if (!running) {
      log::Line("audio", "the JACK server did not take the piano's ports");
      Close();
      return;
    }
    ShowPrettyNames();
    ConnectToPlayback();
  }

  // For a patchbay that reads JACK's metadata (Carla, qpwgraph); the others show the names.
  void ShowPrettyNames() {
    char* text = jack_get_uuid_for_client_name(client, jack_get_client_name(client));
    jack_uuid_t uuid{};
    if (text != nullptr && jack_uuid_parse(text, &uuid) == 0)
      jack_set_property(client, uuid, JACK_METADATA_PRETTY_NAME, "电子琴", nullptr);
    jack_free(text);
    jack_set_property(client, jack_port_uuid(left), JACK_METADATA_PRETTY_NAME, "左声道", nullptr);
    jack_set_property(client, jack_port_uuid(right), JACK_METADATA_PRETTY_NAME, "右声道", nullptr);
  }

  // To the first two of the sound card's outputs; a card with one takes both.
  void ConnectToPlayback() {
    const char** playback = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsPhysical | JackPortIsInput);
    if (playback == nullptr || playback[0] == nullptr) {
      log::Line("audio", "JACK has no playback port; connect %s:%s and %s by hand",
                jack_get_client_name(client), kLeftPort, kRightPort);
    } else {
      const char* toRight = playback[1] != nullptr ? playback[1] : playback[0];
      for (const auto& [port, to] : {std::pair{left, playback[0]}, std::pair{right, toRight}}) {
        const int result = jack_connect(client, jack_port_name(port), to);
        if (result != 0 && result != EEXIST)
          log::Line("audio", "JACK did not connect %s to %s", jack_port_name(port), to);
      }
    }
    jack_free(playback);
  }

  void Close() {
    CloseJackClient(client);
    client = nullptr;
  }
};

JackBackend::JackBackend() = default;

JackBackend::~JackBackend() {
  close();
}

bool JackBackend::open(AudioClient& client) {
  close();
  timedOut_ = false;
  if (!ServerSocketExists()) return false;
  if (stuckCalls.load() > 0) {
    timedOut_ = true;
    return false;
  }
  auto session = std::make_shared<Session>();
  session->audio = &client;
  if (!CallWithin(
          kAnswerLimit, [session] { session->Open(); }, [session] { session->Close(); })) {
    timedOut_ = true;
    return false;
  }
  if (session->client == nullptr) return false;
  session_ = session;
  session->live.store(true);
  // A server that ended while the client opened has not been reported: the open fails instead.
  if (session->ended.load() && !session->endHandled.exchange(true)) {
    close();
    return false;
  }
  const int frames = session->period.load();
  char text[96];
  std::snprintf(text, sizeof text, "JACK %s, %d frames, %.1f ms", jack_get_version_string(), frames,
                frames * 1000.0 / AudioMixer::kSampleRate);
  description_ = text;
  return true;
}

void JackBackend::close() {
  if (!session_) return;
  const std::shared_ptr<Session> session = std::move(session_);
  session->Mute();
  if (session->ended.load()) {
    // An ending jackd still writes to its clients for a while, and one closed under it killed it
    // with SIGPIPE before it had freed its shared memory (six stops in fourteen). Without a server
    // the close is quick; until it is done no other client of the program opens
    // (jack_clients.h).
    std::thread([session] {
      std::this_thread::sleep_for(kEndedServerGrace);
      session->Close();
    }).detach();
  } else if (!CallWithin(
                 kCloseLimit, [session] { session->Close(); }, [] {})) {
    log::Line("audio", "the JACK server does not answer; its client is left to close later");
  }
  // Never drop silently: a stream that missed cycles says how often, once, when it ends.
  if (const int n = session->xruns.load(); n > 0 && !description_.empty())
    log::Line("audio", "JACK reported %d xruns while the piano played", n);
  description_.clear();
}

bool JackBackend::probe() {
  timedOut_ = false;
  if (!ServerSocketExists()) return false;
  if (stuckCalls.load() > 0) {
    timedOut_ = true;
    return false;
  }
  // Answered with the rate it runs at: a server the piano cannot play through is no reason to
  // leave the stream it plays through.
  auto rate = std::make_shared<std::atomic<jack_nframes_t>>(0);
  const bool inTime = CallWithin(
      kAnswerLimit,
      [rate] {
        if (jack_client_t* client = OpenJackClient(kClientName, nullptr, nullptr)) {
          rate->store(jack_get_sample_rate(client));
          CloseJackClient(client);
        }
      },
      [] {});
  timedOut_ = !inTime;
  return inTime && rate->load() == static_cast<jack_nframes_t>(AudioMixer::kSampleRate);
}

int JackBackend::dropouts() const {
  return session_ ? session_->xruns.load() : 0;
}

int JackBackend::periodFrames() const {
  return session_ ? session_->period.load() : 0;
}

}  // namespace quellwyn::audio
