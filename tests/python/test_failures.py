"""How the converters fail: result, error and what the C structure holds afterwards; and
sequences that change while they are converted."""
import array
import ctypes
import gc
import sys
import threading
import time

import pytest

from message_tools import Capsules, LIB_DIR

from rosidl_cdr import deserialize_message, serialize_message

import pelorin.msg._path
from c_grammar.msg import Everything, Inner
from geometry_msgs.msg import Point32, Polygon
from pelorin.msg import MultiPaths, Path
from std_msgs.msg import Header


class Bare:
    """An object carrying whatever attributes a case gives it: converters do not check classes."""

    def __init__(self, **attributes):
        self.__dict__.update(attributes)


def everything_attributes(**changes):
    message = Everything()
    attributes = {name: getattr(message, name) for name in Everything.get_fields_and_field_types()}
    attributes.update(changes)
    return Bare(**attributes)


def path(**changes):
    values = dict(nav_path=pelorin.msg._path.nav_msgs__msg__Path(), tolerance=0.25,
                  move_backward=True, in_narrow_space=True, clean_state=4)
    values.update(changes)
    return Bare(**values)


class ShortSequence(list):
    """Reports one item more than it yields."""

    def __len__(self):
        return super().__len__() + 1


def generator():
    yield Path()


BEFORE = MultiPaths(header=Header(frame_id='old'), uuid='old', paths=[Path(clean_state=9)])

# (case, attributes of a MultiPaths-shaped object, error type, text in the error or None,
#  the fields that hold the new values afterwards)
FROM_PY_CASES = [
    ('missing attribute', dict(header=Header(frame_id='new'), uuid='new'),
     AttributeError, 'paths', ['header', 'uuid']),
    ('string not a str', dict(header=Header(frame_id='new'), uuid=5, paths=[]),
     TypeError, None, ['header']),
    ('lone surrogate', dict(header=Header(frame_id='new'), uuid='a\ud800', paths=[]),
     UnicodeEncodeError, None, ['header']),
    ('embedded NUL', dict(header=Header(frame_id='new'), uuid='ab\0cd', paths=[]),
     ValueError, "embedded null character in 'uuid'", ['header']),
    ('sequence not iterable', dict(header=Header(), uuid='new', paths=5),
     TypeError, "expected a sequence in 'paths'", ['header', 'uuid']),
    ('sequence without length', dict(header=Header(), uuid='new', paths=generator()),
     TypeError, 'len', ['header', 'uuid']),
    ('fewer items than reported', dict(header=Header(), uuid='new', paths=ShortSequence()),
     ValueError, "expected a sequence in 'paths'", ['header', 'uuid']),
    ('nested member fails', dict(header=Bare(stamp=Header().stamp), uuid='new', paths=[]),
     AttributeError, 'frame_id', []),
    ('int beyond a C long', dict(header=Header(), uuid='new', paths=[path(clean_state=2**70)]),
     OverflowError, None, ['header', 'uuid']),
    ('int not an int', dict(header=Header(), uuid='new', paths=[path(clean_state='7')]),
     TypeError, None, ['header', 'uuid']),
    ('float32 not a number', dict(header=Header(), uuid='new', paths=[path(tolerance='x')]),
     TypeError, None, ['header', 'uuid']),
]


@pytest.mark.parametrize('case, attributes, error_type, text, converted', FROM_PY_CASES,
                         ids=[c[0] for c in FROM_PY_CASES])
def test_from_py_failures(case, attributes, error_type, text, converted):
    capsules = Capsules(MultiPaths)
    with capsules.structure() as structure:
        assert capsules.from_py(BEFORE, structure) == (True, None)
        ok, error = capsules.from_py(Bare(**attributes), structure)
        assert ok is False
        assert type(error) is error_type
        if text:
            assert text in str(error)
        after, to_py_error = capsules.to_py(structure)
        assert to_py_error is None
        for field in ('header', 'uuid'):
            expected = attributes[field] if field in converted else getattr(BEFORE, field)
            assert getattr(after, field) == expected, field


# (case, member of an Everything-shaped object given a wrong value, error type, text or None)
MEMBER_CASES = [
    ('byte not bytes', 'by', 7, TypeError, None),
    ('byte of two octets', 'by', b'ab', TypeError, None),
    ('wstring not a str', 'ws', 5, TypeError, None),
    ('wstring with NUL', 'ws', 'a\0', ValueError, "embedded null character in 'ws'"),
    ('fixed array too short', 'fixed_ints', [1, 2], ValueError, "'fixed_ints'"),
    ('fixed array of bytes too long', 'fixed_octets', [b'a'] * 3, ValueError, "'fixed_octets'"),
    ('bounded sequence too long', 'bounded_ints', [1, 2, 3, 4, 5], ValueError, "'bounded_ints'"),
    ('too many bounded strings', 'bounded_strings', ['a', 'b', 'c'], ValueError,
     "'bounded_strings'"),
    ('element not a message', 'inners', [5], AttributeError, None),
]


@pytest.mark.parametrize('case, member, value, error_type, text', MEMBER_CASES,
                         ids=[c[0] for c in MEMBER_CASES])
def test_from_py_failures_of_each_kind(case, member, value, error_type, text):
    capsules = Capsules(Everything)
    with capsules.structure() as structure:
        ok, error = capsules.from_py(everything_attributes(**{member: value}), structure)
        assert (ok, type(error)) == (False, error_type)
        if text:
            assert text in str(error)
        assert capsules.to_py(structure)[1] is None  # still a valid structure


def test_failure_inside_an_element_keeps_what_was_converted():
    capsules = Capsules(MultiPaths)
    second = path(clean_state=1)
    del second.clean_state
    with capsules.structure() as structure:
        ok, error = capsules.from_py(
            Bare(header=Header(frame_id='h'), uuid='u', paths=[path(), second]), structure)
        assert (ok, type(error)) == (False, AttributeError)
        after = capsules.to_py(structure)[0]
    assert after.header.frame_id == 'h' and after.uuid == 'u'
    assert after.paths[0] == Path(tolerance=0.25, move_backward=True, in_narrow_space=True,
                                  clean_state=4)
    # element 1: converted up to and including in_narrow_space, clean_state untouched
    assert after.paths[1] == Path(tolerance=0.25, move_backward=True, in_narrow_space=True)


def test_a_class_without_name_or_module_is_refused():
    class Hidden:
        @property
        def __class__(self):
            raise AttributeError('no class here')
    ok, error = Capsules(Path).from_py(Hidden(), 0)
    assert (ok, type(error)) == (False, AttributeError)


def test_the_class_is_asked_for_its_module_even_without_a_name():
    asked = []

    class Nameless:
        def __getattribute__(self, name):
            asked.append(name)
            raise AttributeError(name)

    class Hidden:
        __class__ = Nameless()
    ok, error = Capsules(Path).from_py(Hidden(), 0)
    assert (ok, type(error), str(error)) == (False, AttributeError, '__name__')
    assert asked == ['__name__', '__module__']


def test_float32_reads_ints_as_numbers():
    capsules = Capsules(Path)
    with capsules.structure() as structure:
        assert capsules.from_py(path(tolerance=3), structure) == (True, None)
        assert capsules.to_py(structure)[0].tolerance == 3.0


# --- to Python --------------------------------------------------------------------------------

def live(cls):
    gc.collect()
    return sum(1 for o in gc.get_objects() if type(o) is cls)


def test_constructor_failure(monkeypatch):
    class Refusing(Path):
        def __init__(self):
            raise RuntimeError('constructor refused')
    capsules = Capsules(Path)
    with capsules.structure() as structure:
        monkeypatch.setattr(pelorin.msg._path, 'Path', Refusing)
        obj, error = capsules.to_py(structure)
    assert obj is None and str(error) == 'constructor refused'


def test_class_missing_from_its_module(monkeypatch):
    capsules = Capsules(Path)
    with capsules.structure() as structure:
        monkeypatch.delattr(pelorin.msg._path, 'Path')
        obj, error = capsules.to_py(structure)
    assert obj is None and type(error) is AttributeError


def test_refused_attribute(monkeypatch):
    class NoTolerance:
        __slots__ = ('nav_path',)
    capsules = Capsules(Path)
    with capsules.structure() as structure:
        monkeypatch.setattr(pelorin.msg._path, 'Path', NoTolerance)
        obj, error = capsules.to_py(structure)
    assert obj is None and type(error) is AttributeError


def test_failing_element_leaves_no_object_behind(monkeypatch):
    capsules = Capsules(MultiPaths)
    made = []

    class ThirdFails(Path):
        def __init__(self):
            if len(made) == 2:
                raise RuntimeError('third element')
            made.append(1)
            super().__init__()
    with capsules.structure() as structure:
        capsules.from_py(MultiPaths(paths=[Path(), Path(), Path()]), structure)
        before = live(MultiPaths), live(ThirdFails)
        monkeypatch.setattr(pelorin.msg._path, 'Path', ThirdFails)
        obj, error = capsules.to_py(structure)
        assert obj is None and str(error) == 'third element'
        assert (live(MultiPaths), live(ThirdFails)) == before


def test_a_finalised_string_is_not_read():
    library = ctypes.CDLL(LIB_DIR + '/libpelorin__rosidl_generator_c.so')
    capsules = Capsules(MultiPaths)
    with capsules.structure() as structure:
        library.pelorin__msg__MultiPaths__fini(ctypes.c_void_p(structure))
        obj, error = capsules.to_py(structure)
        assert obj is None and type(error) is ValueError
        library.pelorin__msg__MultiPaths__init(ctypes.c_void_p(structure))


# --- sequences changed by Python code that runs while their items convert --------------------
# A getter of an item (or another thread, while a getter runs) may empty or refill the list: the
# converter converts what the list held when it was read, never freed or missing items.

class Emptying:
    """A float64 element whose conversion (__float__) empties the list that holds it."""

    def __init__(self, items, value):
        self.items, self.value = items, value

    def __float__(self):
        self.items.clear()
        return self.value


# (type, its sequence member, the element type, an attribute of it, the values given to that
# attribute: first by the getter that empties the list, then by the other elements)
EMPTIED_LISTS = [
    (MultiPaths, 'paths', Path, 'clean_state', [5, 1, 2, 3]),
    (Polygon, 'points', Point32, 'x', [5.0, 1.0, 2.0, 3.0]),
]


@pytest.mark.parametrize('cls, member, element, attribute, values', EMPTIED_LISTS,
                         ids=[c[0].__name__ for c in EMPTIED_LISTS])
def test_a_list_of_messages_emptied_by_a_getter_of_its_first_item(cls, member, element,
                                                                   attribute, values):
    message = cls()

    def empty_the_list(self):
        getattr(message, member).clear()
        return values[0]
    clearing = type('Clearing' + element.__name__, (element,),
                    {'__slots__': (), attribute: property(empty_the_list)})

    def attributes(obj):
        return [getattr(item, attribute) for item in getattr(obj, member)]
    setattr(message, member, [clearing()] + [element(**{attribute: v}) for v in values[1:3]])
    data = serialize_message(message)
    assert getattr(message, member) == []
    assert attributes(deserialize_message(data, cls)) == values[:3]

    setattr(message, member, [clearing(), element(**{attribute: values[3]})])
    assert attributes(Capsules(cls).round_trip(message)) == [values[0], values[3]]


def test_lists_of_numbers_and_fixed_arrays_emptied_while_read():
    doubles = []
    doubles += [Emptying(doubles, 0.5), 1.5, 2.5]
    inners = []

    class ClearingInner:
        name = 'first'

        @property
        def value(self):
            inners.clear()
            return 4.0
    inners += [ClearingInner(), Inner(name='second')]
    back = Capsules(Everything).round_trip(everything_attributes(doubles=doubles,
                                                                 fixed_inner=inners))
    assert back.doubles == array.array('d', [0.5, 1.5, 2.5])
    assert back.fixed_inner == [Inner(name='first', value=4.0), Inner(name='second')]
    assert doubles == [] and inners == []


def test_another_thread_refilling_the_list_meanwhile():
    """The property getters of the items let the interpreter switch to a thread that empties
    and refills the list; every conversion sees one of the states the list passed through."""
    message = MultiPaths(paths=[Path(clean_state=i) for i in range(20)])
    stop, refills = threading.Event(), []

    def refill():
        while not stop.is_set():
            message.paths.clear()
            message.paths.extend(Path(clean_state=i) for i in range(20))
            refills.append(1)
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    thread = threading.Thread(target=refill)
    thread.start()
    try:
        deadline = time.monotonic() + 1.0
        for _ in range(1000):
            back = deserialize_message(serialize_message(message), MultiPaths)
            states = [p.clean_state for p in back.paths]
            assert states == list(range(len(states)))
            if time.monotonic() > deadline:
                break
    finally:
        stop.set()
        thread.join()
        sys.setswitchinterval(interval)
    assert refills  # the list did change while the conversions ran
