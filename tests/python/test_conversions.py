"""Python objects to C structures and back, for every message type of every package."""
import ctypes
import random

import numpy
import pytest

from message_tools import Capsules, LIB_DIR, all_message_classes, random_message

from pelorin.action import CropPathPoint, LocalPlanning
from pelorin.msg import MultiPaths, Path
from pelorin.srv import MapMark
from nav_msgs.msg import Path as NavPath

CLASSES = all_message_classes()


@pytest.mark.parametrize('cls', CLASSES, ids=lambda c: '%s.%s' % (c.__module__, c.__name__))
def test_round_trip_of_random_messages(cls):
    capsules = Capsules(cls)
    rng = random.Random(cls.__name__)
    for _ in range(5):
        message = random_message(cls, rng)
        back = capsules.round_trip(message)
        assert type(back) is cls
        assert back == message


def test_every_package_and_type_is_covered():
    names = {'%s.%s' % (c.__module__.split('.')[0], c.__name__) for c in CLASSES}
    assert len([n for n in names if n.startswith('pelorin.')]) == 65
    assert {'unique_identifier_msgs.UUID', 'action_msgs.GoalStatusArray',
            'c_grammar.Everything'} <= names


def test_converting_twice_into_one_structure_replaces_the_first_content():
    capsules = Capsules(MultiPaths)
    first = MultiPaths(uuid='first', paths=[Path(clean_state=1), Path(clean_state=2)])
    second = MultiPaths(uuid='2nd', paths=[Path(clean_state=3)])
    with capsules.structure() as structure:
        assert capsules.from_py(first, structure) == (True, None)
        assert capsules.from_py(second, structure) == (True, None)
        assert capsules.to_py(structure)[0] == second


def test_values_kept_by_the_structure():
    capsules = Capsules(Path)
    back = capsules.round_trip(Path(tolerance=0.1))
    assert back.tolerance == 0.10000000149011612   # the single-precision value, widened
    # Integers are stored modulo the member's width by the converter.
    wide = Capsules(LocalPlanning.Impl.GetResultService.Response)
    response = LocalPlanning.Impl.GetResultService.Response()
    object.__setattr__(response, '_status', 255)  # past the class's own range check
    assert wide.round_trip(response).status == -1


def test_any_class_with_the_members_converts_and_tuples_are_sequences():
    class Lookalike:
        nav_path = NavPath()
        tolerance = 0.5
        move_backward = 1          # not the True object: stored as false
        in_narrow_space = True
        clean_state = 7
    capsules = Capsules(Path)
    with capsules.structure() as structure:
        assert capsules.from_py(Lookalike(), structure) == (True, None)
        back = capsules.to_py(structure)[0]
    assert back == Path(tolerance=0.5, in_narrow_space=True, clean_state=7)

    message = MultiPaths()
    object.__setattr__(message, '_paths', (Path(clean_state=1), Path(clean_state=2)))
    assert [p.clean_state for p in Capsules(MultiPaths).round_trip(message).paths] == [1, 2]


def test_to_py_makes_new_objects_and_lists_each_time():
    capsules = Capsules(MultiPaths)
    with capsules.structure() as structure:
        capsules.from_py(MultiPaths(paths=[Path()]), structure)
        a, b = capsules.to_py(structure)[0], capsules.to_py(structure)[0]
    assert a == b and a is not b and a.paths is not b.paths


def test_field_less_feedback_converts_without_attributes():
    feedback = CropPathPoint.Feedback
    assert feedback.get_fields_and_field_types() == {}
    assert Capsules(feedback).round_trip(feedback()) == feedback()


def test_to_py_replaces_invalid_utf8_and_stops_at_nul():
    runtime = ctypes.CDLL('librosidl_runtime_c.so')
    capsules = Capsules(MapMark.Request)
    with capsules.structure() as structure:
        capsules.from_py(MapMark.Request(), structure)
        # mark_name follows the bool `enable`, aligned as a pointer.
        mark_name = structure + ctypes.sizeof(ctypes.c_void_p)
        runtime.rosidl_runtime_c__String__assign(ctypes.c_void_p(mark_name), b'a\xffb\x00c')
        assert capsules.to_py(structure)[0].mark_name == 'a\ufffdb'


def test_arrays_and_sequences_of_numbers_keep_their_python_types():
    from c_grammar.msg import Everything
    back = Capsules(Everything).round_trip(Everything())
    assert isinstance(back.fixed_ints, numpy.ndarray) and back.fixed_ints.dtype == numpy.int32
    assert list(back.fixed_ints) == [1, 2, 3]
    assert back.doubles.typecode == 'd' and list(back.doubles) == [0.5, 1.5]
    assert back.strings == ['p', 'q', 'r']
    from unique_identifier_msgs.msg import UUID
    uuid = UUID(uuid=numpy.arange(16, dtype=numpy.uint8))
    assert list(Capsules(UUID).round_trip(uuid).uuid) == list(range(16))
    # A list is read item by item where a buffer is not available.
    listed = UUID()
    object.__setattr__(listed, '_uuid', list(range(100, 116)))
    assert list(Capsules(UUID).round_trip(listed).uuid) == list(range(100, 116))
