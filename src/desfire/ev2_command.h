// The commands of secure_command.h in an EV2 session: the command's data plain, MACed or
// enciphered as the mode says, the MAC over command, counter, TI, header and data appended
// (outside the plain mode), the counter moved on once the card has answered, and the answer's
// MAC checked (and its data deciphered) before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "desfire/native.h"

namespace vorlex::desfire {

// command || header || data in `mode`; joined receives every answer frame's data, MAC included.
// Returns the failure or the card's final status; on status 0 the counter has moved on. A counter
// at its end sends nothing and ends the session (RESULT_INTEGRITY_ERROR). With carries_key what
// follows the header goes as Params::Secret.
int Ev2Transact(Native& native, uint8_t command, const uint8_t* header, size_t header_n, const uint8_t* data,
                size_t n, int mode, common::SecretBytes& joined, std::vector<size_t>* frames = nullptr,
                ChainRule rule = {}, bool carries_key = false);

int Ev2SendEnciphered(Native& native, uint8_t command, const uint8_t* clear, size_t clear_n,
                      const uint8_t* data, size_t n, bool answer_mac, bool carries_key);
int Ev2Write(Native& native, uint8_t command, const uint8_t* header, size_t header_n, const uint8_t* data,
             size_t n, int mode);
// A read's mode is its answer's: the command goes MACed (plain in the plain mode). expected: the data
// length the command fixes, else -1; other data are an integrity failure.
int Ev2Read(Native& native, uint8_t command, const uint8_t* header, size_t header_n, int mode, long expected,
            uint8_t* out, size_t out_size, size_t* out_n);

// ChangeKey (0xC4) in its EV2 form, always enciphered: key_no_byte as the card wants it (a card
// master key's carries its type), the key in use sent itself (its answer has no MAC and the
// session ends), any other XORed with old_key.
int Ev2ChangeKey(Native& native, uint8_t key_no_byte, bool key_in_use, const uint8_t* new_key,
                 const uint8_t* old_key, uint8_t version);

}  // namespace vorlex::desfire
