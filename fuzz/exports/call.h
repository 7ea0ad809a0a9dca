// One call of an export with arguments drawn from the input: the argument slots described by the
// export's argument string, exact-size caller buffers, and the rules for what the call may write.
//
// An argument string is one token per parameter, in order, then the need token:
//   a        ComAdr: 1 byte in, never written       i      an int (mostly one byte, sometimes wide)
//   p        a port index (mostly the open one)     s      an IPv4 address text
//   c<max>   a count -2..max                        u<max> a count 0..max
//   in<N>    an input buffer of N bytes (contents drawn; never written)
//   o<N>     an output buffer of N bytes            io<N>  an in/out buffer of N bytes
//   e        ErrorCode: written only on the family's error status
// A leading '*' keeps a buffer from ever being passed as null (findings the library has yet to
// mend, marked FINDING in the table). Buffers may carry a rule: no suffix - written only on RESULT_OK; '!' -
// on any result; '~' - on RESULT_OK or when the reader's status is passed through. N is a sum of products of
// numbers and references to other slots: @k the int of slot k (0-4096), %k its low 8 bits, $k / &k the read /
// write block size the State in slot k selects, #k the 3-byte most-significant-first length in slot k. An
// output may end in '=' and an offset: on RESULT_OK it holds the answer's payload bytes from there. The need
// token: '>' and the payload bytes a RESULT_OK answer must hold (an expression as above), or '>-' where
// RESULT_OK proves nothing about an answer (building blocks, calls without a reader).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorlex::fuzz {

struct Slot {
  char kind = 'i';  // a i p s c u I (in) O (out) B (in/out) e
  char rule = ' ';
  int value = 0;
  const char* text = nullptr;
  std::unique_ptr<unsigned char[]> storage;
  unsigned char* buffer = nullptr;  // null when the draw passed a null pointer
  size_t size = 0;
  std::vector<unsigned char> before;
};

struct Call {
  std::vector<Slot> slots;
};

// The families' rules for ErrorCode and for what RESULT_OK proves.
enum class Family : uint8_t {
  kNone,      // no reader answer behind the result
  kReader,    // reader control
  kVicinity,  // ISO15693 (error status 0x0F)
  kIcode,     // ICODE UID and ISO18000-3 mode 3
  kTypeA,     // ISO14443A and Mifare (0x10)
  kTypeB,     // ISO14443B (0x1B)
  kSri,       // SRI512/SRI4K (0x11)
  kBlocks,    // ISO14443-4 senders (0x10, the answer block as it is)
  kDesfire,   // DESFire native commands (the card's status inside the block)
  kNdef,      // the NDEF codec: no reader; ErrorCode only with RESULT_BAD_RESPONSE
};

template <class T>
T ArgOf(Slot& s) {
  if constexpr (std::is_same_v<T, unsigned char*> || std::is_same_v<T, const unsigned char*>) {
    return s.buffer;
  } else if constexpr (std::is_same_v<T, int*>) {
    return reinterpret_cast<int*>(s.buffer);
  } else if constexpr (std::is_same_v<T, unsigned int*>) {
    return reinterpret_cast<unsigned int*>(s.buffer);
  } else if constexpr (std::is_same_v<T, const char*>) {
    return s.text;
  } else {
    return static_cast<T>(s.value);
  }
}

template <class R, class... A, size_t... I>
int Apply(R (*f)(A...), Call& c, std::index_sequence<I...>) {
  if constexpr (std::is_void_v<R>) {
    f(ArgOf<A>(c.slots[I])...);
    return 0;
  } else {
    return static_cast<int>(f(ArgOf<A>(c.slots[I])...));
  }
}

template <class R, class... A>
constexpr size_t Arity(R (*)(A...)) {
  return sizeof...(A);
}

struct Export {
  const char* name;
  int (*invoke)(Call&);
  size_t arity;
  Family family;
  const char* args;
};

template <auto F>
int Invoke(Call& c) {
  return Apply(F, c, std::make_index_sequence<Arity(F)>{});
}

// One table row: the export, its family, its argument string.
#define VORLEX_EXPORT(fn, family, args) \
  ::vorlex::fuzz::Export { #fn, &::vorlex::fuzz::Invoke < &fn>, ::vorlex::fuzz::Arity(&fn), family, args }

}  // namespace vorlex::fuzz
