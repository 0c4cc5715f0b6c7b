// The C++ CDR readers and writers (lib<pkg>__rosidl_typesupport_fastrtps_cpp) over the C++
// structures.
#include "../tests/common/pelorin_types.hpp"
#include "all_types.hpp"
#include "fuzz_codec.hpp"

// Per type: the name "kind/Type", the Fast-CDR C++ handle getter, and new/delete of a
// default-constructed C++ message.
#define FUZZ_CPP_CODEC(kind, Type) \
  FuzzCodec{#kind "/" #Type, \
    &rosidl_typesupport_fastrtps_cpp__get_message_type_support_handle__pelorin__ ## kind ## __ ## Type, \
    []() -> void * {return new pelorin::kind::Type();}, \
    [](void * m) {delete static_cast<pelorin::kind::Type *>(m);}},

// Expanded in PELORIN_MESSAGE_TYPES order, so index i names the same type as in the C table.
const FuzzCodec fuzz_codecs[] = {PELORIN_MESSAGE_TYPES(FUZZ_CPP_CODEC)};
const size_t fuzz_codec_count = sizeof(fuzz_codecs) / sizeof(fuzz_codecs[0]);
