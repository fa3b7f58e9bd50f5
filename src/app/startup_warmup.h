// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Start-up work that would otherwise hold the interface thread up before the window shows. Each
// part starts on a thread of its own as soon as it can and is waited for just before the step
// that needs it; every future here waits for its thread when destroyed.

#include <future>

namespace quellwyn::audio {
class AudioMixer;
class AudioSource;
}  // namespace quellwyn::audio

namespace quellwyn::app {

// First thing in main, before the application object: fontconfig reads its configuration and
// its font caches, which Qt's font database would otherwise read at its first use. Wait for it
// before the first font is used, so that Qt does not read them a second time beside it.
std::future<void> StartReadingFontConfiguration();

// Once the application object exists: connects the session bus, which Qt's accessibility would
// otherwise connect at the window's first control, with the interface thread waiting for it.
std::future<void> StartConnectingSessionBus();

// Attaches `source` to `mixer` while the window is built: the opening of the sound server the
// attach waits for would otherwise hold up the window's output. Wait for it before the window
// opens its output, which then finds the source attached and the stream open; the answer is
// attach()'s (when every server failed, the window's own attach tries them again and tells the
// user).
std::future<bool> StartAttaching(audio::AudioMixer& mixer, audio::AudioSource& source);

}  // namespace quellwyn::app
