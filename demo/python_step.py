"""The demo's Python step: the same LocalPlanning result as a Python object, taken to a C
structure and back through the capsules of the package's extension module, as a ROS 2 Python
client library does when it publishes and receives a message."""
import ctypes

import numpy

from geometry_msgs.msg import PoseStamped
from pelorin.action import LocalPlanning
from pelorin.msg import Path

_pointer = ctypes.pythonapi.PyCapsule_GetPointer
_pointer.restype = ctypes.c_void_p
_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]


def float32(value):
    """The value as a float32 member holds it: the C++ step's 0.05f."""
    return float(numpy.float32(value))


def make_path(poses, tolerance):
    path = Path(tolerance=float32(tolerance), clean_state=1)
    path.nav_path.header.frame_id = 'map'
    for i in range(poses):
        pose = PoseStamped()
        pose.header.frame_id = 'map'
        pose.pose.position.x = 0.5 * i
        pose.pose.position.y = 0.25 * i
        path.nav_path.poses.append(pose)
    return path


def main():
    result = LocalPlanning.Result(local_path=make_path(3, 0.05), finished=True, cleaned_area=12.5)
    result.global_paths.uuid = '3f2c9a1e-route'
    result.global_paths.header.frame_id = 'map'
    result.global_paths.paths = [make_path(2, 0.1), make_path(4, 0.2)]
    result.speed_limit.linear.x = 0.8

    meta = type(result).__class__
    meta.__import_type_support__()
    create = ctypes.CFUNCTYPE(ctypes.c_void_p)(_pointer(meta._CREATE_ROS_MESSAGE, None))
    destroy = ctypes.CFUNCTYPE(None, ctypes.c_void_p)(_pointer(meta._DESTROY_ROS_MESSAGE, None))
    # The converters run Python code: called with the interpreter lock held.
    from_py = ctypes.PYFUNCTYPE(ctypes.c_bool, ctypes.py_object, ctypes.c_void_p)(
        _pointer(meta._CONVERT_FROM_PY, None))
    to_py = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p)(
        _pointer(meta._CONVERT_TO_PY, None))

    structure = create()
    try:
        if not from_py(result, structure):
            raise SystemExit('python: conversion to C failed')
        back = to_py(structure)
    finally:
        destroy(structure)
    print('# python: LocalPlanning_Result -> C structure -> Python object')
    print('python: %d global paths, %d poses in the local path, tolerance %r' % (
        len(back.global_paths.paths), len(back.local_path.nav_path.poses),
        back.local_path.tolerance))
    print('python: equal after the round trip: %s' % (back == result))
    if back != result:
        raise SystemExit(1)


if __name__ == '__main__':
    main()
