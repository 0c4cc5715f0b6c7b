// The Fast-CDR end of a C middleware. A CDR type support's callbacks take a Fast-CDR stream,
// which C cannot build; a C middleware finds the type support itself (through the generic C
// handle and an identifier) and hands the handle and the message to these two functions.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "rosidl_runtime_c/message_type_support_struct.h"

#ifdef __cplusplus
extern "C" {
#endif

// Writes the 4-octet CDR encapsulation header and the message into `out` (zeroed first, so
// alignment octets are zero). Returns the octets written; 0 when `handle` is not a CDR handle
// or `capacity` is too small.
size_t c_cdr_bridge_serialize(
  const rosidl_message_type_support_t * handle, const void * message, uint8_t * out,
  size_t capacity);

// Reads what c_cdr_bridge_serialize wrote (in either byte order) into an initialised
// message. False when `handle` is not a CDR handle or the input is refused.
bool c_cdr_bridge_deserialize(
  const rosidl_message_type_support_t * handle, const uint8_t * in, size_t size,
  void * message);

#ifdef __cplusplus
}
#endif
