"""Benchmark (not a test) of the Python converters on a MultiPaths of 100 paths x 100 poses:
convert_from_py and convert_to_py through the capsules, beside building the same object in
pure Python. Run from the build tree:

    PYTHONPATH=build/python /usr/bin/python3 benchmarks/python_conversions.py
"""
import ctypes
import statistics
import time

from geometry_msgs.msg import PoseStamped
from pelorin.msg import MultiPaths, Path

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


def measure(name, action, repetitions=7):
    times = []
    for _ in range(repetitions):
        start = time.process_time()
        action()
        times.append(time.process_time() - start)
    print('%-28s median %8.2f ms  (min %.2f, %d runs)'
          % (name, 1e3 * statistics.median(times), 1e3 * min(times), repetitions))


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
    print('MultiPaths, 100 paths x 100 poses')
    measure('build in pure Python', build)
    measure('convert_from_py', lambda: from_py(message, structure))
    measure('convert_to_py', lambda: to_py(structure))
    destroy(structure)


if __name__ == '__main__':
    main()
