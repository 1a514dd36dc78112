// The last word of a program that ran short of memory where it cannot go on:
// in its new-handler, in its terminate handler, or in the catch of its main
// that takes what the rest let through. Every program says it in one message
// of its own, on one descriptor, with its own status.
//
// Invariants:
// - However many threads run short at once, the message goes out once per
//   process: the first thread here writes it whole; every later one waits
//   here, for good, for the first to end the process.
// - Nothing here allocates or throws: the message is written straight to the
//   descriptor, and endShortOfMemory ends the process without unwinding.
//
// The one piece of mutable state shared process-wide is the flag that says
// the message is out, local to sayShortOfMemoryOnce: a new-handler and a
// terminate handler take no argument, so nothing could hand it to them.
#pragma once

#include <cstdlib>
#include <string_view>

namespace chemins {

// What a program says of a shortage, where, and the status it then ends with.
struct ShortageReply {
  int descriptor;
  std::string_view message;
  int status;
};

// Writes the message whole, unless another thread has already come here;
// returns to the first thread only.
void sayShortOfMemoryOnce(const ShortageReply& reply);

// The message once, then the process ends with the reply's status at once.
[[noreturn]] void endShortOfMemory(const ShortageReply& reply);

// Within a terminate handler: whether the program was ended for want of
// memory. That is so with no exception in flight, when throwing one found no
// room for it (the C++ library's emergency room for exceptions could not be
// set aside), or with a std::bad_alloc in flight that nothing caught: one
// thrown on a thread of the program's, which no catch of main can see, or
// through a function that may not throw.
bool terminatedShortOfMemory();

// A terminate handler for each reply: the memory message once and the
// reply's status for a shortage, an abort as usual for anything else.
template <const ShortageReply& reply>
[[noreturn]] void terminateOnShortage() {
  if (terminatedShortOfMemory()) {
    endShortOfMemory(reply);
  }
  std::abort();
}

// A new-handler for each reply: memory the allocator could not find ends the
// program there, without an exception, for which a shortage may leave no room.
template <const ShortageReply& reply>
[[noreturn]] void newHandlerOnShortage() {
  endShortOfMemory(reply);
}

}  // namespace chemins
