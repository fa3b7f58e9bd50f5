// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup_warmup.h"

#include <fontconfig/fontconfig.h>

#include <QDBusConnection>

#include "audio/audio_source.h"

namespace quellwyn::app {

std::future<void> StartReadingFontConfiguration() {
  // FcInit loads the configuration Qt's font database then takes as fontconfig's current one.
  return std::async(std::launch::async, [] { FcInit(); });
}

std::future<void> StartConnectingSessionBus() {
  // One connection per process: the one made here is the one the accessibility bridge asks for.
  return std::async(std::launch::async, [] { QDBusConnection::sessionBus(); });
}

std::future<bool> StartAttaching(audio::AudioMixer& mixer, audio::AudioSource& source) {
  return std::async(std::launch::async, [&mixer, &source] { return mixer.attach(&source); });
}

}  // namespace quellwyn::app
