// One message type as a fuzz target reaches it: the CDR callbacks of its type support and how
// to make and free one message. Each target defines the table of pelorin's message types in the
// order of PELORIN_MESSAGE_TYPES, so that the first input octet picks the same type in every
// target and the seeds serve them all.
#pragma once

#include <cstddef>

#include "rosidl_runtime_c/message_type_support_struct.h"

struct FuzzCodec
{
  const char * name;  // "action/LocalPlanning_Result"
  const rosidl_message_type_support_t * (* handle)();
  void * (* create)();  // a message ready to be read into; NULL when out of memory
  void (* destroy)(void * message);
};

extern const FuzzCodec fuzz_codecs[];
extern const size_t fuzz_codec_count;
