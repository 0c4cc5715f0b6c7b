#ifndef PELORIN_DDS__ACTION_INTERNAL_HPP_
#define PELORIN_DDS__ACTION_INTERNAL_HPP_

// What both sides of an action find in its type-support handle: the members of the implicit
// types that carry goal ids, goals, results and feedback.
#include <string>

#include "pelorin_dds/action.hpp"
#include "rpc_internal.hpp"
#include "unique_identifier_msgs/msg/uuid.hpp"

namespace pelorin_middleware
{
namespace rpc
{

struct ActionTypes
{
  explicit ActionTypes(const rosidl_action_type_support_t * handle);

  const rosidl_action_type_support_t * handle;
  ServiceTypes send_goal;
  ServiceTypes get_result;
  MessageType feedback;
  // <Action>_SendGoal_Request {goal_id, goal}, _Response {accepted, stamp}
  const MessageMember * send_goal_id;
  const MessageMember * send_goal_goal;
  const MessageMember * send_goal_accepted;
  const MessageMember * send_goal_stamp;
  // <Action>_GetResult_Request {goal_id}, _Response {status, result}
  const MessageMember * get_result_id;
  const MessageMember * get_result_status;
  const MessageMember * get_result_result;
  // <Action>_FeedbackMessage {goal_id, feedback}
  const MessageMember * feedback_id;
  const MessageMember * feedback_feedback;
  const MessageMembers * goal_members;
  const MessageMembers * result_members;
  const MessageMembers * feedback_members;
};

inline GoalId & goal_id_at(void * message, const MessageMember & member)
{
  return field<unique_identifier_msgs::msg::UUID>(message, member).uuid;
}
inline const GoalId & goal_id_at(const void * message, const MessageMember & member)
{
  return field<unique_identifier_msgs::msg::UUID>(message, member).uuid;
}

// A topic of one action with one writer or one reader on it.
struct ActionTopic
{
  dds::DomainParticipant * participant = nullptr;
  dds::Topic * topic = nullptr;
  dds::Publisher * publisher = nullptr;
  dds::Subscriber * subscriber = nullptr;
  dds::DataWriter * writer = nullptr;
  dds::DataReader * reader = nullptr;

  void create_writer(dds::DomainParticipant * participant, const std::string & topic_name,
    const rosidl_message_type_support_t * type_support, const dds::DataWriterQos & qos);
  void create_reader(dds::DomainParticipant * participant, const std::string & topic_name,
    const rosidl_message_type_support_t * type_support, const dds::DataReaderQos & qos,
    dds::DataReaderListener * listener);
  void destroy();
};

}  // namespace rpc
}  // namespace pelorin_middleware

#endif  // PELORIN_DDS__ACTION_INTERNAL_HPP_
