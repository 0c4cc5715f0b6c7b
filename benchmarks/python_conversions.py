"""Benchmark (not a test) of the Python layer on a MultiPaths of 100 paths x 100 poses:
convert_from_py and convert_to_py through the capsules, rosidl_cdr's serialize_message and
deserialize_message, and copy.deepcopy, each beside building the same object in pure Python
(the last column is the ratio to that). Run from the build tree:

    PYTHONPATH=build/python /usr/bin/python3 benchmarks/python_conversions.py
"""
import copy
import ctypes
import gc
import statistics
import time

from geometry_msgs.msg import PoseStamped
from pelorin.msg import MultiPaths, Path
import rosidl_cdr

_pointer = ctypes.pythonapi.PyCapsule_GetPointer
_pointer.restype = ctypes.c_void_p
_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]


def build():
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
    cases = [
        ('build in pure Python', build),
        ('convert_from_py', lambda: from_py(message, structure)),
        ('convert_to_py', lambda: to_py(structure)),
        ('serialize_message', lambda: rosidl_cdr.serialize_message(message)),
        ('deserialize_message', lambda: rosidl_cdr.deserialize_message(octets, MultiPaths)),
        ('copy.deepcopy', lambda: copy.deepcopy(message)),
    ]
    print('MultiPaths, 100 paths x 100 poses (%d octets of CDR); CPU time, median of 7'
          % len(octets))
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
