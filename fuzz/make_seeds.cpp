// Writes the seed inputs of the CDR fuzz targets into a folder: for every pelorin message type,
// its default message and a few filled ones (random content of tests/cdr's fill.hpp), each
// little- and big-endian. A seed is the type's index in PELORIN_MESSAGE_TYPES, then the CDR
// encapsulation header and payload.
//
//   fuzz_make_seeds DIR
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "../tests/common/pelorin_types.hpp"
#include "all_types.hpp"
#include "cdr_buffer/cdr_buffer.hpp"
#include "fastcdr/Cdr.h"
#include "fill.hpp"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"

namespace
{

using eprosima::fastcdr::Cdr;

constexpr uint32_t kFilledSeeds = 3;

bool write_seed(const std::string & path, uint8_t type,
  const rosidl_message_type_support_t * handle, const void * message, Cdr::Endianness endian)
{
  const auto & callbacks = *static_cast<const message_type_support_callbacks_t *>(handle->data);
  std::vector<char> octets(1 + 4 + callbacks.get_serialized_size(message));
  octets[0] = static_cast<char>(type);
  eprosima::fastcdr::FastBuffer buffer =
    cdr_buffer::zero_filled(octets.data() + 1, octets.size() - 1);
  Cdr cdr(buffer, endian, Cdr::DDS_CDR);
  cdr.serialize_encapsulation();
  callbacks.cdr_serialize(message, cdr);
  std::ofstream out(path, std::ios::binary);
  out.write(octets.data(), static_cast<std::streamsize>(octets.size()));
  return static_cast<bool>(out);
}

template<typename T>
bool write_seeds(const std::string & dir, uint8_t type, const char * name,
  const rosidl_message_type_support_t * handle)
{
  bool ok = true;
  for (uint32_t seed = 0; seed <= kFilledSeeds; ++seed) {
    T message;  // seed 0: the default message
    if (seed > 0) {
      cdr_test::Random random(seed);
      cdr_test::fill(message, random);
    }
    const std::string stem = dir + "/" + std::to_string(type) + "_" + name + "_" +
      (seed == 0 ? std::string("default") : "filled" + std::to_string(seed));
    ok = write_seed(stem + "_le", type, handle, &message, Cdr::LITTLE_ENDIANNESS) && ok;
    ok = write_seed(stem + "_be", type, handle, &message, Cdr::BIG_ENDIANNESS) && ok;
  }
  return ok;
}

}  // namespace

int main(int argc, char ** argv)
{
  if (argc != 2) {
    std::cerr << "usage: fuzz_make_seeds DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  uint8_t type = 0;
  bool ok = true;
#define WRITE_SEEDS(kind, Type) \
  ok = write_seeds<pelorin::kind::Type>(dir, type++, #Type, \
    rosidl_typesupport_fastrtps_cpp__get_message_type_support_handle__pelorin__ ## kind ## __ ## Type()) && ok;
  PELORIN_MESSAGE_TYPES(WRITE_SEEDS)
#undef WRITE_SEEDS
  if (!ok) {
    std::cerr << "fuzz_make_seeds: cannot write into " << dir << "\n";
    return 1;
  }
  return 0;
}
