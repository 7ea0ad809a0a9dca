// The card families the emulator knows. Each registers its card kinds (and its family, so that a
// reader runs it with an empty field too) from its own Register function.
#pragma once

namespace vorlex::sim {

// Registers every family; safe to call any number of times, from any thread.
void RegisterFamilies();

void RegisterIso15693();
void RegisterIso14443A();
void RegisterIso14443B();
void RegisterIso14443_4();
void RegisterDesfire();
void RegisterNtag424();

}  // namespace vorlex::sim
