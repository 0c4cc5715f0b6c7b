// libFuzzer harness over the CDR readers of one fuzz target (its codec table). The first
// input octet picks one of pelorin's message types; the rest is a CDR payload with its
// encapsulation header, as a middleware hands it over, read from a heap buffer of exactly
// its length. An input the reader accepts is written back, read again and written again: both
// encodings must be identical, and each must be exactly as long as get_serialized_size says.
//
// Heap use per input is counted through the sanitizer's allocation hooks. Its order of
// magnitude, per type, is a coverage feature (inputs that allocate more are kept and mutated
// further), and a peak beyond kHeapBase + kHeapPerOctet * input size is a finding.
//
// Every finding prints the type, what went wrong and the input as hex, then aborts.
#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cdr_buffer/cdr_buffer.hpp"
#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "fastcdr/exceptions/Exception.h"
#include "fuzz_codec.hpp"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"

namespace
{

using eprosima::fastcdr::Cdr;
using Octets = std::vector<char>;

constexpr size_t kHeapBase = 64 * 1024;
constexpr size_t kHeapPerOctet = 32;

// Heap counters: live and peak octets since the current input started.
std::atomic<bool> g_counting{false};
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void on_malloc(const volatile void *, size_t size)
{
  if (!g_counting.load(std::memory_order_relaxed)) {
    return;
  }
  const size_t live = g_live.fetch_add(size, std::memory_order_relaxed) + size;
  size_t peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

void on_free(const volatile void * pointer)
{
  if (!g_counting.load(std::memory_order_relaxed)) {
    return;
  }
  const size_t size = __sanitizer_get_allocated_size(const_cast<const void *>(pointer));
  size_t live = g_live.load(std::memory_order_relaxed);
  // Blocks allocated before the input started are not in the count.
  while (!g_live.compare_exchange_weak(live, live > size ? live - size : 0,
    std::memory_order_relaxed))
  {
  }
}

// Per type, the bit length of the peak heap use: libFuzzer treats a counter of this section
// that is set after an input as a feature, like code coverage.
constexpr size_t kHeapBuckets = 40;
__attribute__((used, section("__libfuzzer_extra_counters")))
uint8_t g_heap_features[256 * kHeapBuckets];

size_t bit_length(size_t n)
{
  size_t bits = 0;
  for (; n != 0; n >>= 1) {
    ++bits;
  }
  return bits;
}

// The largest heap use per input octet among inputs of at least kReportFrom octets (below
// that the fixed cost of two messages dominates), reported at exit.
constexpr size_t kReportFrom = 1024;
size_t g_worst_peak = 0;
size_t g_worst_size = 0;
const FuzzCodec * g_worst_codec = nullptr;

void report_heap_use()
{
  if (g_worst_codec != nullptr) {
    std::fprintf(stderr, "heap: at most %.1f octets per input octet (%zu for %zu, %s)\n",
      static_cast<double>(g_worst_peak) / static_cast<double>(g_worst_size), g_worst_peak,
      g_worst_size, g_worst_codec->name);
  }
}

[[noreturn]] void finding(const FuzzCodec & codec, const char * what, const uint8_t * data,
  size_t size)
{
  std::fprintf(stderr, "\n== FINDING in %s: %s\n== input (%zu octets, first picks the type):\n",
    codec.name, what, size);
  for (size_t i = 0; i < size; ++i) {
    std::fprintf(stderr, "%02x", data[i]);
  }
  std::fprintf(stderr, "\n");
  std::abort();
}

class Message
{
public:
  explicit Message(const FuzzCodec & codec)
  : codec_(codec), message_(codec.create()) {}
  ~Message()
  {
    if (message_ != nullptr) {
      codec_.destroy(message_);
    }
  }
  Message(const Message &) = delete;
  Message & operator=(const Message &) = delete;
  void * get() const {return message_;}

private:
  const FuzzCodec & codec_;
  void * message_;
};

// Reads `octets` (encapsulation and payload) into `message`; false when the reader refuses
// them. Sets `endian` to the byte order the header names.
bool read(const message_type_support_callbacks_t & callbacks, Octets & octets, void * message,
  Cdr::Endianness & endian)
{
  eprosima::fastcdr::FastBuffer buffer(octets.data(), octets.size());
  Cdr cdr(buffer, Cdr::DEFAULT_ENDIAN, Cdr::DDS_CDR);
  try {
    cdr.read_encapsulation();
    endian = cdr.endianness();
    return callbacks.cdr_deserialize(cdr, message);
  } catch (const eprosima::fastcdr::exception::Exception &) {
    return false;
  }
}

// Writes `message` into exactly 4 + get_serialized_size octets; false when the writer needs
// more or writes fewer.
bool write(const message_type_support_callbacks_t & callbacks, const void * message,
  Cdr::Endianness endian, Octets & octets)
{
  octets.resize(4 + static_cast<size_t>(callbacks.get_serialized_size(message)));
  eprosima::fastcdr::FastBuffer buffer = cdr_buffer::zero_filled(octets.data(), octets.size());
  Cdr cdr(buffer, endian, Cdr::DDS_CDR);
  try {
    cdr.serialize_encapsulation();
    callbacks.cdr_serialize(message, cdr);
  } catch (const eprosima::fastcdr::exception::Exception &) {
    return false;
  }
  return cdr.getSerializedDataLength() == octets.size();
}

// What happens to one input, heap counting aside.
void round_trip(const FuzzCodec & codec, const uint8_t * data, size_t size)
{
  const auto & callbacks =
    *static_cast<const message_type_support_callbacks_t *>(codec.handle()->data);
  Octets input(data + 1, data + size);
  Message first(codec);
  Cdr::Endianness endian = Cdr::DEFAULT_ENDIAN;
  if (first.get() == nullptr || !read(callbacks, input, first.get(), endian)) {
    return;
  }
  Octets once;
  if (!write(callbacks, first.get(), endian, once)) {
    finding(codec, "an accepted message is not written in get_serialized_size octets", data, size);
  }
  Message second(codec);
  Cdr::Endianness endian_again = endian;
  if (second.get() == nullptr || !read(callbacks, once, second.get(), endian_again)) {
    finding(codec, "the encoding of an accepted message is refused", data, size);
  }
  Octets twice;
  if (!write(callbacks, second.get(), endian, twice)) {
    finding(codec, "a message read back is not written in get_serialized_size octets", data, size);
  }
  if (once != twice) {
    finding(codec, "written, read back and written again, the encoding changes", data, size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
  std::atexit(report_heap_use);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t * data, size_t size)
{
  if (size == 0) {
    return 0;
  }
  const size_t type = data[0] % fuzz_codec_count;
  const FuzzCodec & codec = fuzz_codecs[type];
  g_live = 0;
  g_peak = 0;
  g_counting = true;
  round_trip(codec, data, size);
  g_counting = false;
  const size_t peak = g_peak.load();
  size_t bucket = bit_length(peak);
  g_heap_features[type * kHeapBuckets + (bucket < kHeapBuckets ? bucket : kHeapBuckets - 1)] = 1;
  if (size >= kReportFrom &&
    (g_worst_codec == nullptr || peak * g_worst_size > g_worst_peak * size))
  {
    g_worst_peak = peak;
    g_worst_size = size;
    g_worst_codec = &codec;
  }
  if (peak > kHeapBase + kHeapPerOctet * size) {
    char what[96];
    std::snprintf(what, sizeof what, "%zu octets of heap at once for %zu octets of input", peak,
      size);
    finding(codec, what, data, size);
  }
  return 0;
}
