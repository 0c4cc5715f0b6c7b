"""Builds a route_msgs/RoutePlan (holding a pelorin/MultiPaths) and a pelorin/Path as Python
objects, serializes each to CDR through its C type supports and reads it back. Exits with 1
if any comes back different."""
import sys

from geometry_msgs.msg import PoseStamped
from pelorin.msg import MultiPaths, Path
from rosidl_cdr import deserialize_message, serialize_message
from route_msgs.msg import RoutePlan


def make_path(tolerance, poses):
    path = Path(tolerance=tolerance, clean_state=2)
    path.nav_path.header.frame_id = 'map'
    for i in range(poses):
        pose = PoseStamped()
        pose.pose.position.x = 0.5 * i
        path.nav_path.poses.append(pose)
    return path


def round_trip(name, message):
    data = serialize_message(message)
    equal = deserialize_message(data, type(message)) == message
    print(f'{name}: {len(data)} octets, read back {"equal" if equal else "different"}')
    return equal


def main():
    plan = RoutePlan(name='dock', priority=3,
                     paths=MultiPaths(uuid='plan-1', paths=[make_path(0.25, 2), make_path(0.5, 3)]))
    results = [round_trip('route_msgs/msg/RoutePlan', plan),
               round_trip('pelorin/msg/Path', make_path(0.75, 5))]
    return 0 if all(results) else 1


if __name__ == '__main__':
    sys.exit(main())
