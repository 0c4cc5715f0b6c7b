// The C-side CDR readers and writers (lib<pkg>__rosidl_typesupport_fastrtps_c) over the C
// structures, made and freed by the C message library.
#include "../tests/common/pelorin_types.hpp"
#include "all_types.hpp"
#include "fuzz_codec.hpp"

#define FUZZ_C_CODEC(kind, Type) \
  FuzzCodec{#kind "/" #Type, \
    &rosidl_typesupport_fastrtps_c__get_message_type_support_handle__pelorin__ ## kind ## __ ## Type, \
    []() -> void * {return pelorin__ ## kind ## __ ## Type ## __create();}, \
    [](void * m) { \
      pelorin__ ## kind ## __ ## Type ## __destroy(static_cast<pelorin__ ## kind ## __ ## Type *>(m)); \
    }},

const FuzzCodec fuzz_codecs[] = {PELORIN_MESSAGE_TYPES(FUZZ_C_CODEC)};
const size_t fuzz_codec_count = sizeof(fuzz_codecs) / sizeof(fuzz_codecs[0]);
