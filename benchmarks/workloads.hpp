// The messages the CDR benchmarks encode: a small fixed-size message, a light and a full
// LocalPlanning result, a very large message (100 paths x 100 poses, about 800 KB), a polygon
// of 1,000 points and a block of doubles with its covariance.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cdr_grammar/msg/covariance.hpp"
#include "geometry_msgs/msg/polygon.hpp"
#include "pelorin/action/local_planning.hpp"
#include "pelorin/msg/movement_constraint.hpp"
#include "pelorin/msg/multi_paths.hpp"

namespace workloads {

inline pelorin::action::LocalPlanning_Result local_planning_result() {
  pelorin::action::LocalPlanning_Result result;
  result.global_paths.uuid = "benchmark-route";
  result.global_paths.paths.resize(8);
  for (auto& path : result.global_paths.paths) {
    path.nav_path.header.frame_id = "map";
    path.nav_path.poses.resize(50);
    for (std::size_t i = 0; i < path.nav_path.poses.size(); ++i) {
      path.nav_path.poses[i].header.frame_id = "map";
      path.nav_path.poses[i].pose.position.x = 0.1 * static_cast<double>(i);
    }
  }
  result.residues_zones.resize(4);
  for (auto& zone : result.residues_zones) zone.points.resize(16);
  return result;
}

// A result filled the way a planner fills it: a local path, 8 global paths, residue zones,
// covered points, post-task poses, a speed limit, the flags and the yaws.
inline pelorin::action::LocalPlanning_Result local_planning_result_full() {
  pelorin::action::LocalPlanning_Result result = local_planning_result();
  const auto fill_path = [](nav_msgs::msg::Path& path, const char* frame, double y) {
    path.header.frame_id = frame;
    path.poses.resize(50);
    for (std::size_t i = 0; i < path.poses.size(); ++i) {
      path.poses[i].header.frame_id = frame;
      path.poses[i].header.stamp.sec = 1700000000;
      path.poses[i].header.stamp.nanosec = static_cast<uint32_t>(i) * 1000;
      path.poses[i].pose.position.x = 0.1 * static_cast<double>(i);
      path.poses[i].pose.position.y = y;
      path.poses[i].pose.orientation.z = 0.7071;
      path.poses[i].pose.orientation.w = 0.7071;
    }
  };
  fill_path(result.local_path.nav_path, "base_link", 0.0);
  result.local_path.tolerance = 0.05f;
  result.local_path.in_narrow_space = true;
  result.local_path.clean_state = 2;
  for (std::size_t k = 0; k < result.global_paths.paths.size(); ++k) {
    fill_path(result.global_paths.paths[k].nav_path, "map", static_cast<double>(k));
  }
  for (auto& zone : result.residues_zones) {
    zone.points.resize(12);
    for (std::size_t i = 0; i < zone.points.size(); ++i) {
      zone.points[i].x = 0.25f * static_cast<float>(i);
      zone.points[i].y = 1.5f;
    }
  }
  result.control_with_odom = true;
  result.start_target_yaw = 0.5f;
  result.end_target_yaw = -1.25f;
  result.speed_limit_percent = 80.0f;
  result.speed_limit.linear.x = 0.8;
  result.speed_limit.angular.z = 0.6;
  result.near_obstacle = true;
  result.end_need_spin = true;
  result.near_destination = true;
  result.action_id_to_planner.data = 42;
  result.covered_point_output_local.resize(200);
  for (std::size_t i = 0; i < result.covered_point_output_local.size(); ++i) {
    result.covered_point_output_local[i].x = 0.05f * static_cast<float>(i);
    result.covered_point_output_local[i].y = -0.05f * static_cast<float>(i);
  }
  result.post_task_pose.resize(5);
  for (std::size_t i = 0; i < result.post_task_pose.size(); ++i) {
    result.post_task_pose[i].header.frame_id = "map";
    result.post_task_pose[i].pose.position.x = static_cast<double>(i);
    result.post_task_pose[i].pose.orientation.w = 1.0;
  }
  result.is_sunny_path = true;
  result.request_to_global_planning = true;
  result.cleaned_area = 12.5f;
  return result;
}

inline pelorin::msg::MovementConstraint movement_constraint() {
  pelorin::msg::MovementConstraint msg;
  msg.precise_goal_reaching = true;
  msg.allow_horizontal_movement = true;
  return msg;
}

inline pelorin::msg::MultiPaths multi_paths() {
  pelorin::msg::MultiPaths msg;
  msg.header.frame_id = "map";
  msg.uuid = "benchmark-multi-paths";
  msg.paths.resize(100);
  for (auto& path : msg.paths) {
    path.nav_path.header.frame_id = "map";
    path.nav_path.poses.resize(100);
    for (std::size_t i = 0; i < path.nav_path.poses.size(); ++i) {
      path.nav_path.poses[i].header.frame_id = "map";
      path.nav_path.poses[i].pose.position.x = 0.1 * static_cast<double>(i);
    }
  }
  return msg;
}

// The bulk paths: a polygon of 1,000 points (one block of floats), and a pose-like block of
// doubles with its 6 x 6 covariance and a few samples.
inline geometry_msgs::msg::Polygon polygon() {
  geometry_msgs::msg::Polygon msg;
  msg.points.resize(1000);
  for (std::size_t i = 0; i < msg.points.size(); ++i) {
    msg.points[i].x = 0.5f * static_cast<float>(i);
    msg.points[i].y = 1.0f;
  }
  return msg;
}

inline cdr_grammar::msg::Covariance covariance() {
  cdr_grammar::msg::Covariance msg;
  msg.position.x = 1.0;
  for (std::size_t i = 0; i < msg.covariance.size(); ++i) {
    msg.covariance[i] = 0.01 * static_cast<double>(i);
  }
  msg.samples.resize(16);
  return msg;
}

}  // namespace workloads
