#include "memory_shortage.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <new>
#include <thread>

#include "platform/platform.h"

namespace chemins {

namespace {

// Every byte that the descriptor takes; a lost one cannot be reported anyway.
void writeWhole(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const platform::ByteCount put = platform::writeSome(descriptor, text.data(), text.size());
    if (put <= 0 && !(put < 0 && errno == EINTR)) {
      return;
    }
    text.remove_prefix(put < 0 ? 0 : static_cast<std::size_t>(put));
  }
}

}  // namespace

void sayShortOfMemoryOnce(const ShortageReply& reply) {
  static std::atomic_flag said;
  if (said.test_and_set()) {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
  writeWhole(reply.descriptor, reply.message);
}

void endShortOfMemory(const ShortageReply& reply) {
  sayShortOfMemoryOnce(reply);
  platform::endNow(reply.status);
}

// Rethrowing the exception in flight allocates nothing: it is the same
// object, caught again here to learn its type.
bool terminatedShortOfMemory() {
  if (std::current_exception() == nullptr) {
    return true;
  }
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace chemins
