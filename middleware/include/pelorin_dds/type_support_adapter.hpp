#ifndef PELORIN_DDS__TYPE_SUPPORT_ADAPTER_HPP_
#define PELORIN_DDS__TYPE_SUPPORT_ADAPTER_HPP_

#include <functional>
#include <string>

#include "fastdds/dds/topic/TopicDataType.hpp"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"

namespace pelorin_middleware
{

// A Fast DDS data type for any ROS 2 message type, built from the type's generic C++ handle:
// it finds the CDR type support by identifier and writes, reads and sizes messages through
// its callbacks record, behind the 4-octet CDR encapsulation header. The `void *` samples
// Fast DDS hands over are C++ messages of that type. It knows no message type itself.
class TypeSupportAdapter : public eprosima::fastdds::dds::TopicDataType
{
public:
  // Called with the reason when a received sample cannot be read; Fast DDS then drops it.
  using RejectHandler = std::function<void(const std::string & reason)>;

  // Throws std::runtime_error when the handle has no CDR type support.
  explicit TypeSupportAdapter(const rosidl_message_type_support_t * generic_handle);

  void on_rejected(RejectHandler handler) {rejected_ = std::move(handler);}

  bool serialize(void * data, eprosima::fastrtps::rtps::SerializedPayload_t * payload) override;
  bool deserialize(eprosima::fastrtps::rtps::SerializedPayload_t * payload, void * data) override;
  std::function<uint32_t()> getSerializedSizeProvider(void * data) override;
  // Samples for loans come from the type's introspection support (size, init, fini); without
  // it there are none.
  void * createData() override;
  void deleteData(void * data) override;
  // ROS 2 topics are keyless.
  bool getKey(void * data, eprosima::fastrtps::rtps::InstanceHandle_t * handle,
    bool force_md5 = false) override;
  bool is_bounded() const override {return bounded_;}

  // The encapsulation header and the message encoding: what one sample of `message` takes.
  uint32_t serialized_size(const void * message) const;

private:
  const message_type_support_callbacks_t * callbacks_;
  const rosidl_message_type_support_t * introspection_;
  bool bounded_;
  RejectHandler rejected_;
};

}  // namespace pelorin_middleware

#endif  // PELORIN_DDS__TYPE_SUPPORT_ADAPTER_HPP_
