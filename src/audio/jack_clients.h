// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <jack/jack.h>

namespace quellwyn::audio {

// Every JACK client of the program, the sound stream's and the MIDI keyboards', is opened and
// closed here.
//
// libjack keeps one flag for the whole process saying whether the server runs. Once any client
// hears that its server ended, the next jack_client_open() anywhere in the process first closes
// and frees every client still open, under whoever holds them. So no client is opened here while
// a client of ours that heard its server end is still open: the owners close theirs, and opening
// works again once the last one is closed. One window remains that no caller can close: libjack
// clears its flag a moment before it tells the client, and an open in that moment still frees
// the others.

// Called once per client, on one of libjack's threads, when its server goes away, with JACK's
// reason. Must return at once, and must not call into libjack.
using JackServerGone = void (*)(void* arg, const char* reason);

// Opens a client named `name` (JACK adds a number when the name is taken) on the running server,
// never starting one. Null when no server answers, or while a client of an ended server is still
// open. Waits for the server's reply: a frozen server holds it forever.
jack_client_t* OpenJackClient(const char* name, JackServerGone gone, void* arg);

// Closes a client from OpenJackClient; once it returns, none of its callbacks runs again. Waits
// for the server's reply too, unless the server has ended.
void CloseJackClient(jack_client_t* client);

// Whether a client of ours heard its server end and is still open: OpenJackClient refuses until
// it is closed.
bool JackClientOfAnEndedServerOpen();

}  // namespace quellwyn::audio
