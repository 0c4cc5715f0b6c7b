/*
 * Supplies helpers that action code shares: names for goal status codes, hex text and random
 * generation for goal ids, wall-clock stamps, the introspection lookups an action type needs, and
 * creation and teardown of the DDS endpoints on one action topic. ActionTypes resolves every field
 * it needs once, at construction, so later code reaches each field by offset. ActionTopic keeps
 * the participant and endpoints it created so that destroy can release them.
 */
#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "action_internal.hpp"
#include "pelorin_dds/type_support_adapter.hpp"

namespace pelorin_middleware
{

// Any value outside the six listed codes maps to "UNKNOWN".
const char * goal_status_name(int8_t status)
{
  switch (status) {
    case goal_status::accepted: return "ACCEPTED";
    case goal_status::executing: return "EXECUTING";
    case goal_status::canceling: return "CANCELING";
    case goal_status::succeeded: return "SUCCEEDED";
    case goal_status::canceled: return "CANCELED";
    case goal_status::aborted: return "ABORTED";
    default: return "UNKNOWN";
  }
}

std::string goal_id_text(const GoalId & id)
{
  std::string text;
  // Room for two hex digits and the terminator; each octet becomes exactly two lowercase digits,
  // so the text is twice as long as the id.
  char digits[3];
  for (uint8_t octet : id) {
    std::snprintf(digits, sizeof(digits), "%02x", octet);
    text += digits;
  }
  return text;
}

GoalId random_goal_id()
{
  // Seeded once per thread from random_device, so threads draw from separate generators without
  // locking.
  static thread_local std::mt19937_64 generator(std::random_device{}());
  GoalId id;
  // Eight octets come from each 64-bit draw, lowest octet first.
  for (size_t i = 0; i < id.size(); i += 8) {
    const uint64_t bits = generator();
    for (size_t j = 0; j < 8; ++j) {
      id[i + j] = static_cast<uint8_t>(bits >> (8 * j));
    }
  }
  return id;
}

Stamp stamp_now()
{
  // Wall-clock time since the epoch.
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  Stamp stamp;
  // Splits nanoseconds into whole seconds and the remainder, e.g. 1500000000 ns gives sec 1 and
  // nanosec 500000000.
  stamp.sec = static_cast<int32_t>(ns / 1000000000);
  stamp.nanosec = static_cast<uint32_t>(ns % 1000000000);
  return stamp;
}

namespace rpc
{

ActionTypes::ActionTypes(const rosidl_action_type_support_t * handle_)
: handle(handle_)
{
  if (handle == nullptr) {
    throw std::runtime_error("no action type support");
  }
  send_goal = service_types(handle->goal_service_type_support);
  get_result = service_types(handle->result_service_type_support);
  feedback = message_type(handle->feedback_message_type_support);
  // Every field is looked up by name once here, so senders and readers later reach it by offset
  // without searching.
  send_goal_id = &member(send_goal.request.members, "goal_id");
  send_goal_goal = &member(send_goal.request.members, "goal");
  send_goal_accepted = &member(send_goal.response.members, "accepted");
  send_goal_stamp = &member(send_goal.response.members, "stamp");
  get_result_id = &member(get_result.request.members, "goal_id");
  get_result_status = &member(get_result.response.members, "status");
  get_result_result = &member(get_result.response.members, "result");
  feedback_id = &member(feedback.members, "goal_id");
  feedback_feedback = &member(feedback.members, "feedback");
  // These tables describe the goal, result and feedback payloads themselves, without the id and
  // status fields around them.
  goal_members = nested_members(*send_goal_goal);
  result_members = nested_members(*get_result_result);
  feedback_members = nested_members(*feedback_feedback);
}

void ActionTopic::create_writer(dds::DomainParticipant * participant_,
  const std::string & topic_name, const rosidl_message_type_support_t * type_support,
  const dds::DataWriterQos & qos)
{
  participant = participant_;
  // The TypeSupport takes ownership of the adapter allocated here; acquire_topic is paired with
  // release_topic in destroy.
  topic = acquire_topic(participant, topic_name,
      dds::TypeSupport(new TypeSupportAdapter(type_support)));
  publisher = participant->create_publisher(dds::PUBLISHER_QOS_DEFAULT);
  // Each topic gets its own publisher; a failed publisher leaves writer null and ends in the same
  // exception.
  writer = publisher == nullptr ? nullptr : publisher->create_datawriter(topic, qos);
  if (writer == nullptr) {
    throw std::runtime_error("cannot create a writer on " + topic_name);
  }
}

void ActionTopic::create_reader(dds::DomainParticipant * participant_,
  const std::string & topic_name, const rosidl_message_type_support_t * type_support,
  const dds::DataReaderQos & qos, dds::DataReaderListener * listener)
{
  participant = participant_;
  topic = acquire_topic(participant, topic_name,
      dds::TypeSupport(new TypeSupportAdapter(type_support)));
  subscriber = participant->create_subscriber(dds::SUBSCRIBER_QOS_DEFAULT);
  reader = subscriber == nullptr ? nullptr : subscriber->create_datareader(topic, qos, listener,
      dds::StatusMask::data_available() << dds::StatusMask::subscription_matched());
  if (reader == nullptr) {
    throw std::runtime_error("cannot create a reader on " + topic_name);
  }
}

void ActionTopic::destroy()
{
  // Releases the endpoints the create call stored, then the topic, which is cleared afterwards.
  delete_endpoints(participant, publisher, writer, subscriber, reader);
  release_topic(participant, topic);
  topic = nullptr;
}

}  // namespace rpc
}  // namespace pelorin_middleware
