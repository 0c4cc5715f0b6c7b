"""Benchmark (not a test) of the Python layer on a MultiPaths of 100 paths x 100 poses:
convert_from_py and convert_to_py through the capsules, rosidl_cdr's serialize_message and
deserialize_message, and copy.deepcopy, each beside building the same object in pure Python
(the last column is the ratio to that). Run from the build tree:

    PYTHONPATH=build/python /usr/bin/python3 benchmarks/python_conversions.py

The reference is the object built as a user writes it, every message through its keyword
constructor: the same objects a conversion or a reading creates. The second row builds it the
older way, assigning attributes and leaving each pose's stamp and orientation to their lazy
defaults, which creates about two thirds of those objects.
"""
import copy
import ctypes
import gc
import statistics
import time

from builtin_interfaces.msg import Time
from geometry_msgs.msg import Point, Pose, PoseStamped, Quaternion
from nav_msgs.msg import Path as NavPath
from pelorin.msg import MultiPaths, Path
import rosidl_cdr
from std_msgs.msg import Header

_pointer = ctypes.pythonapi.PyCapsule_GetPointer
_pointer.restype = ctypes.c_void_p
_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]


def build():
    """Every message through its keyword constructor, nothing left to a default."""
    paths = []
    for p in range(100):
        poses = [
            PoseStamped(
                header=Header(stamp=Time(sec=0, nanosec=0), frame_id='map'),
                pose=Pose(position=Point(x=0.5 * i, y=0.0, z=0.0),
                          orientation=Quaternion(x=0.0, y=0.0, z=0.0, w=1.0)))
            for i in range(100)]
        paths.append(Path(
            nav_path=NavPath(header=Header(stamp=Time(sec=0, nanosec=0), frame_id='map'),
                             poses=poses),
            tolerance=0.25, clean_state=p))
    return MultiPaths(header=Header(stamp=Time(sec=0, nanosec=0), frame_id=''),
                      uuid='bench', paths=paths)


def build_lazily():
    """The older reference: attributes assigned, unread defaults left unmade."""
    paths = []
    for p in range(100):
        path = Path(tolerance=0.25, clean_state=p)
        path.nav_path.header.frame_id = 'map'
        poses = []
        for i in range(100):
            pose = PoseStamped()
            pose.header.frame_id = 'map'
            pose.pose.position.x = 0.5 * i
            poses.append(pose)
        path.nav_path.poses = poses
        paths.append(path)
    return MultiPaths(uuid='bench', paths=paths)


def count_messages(message):
    """(messages held, fields left unset) in the tree of `message`, read through the slots
    so that no lazy default is made by looking."""
    held, unset = 1, 0
    cls = type(message)
    for name in cls.get_fields_and_field_types():
        try:
            value = cls.__dict__['_' + name].__get__(message)
        except AttributeError:
            unset += 1
            continue
        for item in value if isinstance(value, list) else [value]:
            if hasattr(type(item), '__pelorin_fields__'):
                h, u = count_messages(item)
                held, unset = held + h, unset + u
    return held, unset


def measure(action, repetitions=7):
    """Median CPU time of `action` in seconds (garbage collection included, as a user sees it)."""
    times = []
    for _ in range(repetitions):
        gc.collect()
        start = time.process_time()
        action()
        times.append(time.process_time() - start)
    return statistics.median(times)


def main():
    meta = MultiPaths.__class__
    meta.__import_type_support__()
    create = ctypes.CFUNCTYPE(ctypes.c_void_p)(_pointer(meta._CREATE_ROS_MESSAGE, None))
    destroy = ctypes.CFUNCTYPE(None, ctypes.c_void_p)(_pointer(meta._DESTROY_ROS_MESSAGE, None))
    from_py = ctypes.PYFUNCTYPE(ctypes.c_bool, ctypes.py_object, ctypes.c_void_p)(
        _pointer(meta._CONVERT_FROM_PY, None))
    to_py = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p)(
        _pointer(meta._CONVERT_TO_PY, None))

    message = build()
    structure = create()
    from_py(message, structure)
    octets = rosidl_cdr.serialize_message(message)
    received = to_py(structure)
    # The reference builds what a conversion builds: the same value, every message made.
    assert message == build_lazily() == received
    held, unset = count_messages(message)
    assert unset == 0 and (held, unset) == count_messages(received), (held, unset)
    assert count_messages(rosidl_cdr.deserialize_message(octets, MultiPaths)) == (held, 0)
    cases = [
        ('build in pure Python', build),
        ('build in pure Python, lazy defaults', build_lazily),
        ('convert_from_py', lambda: from_py(message, structure)),
        ('convert_to_py', lambda: to_py(structure)),
        ('serialize_message', lambda: rosidl_cdr.serialize_message(message)),
        ('deserialize_message', lambda: rosidl_cdr.deserialize_message(octets, MultiPaths)),
        ('copy.deepcopy', lambda: copy.deepcopy(message)),
    ]
    print('MultiPaths, 100 paths x 100 poses (%d messages, %d octets of CDR); CPU time, '
          'median of 7' % (held, len(octets)))
    print('| operation | median | / build |')
    print('|---|---|---|')
    base = None
    for name, action in cases:
        median = measure(action)
        base = base or median
        print('| %s | %.1f ms | %.2f |' % (name, 1e3 * median, median / base))
    destroy(structure)


if __name__ == '__main__':
    main()
