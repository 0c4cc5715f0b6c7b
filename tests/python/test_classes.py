"""The generated message classes: validation, constructor, constants, equality, repr, copy."""
import array
import copy
import gc
import pickle
import subprocess
import sys

import numpy
import pytest

from action_msgs.msg import GoalStatus
from c_grammar.msg import Everything, Inner
from geometry_msgs.msg import Point32, Polygon, PoseStamped, Quaternion
from nav_msgs.msg import Path as NavPath
from pelorin.action import Controller, CropPathPoint
from pelorin.msg import MultiPaths, Path
from pelorin.srv import MapMark
from py_grammar.msg import Octets
from unique_identifier_msgs.msg import UUID

# (class, field, bad value, error type, text in the message)
INVALID = [
    (Path, 'move_backward', 1, TypeError, "'move_backward'"),
    (Path, 'clean_state', 2**31, ValueError, "'clean_state'"),
    (Path, 'clean_state', -2**31 - 1, ValueError, "'clean_state'"),
    (Path, 'clean_state', True, TypeError, "'clean_state'"),
    (Path, 'clean_state', 1.0, TypeError, "'clean_state'"),
    (Path, 'tolerance', 1, TypeError, "'tolerance'"),
    (Path, 'tolerance', 3.5e38, ValueError, "'tolerance'"),
    (Path, 'nav_path', Path(), TypeError, "'nav_path'"),
    (MultiPaths, 'uuid', b'bytes', TypeError, "'uuid'"),
    (MultiPaths, 'paths', [Path(), Point32()], TypeError, "'paths'"),
    (MultiPaths, 'paths', Path(), TypeError, "'paths'"),
    (MapMark.Request, 'mark_zones', 'text', TypeError, "'mark_zones'"),
    (GoalStatus, 'status', 128, ValueError, "'status'"),
    (UUID, 'uuid', list(range(15)), ValueError, "'uuid'"),
    (UUID, 'uuid', list(range(255, 271)), ValueError, "'uuid'"),
    (Everything, 'bs', 'abcdef', ValueError, "'bs'"),
    (Everything, 'bounded_ints', [1, 2, 3, 4, 5], ValueError, "'bounded_ints'"),
    (Everything, 'bounded_strings', ['a', 'toolong'], ValueError, "'bounded_strings'"),
    (Everything, 'bounded_strings', ['a', 'b', 'c'], ValueError, "'bounded_strings'"),
    (Everything, 'few_flags', [True, False, True], ValueError, "'few_flags'"),
    (Everything, 'few_octets', [b'a', b'b', b'c'], ValueError, "'few_octets'"),
    (Everything, 'bounded_ints', array.array('i', range(5)), ValueError, "'bounded_ints'"),
    (Everything, 'fixed_flags', [True], ValueError, "'fixed_flags'"),
    (Everything, 'fixed_octets', [b'a', 2], TypeError, "'fixed_octets'"),
    (Everything, 'bounded_inners', [Inner()] * 4, ValueError, "'bounded_inners'"),
    (Everything, 'fixed_strings', ['x'], ValueError, "'fixed_strings'"),
    (Everything, 'doubles', [1.0, 'x'], TypeError, "'doubles'"),
    (Everything, 'u64', -1, ValueError, "'u64'"),
    (Everything, 'by', 7, TypeError, "'by'"),
    # errors name the package of a message type
    (Path, 'nav_path', Path(), TypeError, "'nav_msgs/Path'"),
    (MultiPaths, 'paths', [Point32()], TypeError, "'pelorin/Path'"),
    # octets from bytes-like values: the length and the range still hold
    (UUID, 'uuid', bytes(15), ValueError, "'uuid'"),
    (UUID, 'uuid', numpy.arange(250, 266), ValueError, "'uuid'"),
    (Octets, 'fixed_bytes', numpy.array([1, 2, 3, 256]), ValueError, "'fixed_bytes'"),
    (Octets, 'u8s', numpy.array([-1]), ValueError, "'u8s'"),
    (Octets, 'bytes_seq', b'12345', ValueError, "'bytes_seq'"),
]


@pytest.mark.parametrize('cls, field, value, error, text', INVALID,
                         ids=['%s.%s=%r' % (c[0].__name__, c[1], c[2])[:60] for c in INVALID])
def test_setters_refuse_and_keep_the_old_value(cls, field, value, error, text):
    message = cls()
    old = copy.deepcopy(getattr(message, field))
    with pytest.raises(error, match=text):
        setattr(message, field, value)
    after = getattr(message, field)
    assert (numpy.array_equal(after, old) if isinstance(old, numpy.ndarray) else after == old)


@pytest.mark.parametrize('cls, field, value, error, text', INVALID,
                         ids=['%s.%s=%r' % (c[0].__name__, c[1], c[2])[:60] for c in INVALID])
def test_keyword_constructor_refuses_as_the_setter_does(cls, field, value, error, text):
    with pytest.raises(error, match=text):
        cls(**{field: value})


class DoubledPath(Path):
    """A subclass whose property stands in for a field."""
    __slots__ = ()

    @property
    def clean_state(self):
        return Path.clean_state.__get__(self)

    @clean_state.setter
    def clean_state(self, value):
        Path.clean_state.__set__(self, 2 * value)


def test_keyword_constructor_assigns_in_order_through_the_class_attributes():
    assert DoubledPath(clean_state=2, tolerance=0.5).clean_state == 4
    # (call, error, text): the first refused keyword raises; names are checked before values
    cases = [
        (lambda: Path(tolerance='x', clean_state='y'), TypeError, "'tolerance' field"),
        (lambda: Path(clean_state='y', tolerance='x'), TypeError, "'clean_state' field"),
        (lambda: Path(clean_state='y', colour=1), TypeError,
         r"^Path\(\) got unexpected keyword argument\(s\): 'colour'$"),
        (lambda: Path(zone=1, clean_state=1, colour=1), TypeError,
         r"^Path\(\) got unexpected keyword argument\(s\): 'colour', 'zone'$"),
        (lambda: Path(_clean_state=1), TypeError, "'_clean_state'"),
        (lambda: LabelledPath(label='x'), TypeError,
         r"^LabelledPath\(\) got unexpected keyword argument\(s\): 'label'$"),
        (lambda: DoubledPath(clean_state=2**30), ValueError, "'clean_state' field"),
        (lambda: Path(1, clean_state=1), TypeError, 'positional'),
    ]
    for call, error, text in cases:
        with pytest.raises(error, match=text):
            call()


# (class, field, value given, value stored): what a setter converts to the field's usual type
ACCEPTED = [
    (UUID, 'uuid', bytes(range(16)), numpy.arange(16, dtype=numpy.uint8)),
    (UUID, 'uuid', bytearray(range(16)), numpy.arange(16, dtype=numpy.uint8)),
    (UUID, 'uuid', numpy.arange(16, dtype=numpy.int64), numpy.arange(16, dtype=numpy.uint8)),
    (Octets, 'fixed_u8', b'abc', numpy.array([97, 98, 99], dtype=numpy.uint8)),
    (Octets, 'fixed_bytes', b'abcd', [b'a', b'b', b'c', b'd']),
    (Octets, 'fixed_bytes', numpy.array([1, 2, 3, 255]), [b'\x01', b'\x02', b'\x03', b'\xff']),
    (Octets, 'u8s', b'\x01\x02', array.array('B', [1, 2])),
    (Octets, 'u8s', bytearray(b'\x05'), array.array('B', [5])),
    (Octets, 'u8s', numpy.array([7, 255], dtype=numpy.uint16), array.array('B', [7, 255])),
    (Octets, 'bytes_seq', bytearray(b'xy'), [b'x', b'y']),
    # byte constants and defaults are bytes of length 1, as the field holds
    (Octets, 'single', Octets.MARK, b'2'),
    (Everything, 'by', Everything.B, b'\xff'),
]


@pytest.mark.parametrize('cls, field, value, stored', ACCEPTED,
                         ids=['%s.%s=%r' % (c[0].__name__, c[1], c[2])[:60] for c in ACCEPTED])
def test_setters_store_the_fields_usual_type(cls, field, value, stored):
    message = cls()
    setattr(message, field, value)
    after = getattr(message, field)
    assert type(after) is type(stored)
    if isinstance(stored, numpy.ndarray):
        assert after.dtype == stored.dtype and numpy.array_equal(after, stored)
    else:
        assert after == stored and getattr(after, 'typecode', None) == \
            getattr(stored, 'typecode', None)
    assert cls(**{field: value}) == message


def test_byte_constants_and_defaults():
    assert (Octets.MARK, Everything.B, Octets().single) == (b'2', b'\xff', b'!')


def test_accepted_values_and_their_python_types():
    m = Everything(fixed_ints=[4, 5, 6], doubles=[1.0], bounded_ints=array.array('i', [1]),
                   f32=float('nan'), by=b'\x05', bs='12345')
    assert m.fixed_ints.dtype == numpy.int32 and list(m.fixed_ints) == [4, 5, 6]
    assert isinstance(m.doubles, array.array) and m.doubles.typecode == 'd'
    Path(tolerance=float('inf'))  # non-finite values are not range-checked


def test_constructor_defaults_keywords_and_constants():
    assert Quaternion().w == 1.0
    e = Everything()
    assert (e.b, e.by, e.ch, e.i8, e.s, e.bs, e.u32) == (True, b'\x07', 200, -3, 'abc', 'ab',
                                                        4000000000)
    assert list(e.fixed_ints) == [1, 2, 3] and e.strings == ['p', 'q', 'r']
    assert e.fixed_strings == ['x', 'y'] and e.fixed_flags == [True, False]
    assert e.fixed_octets == [b'\x01', b'\x02'] and list(e.doubles) == [0.5, 1.5]
    assert e.fixed_inner == [Inner(), Inner()] and e.few_flags == [] and e.few_octets == []
    assert Everything().fixed_strings is not e.fixed_strings  # defaults are not shared
    # Constants by type and value: a bool constant is True, not 1.
    constants = [(Everything.SMALL, -5), (Everything.U64, 18000000000000000000),
                 (Everything.F32, 1.5), (Everything.F64, -2.25), (Everything.FLAG, True),
                 (Everything.GREETING, 'hello'), (Everything.WIDE, 'wide')]
    assert [(type(v), v) for v, _ in constants] == [(type(x), x) for _, x in constants]
    assert GoalStatus.STATUS_ABORTED == 6
    assert Path(clean_state=5, move_backward=True).clean_state == 5
    with pytest.raises(TypeError, match="'colour'"):
        Path(colour=1)
    with pytest.raises(AttributeError):
        Path().colour = 1  # __slots__: no other attributes


def test_equality_repr_and_copies():
    a = MultiPaths(uuid='a', paths=[Path(clean_state=1)])
    b = MultiPaths(uuid='a', paths=[Path(clean_state=1)])
    assert a == b
    b.paths[0].clean_state = 2
    assert a != b
    assert UUID() == UUID() and UUID() != UUID(uuid=[1] * 16)
    assert Path() != MultiPaths()
    assert repr(Point32(x=1.5)) == 'geometry_msgs.msg.Point32(x=1.5, y=0.0, z=0.0)'
    deep = copy.deepcopy(a)
    assert deep == a and deep.paths[0] is not a.paths[0]
    shallow = copy.copy(a)
    assert shallow == a and shallow.paths is a.paths


def test_field_types_and_slot_types():
    assert Path.get_fields_and_field_types() == {
        'nav_path': 'nav_msgs/Path', 'tolerance': 'float', 'move_backward': 'boolean',
        'in_narrow_space': 'boolean', 'clean_state': 'int32'}
    point32, = (t.value_type for t in Polygon.SLOT_TYPES)
    assert (point32.namespaces, point32.name) == (['geometry_msgs', 'msg'], 'Point32')
    fields = Everything.get_fields_and_field_types()
    assert (fields['bs'], fields['fixed_ints'], fields['bounded_ints'], fields['by']) == \
        ('string<=5', 'int32[3]', 'sequence<int32, 4>', 'octet')


def test_service_and_action_classes():
    assert MapMark.Request.__name__ == 'MapMark_Request'
    assert MapMark.Response.__module__ == 'pelorin.srv._map_mark'
    assert Controller.Goal.__name__ == 'Controller_Goal'
    impl = Controller.Impl
    assert impl.SendGoalService.Request.__name__ == 'Controller_SendGoal_Request'
    assert impl.FeedbackMessage.__name__ == 'Controller_FeedbackMessage'
    assert impl.CancelGoalService.__module__ == 'action_msgs.srv._cancel_goal'
    assert impl.GoalStatusMessage.__name__ == 'GoalStatusArray'
    with pytest.raises(NotImplementedError):
        MapMark()


def test_type_support_import_sets_every_capsule():
    CropPathPoint.__class__.__import_type_support__()
    assert CropPathPoint._TYPE_SUPPORT is not None
    send_goal = CropPathPoint.Impl.SendGoalService
    for cls in (send_goal.Request, send_goal.Response, CropPathPoint.Impl.FeedbackMessage):
        meta = cls.__class__
        assert None not in (meta._CREATE_ROS_MESSAGE, meta._DESTROY_ROS_MESSAGE,
                            meta._CONVERT_FROM_PY, meta._CONVERT_TO_PY, meta._TYPE_SUPPORT)
    assert send_goal._TYPE_SUPPORT is not None


def test_numpy_is_imported_only_for_fixed_arrays_of_numbers():
    def imports_numpy(code):
        script = code + '\nimport sys\nprint("numpy" in sys.modules)'
        return subprocess.run([sys.executable, '-c', script], capture_output=True, text=True,
                              check=True).stdout.strip() == 'True'
    assert not imports_numpy('import pelorin.msg, pelorin.srv\n'
                             'from pelorin.msg import MultiPaths\nMultiPaths().paths')
    assert not imports_numpy('import unique_identifier_msgs.msg as m\nassert "UUID" in dir(m)')
    assert imports_numpy('from unique_identifier_msgs.msg import UUID')


def test_defaults_are_made_once_per_object_on_first_read():
    a, b = Path(), Path()
    assert a.nav_path is a.nav_path and a.nav_path is not b.nav_path
    assert a.nav_path.poses is not b.nav_path.poses and UUID().uuid is not UUID().uuid
    e = Everything()
    e.strings.append('s')
    assert Everything().strings == ['p', 'q', 'r']  # a mutable default is never shared
    assert Path(nav_path=a.nav_path).nav_path is a.nav_path


def test_fields_refuse_what_properties_refused():
    with pytest.raises(TypeError):
        Path(1)  # keywords only
    with pytest.raises(AttributeError):
        del Path().clean_state
    with pytest.raises(TypeError):
        Path.clean_state.__set__(Point32(), 1)  # a field stores only into its own class
    message = Path(tolerance=numpy.float64(0.5))  # float subclasses go through the check
    assert type(message.tolerance) is numpy.float64 and message.tolerance == 0.5


def test_deepcopy_leaves_the_collector_as_it_was():
    message = MultiPaths(paths=[Path(clean_state=1), Path()])
    was_enabled = gc.isenabled()
    try:
        for enabled in (True, False, True):
            gc.enable() if enabled else gc.disable()
            assert copy.deepcopy(message) == message and gc.isenabled() is enabled
    finally:
        gc.enable() if was_enabled else gc.disable()


def mutable_parts(value, found=None):
    """{id: object} of every message and list reachable from `value`, itself included."""
    found = {} if found is None else found
    if isinstance(value, list):
        found[id(value)] = value
        for item in value:
            mutable_parts(item, found)
    elif hasattr(value, 'get_fields_and_field_types'):
        found[id(value)] = value
        for field in value.get_fields_and_field_types():
            mutable_parts(getattr(value, field), found)
    return found


def test_deepcopy_shares_a_list_found_twice_once_and_nothing_with_the_original():
    # Two paths whose nav_path.poses is one list object (held by nothing else).
    first = NavPath(poses=[PoseStamped(), PoseStamped()])
    first.poses[1].pose.position.x = 2.5
    outer = MultiPaths(paths=[Path(nav_path=first), Path(nav_path=NavPath(poses=first.poses))])
    del first
    poses = outer.paths[0].nav_path.poses
    assert outer.paths[1].nav_path.poses is poses
    deep = copy.deepcopy(outer)
    assert deep == outer
    copied = deep.paths[0].nav_path.poses
    assert deep.paths[1].nav_path.poses is copied and copied is not poses
    assert not mutable_parts(deep).keys() & mutable_parts(outer).keys()
    copied[1].pose.position.x = -1.0
    assert poses[1].pose.position.x == 2.5 and deep.paths[1].nav_path.poses[1] is copied[1]


class LabelledPath(Path):
    __slots__ = ('label',)


def test_copies_keep_sharing_aliases_and_subclass_state():
    inner = Path(clean_state=3)
    outer = MultiPaths(paths=[inner, inner])
    deep = copy.deepcopy(outer)
    assert deep == outer and deep.paths[0] is deep.paths[1] and deep.paths[0] is not inner
    both = copy.deepcopy([outer, inner])  # one memo for the whole copy
    assert both[0].paths[0] is both[1]
    original = Path()
    shallow = copy.copy(original)
    assert shallow == original and shallow.nav_path is original.nav_path
    assert pickle.loads(pickle.dumps(outer)) == outer and \
        pickle.loads(pickle.dumps(MultiPaths())) == MultiPaths()
    labelled = LabelledPath(clean_state=2)
    labelled.label = 'mine'
    for made in (copy.copy(labelled), copy.deepcopy(labelled)):
        assert type(made) is LabelledPath and made.label == 'mine' and made.clean_state == 2
