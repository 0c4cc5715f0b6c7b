// The ROS 2 view of discovered endpoints: topics, services and actions with their types and
// counts, built from a table of endpoints as discovery reports them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelorin_dds/graph.hpp"

namespace
{

using namespace pelorin_middleware;

// A remote writer unless local is set; only topic, type, direction and locality are filled, the
// rest keeps its default.
Endpoint writer(const std::string & topic, const std::string & type, bool local = false)
{
  Endpoint endpoint;
  endpoint.dds_topic = topic;
  endpoint.dds_type = type;
  endpoint.writer = true;
  endpoint.local = local;
  return endpoint;
}

// The same as writer, with the direction turned.
Endpoint reader(const std::string & topic, const std::string & type, bool local = false)
{
  Endpoint endpoint = writer(topic, type, local);
  endpoint.writer = false;
  return endpoint;
}

// Every expectation below follows from this table: local endpoints are left out of every count,
// and a topic whose only endpoints are local is no topic at all.
const std::vector<Endpoint> & domain()
{
  static const std::vector<Endpoint> endpoints = {
    writer("rt/multi_paths", "pelorin::msg::dds_::MultiPaths_"),
    writer("rt/multi_paths", "pelorin::msg::dds_::MultiPaths_"),
    reader("rt/multi_paths", "pelorin::msg::dds_::MultiPaths_"),
    reader("rt/multi_paths", "pelorin::msg::dds_::MultiPaths_", true),  // our own: not counted
    writer("rt/chatter", "std_msgs::msg::dds_::String_"),
    reader("rt/chatter", "other::Text"),  // a second type, and one of no ROS form
    writer("rt/mine", "pelorin::msg::dds_::Path_", true),  // only ours: no topic
    // A map_mark server and two clients; a client writes requests and reads replies.
    reader("rq/map_markRequest", "pelorin::srv::dds_::MapMark_Request_"),
    writer("rr/map_markReply", "pelorin::srv::dds_::MapMark_Response_"),
    writer("rq/map_markRequest", "pelorin::srv::dds_::MapMark_Request_"),
    reader("rr/map_markReply", "pelorin::srv::dds_::MapMark_Response_"),
    writer("rq/map_markRequest", "pelorin::srv::dds_::MapMark_Request_"),
    reader("rr/map_markReply", "pelorin::srv::dds_::MapMark_Response_"),
    // An action server and one client: the services under _action, the feedback and status.
    reader("rq/local_planning/_action/send_goalRequest",
      "pelorin::action::dds_::LocalPlanning_SendGoal_Request_"),
    writer("rt/local_planning/_action/feedback",
      "pelorin::action::dds_::LocalPlanning_FeedbackMessage_"),
    writer("rt/local_planning/_action/status", "action_msgs::msg::dds_::GoalStatusArray_"),
    reader("rt/local_planning/_action/feedback",
      "pelorin::action::dds_::LocalPlanning_FeedbackMessage_"),
    // Not ROS topics at all.
    writer("ros_discovery_info", "rmw_dds_common::msg::dds_::ParticipantEntitiesInfo_"),
    writer("rq/broken", "pelorin::srv::dds_::MapMark_Request_"),
  };
  return endpoints;
}

TEST(Graph, TopicsWithTheirTypesAndCounts)
{
  struct Expected
  {
    std::string name;
    std::vector<std::string> types;
    size_t publishers;
    size_t subscribers;
  };
  // Sorted by name; /chatter lists both types in sorted order, keeping the type with no ROS form
  // as it is. /multi_paths has 2 publishers and 1 subscriber because the local reader is dropped,
  // and rq/, rr/ and ros_discovery_info never appear as topics.
  const std::vector<Expected> expected = {
    {"/chatter", {"other::Text", "std_msgs/msg/String"}, 1, 1},
    {"/local_planning/_action/feedback", {"pelorin/action/LocalPlanning_FeedbackMessage"}, 1, 1},
    {"/local_planning/_action/status", {"action_msgs/msg/GoalStatusArray"}, 1, 0},
    {"/multi_paths", {"pelorin/msg/MultiPaths"}, 2, 1},
  };
  // The sizes must match first, so a missing or extra topic fails here instead of misaligning the
  // comparisons below.
  const std::vector<RosTopic> topics = ros_topics(domain());
  ASSERT_EQ(topics.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(topics[i].name, expected[i].name);
    EXPECT_EQ(topics[i].types, expected[i].types) << expected[i].name;
    EXPECT_EQ(topics[i].publishers, expected[i].publishers) << expected[i].name;
    EXPECT_EQ(topics[i].subscribers, expected[i].subscribers) << expected[i].name;
  }
}

TEST(Graph, ServicesAndActions)
{
  // A service's server is a reader of its requests and a client a writer of them: /map_mark has
  // one request reader and two request writers, giving 1 server and 2 clients, with the type named
  // without _Request_; rq/broken yields no service.
  const std::vector<RosServer> services = ros_services(domain());
  ASSERT_EQ(services.size(), 2u);
  EXPECT_EQ(services[0].name, "/local_planning/_action/send_goal");
  EXPECT_EQ(services[0].types,
    std::vector<std::string>{"pelorin/action/LocalPlanning_SendGoal"});
  EXPECT_EQ(services[0].servers, 1u);
  EXPECT_EQ(services[1].name, "/map_mark");
  EXPECT_EQ(services[1].types, std::vector<std::string>{"pelorin/srv/MapMark"});
  EXPECT_EQ(services[1].servers, 1u);
  EXPECT_EQ(services[1].clients, 2u);

  // The action's server shows three endpoints (send_goal reader, feedback and status writers), yet
  // counts once, and the single feedback reader is the one client.
  const std::vector<RosServer> actions = ros_actions(domain());
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].name, "/local_planning");
  EXPECT_EQ(actions[0].types, std::vector<std::string>{"pelorin/action/LocalPlanning"});
  EXPECT_EQ(actions[0].servers, 1u);
  EXPECT_EQ(actions[0].clients, 1u);
}

TEST(Graph, EndpointsOfOneTopicWritersFirst)
{
  // /chatter's writer comes first; /multi_paths gives its 2 writers and the remote reader, 3 in
  // all, and /mine, with only a local writer, gives nothing.
  const std::vector<Endpoint> found = endpoints_of_topic(domain(), "/chatter");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(found[0].writer);
  EXPECT_FALSE(found[1].writer);
  EXPECT_EQ(endpoints_of_topic(domain(), "/multi_paths").size(), 3u);  // not our own reader
  EXPECT_TRUE(endpoints_of_topic(domain(), "/mine").empty());
}

}  // namespace
