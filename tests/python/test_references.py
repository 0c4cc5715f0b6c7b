"""Conversions keep every reference count as they found it and leave no memory behind,
on success and on failure."""
import ctypes
import sys
import tracemalloc

import pytest

from message_tools import Capsules

from rosidl_cdr import deserialize_message, serialize_message

from pelorin.msg import MultiPaths, Path
from std_msgs.msg import Header
from unique_identifier_msgs.msg import UUID

ROUNDS = 10_000


class Bare:
    def __init__(self, **attributes):
        self.__dict__.update(attributes)


def counts(objects):
    return [sys.getrefcount(o) for o in objects]


def run(action):
    """Runs `action` ROUNDS times after a warm-up, all traced; returns the memory growth of
    those rounds. Anything kept per call grows it by at least ROUNDS octets. The warm-up lets
    the caches of the interpreter and of numpy fill first: where Python allocates with malloc
    (the sanitizer tree), converting a numpy array keeps growing them for up to 2000 calls."""
    tracemalloc.start()
    for _ in range(2000):
        action()
    start = tracemalloc.get_traced_memory()[0]
    for _ in range(ROUNDS):
        action()
    growth = tracemalloc.get_traced_memory()[0] - start
    tracemalloc.stop()
    return growth


class _MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        'arena', 'ordblks', 'smblks', 'hblks', 'hblkhd', 'usmblks', 'fsmblks', 'uordblks',
        'fordblks', 'keepcost')]


def c_heap_in_use():
    """Octets malloc has handed out: where the C structures' strings and sequences live."""
    mallinfo2 = ctypes.CDLL(None).mallinfo2
    mallinfo2.restype = _MallInfo2
    return mallinfo2().uordblks


def test_converting_again_into_a_structure_frees_what_it_held():
    capsules = Capsules(MultiPaths)
    message = MultiPaths(uuid='x' * 100, paths=[Path(), Path(), Path()])
    with capsules.structure() as structure:
        for _ in range(100):
            capsules.from_py(message, structure)
        start = c_heap_in_use()
        for _ in range(ROUNDS):
            capsules.from_py(message, structure)
        assert c_heap_in_use() - start < ROUNDS


def test_from_py_keeps_reference_counts():
    capsules = Capsules(MultiPaths)
    header, uuid = Header(frame_id='frame'), 'an id'
    paths = [Path(tolerance=0.5), Path(clean_state=3)]
    good = MultiPaths(header=header, uuid=uuid, paths=paths)
    bad = Bare(header=header, uuid=uuid, paths=[paths[0], Bare(nav_path=paths[0].nav_path)])
    watched = [good, bad, header, uuid, paths, paths[0], paths[1], paths[0].nav_path]
    with capsules.structure() as structure:
        before = counts(watched)

        def convert():
            assert capsules.from_py(good, structure) == (True, None)
            ok, error = capsules.from_py(bad, structure)
            assert not ok and isinstance(error, AttributeError)
        assert run(convert) < ROUNDS
        assert counts(watched) == before


# Messages of every kind of member: nested messages and their sequences, a fixed array of
# numbers (a numpy array in Python).
TO_PY_CASES = [
    (MultiPaths(uuid='x', paths=[Path(), Path()]), [MultiPaths, Path, Header]),
    (UUID(uuid=list(range(16))), [UUID]),
]


@pytest.mark.parametrize('message, watched', TO_PY_CASES,
                         ids=[type(c[0]).__name__ for c in TO_PY_CASES])
def test_to_py_keeps_reference_counts(message, watched):
    capsules = Capsules(type(message))
    with capsules.structure() as structure:
        capsules.from_py(message, structure)
        before = counts(watched)

        def convert():
            obj, error = capsules.to_py(structure)
            assert error is None and type(obj) is type(message)
        assert run(convert) < ROUNDS
        assert counts(watched) == before


def test_serialization_leaves_no_c_memory_behind():
    """serialize_message and deserialize_message destroy the C structure they go through."""
    message = MultiPaths(uuid='x' * 100, paths=[Path(), Path(), Path()])
    data = serialize_message(message)

    def round_trip():
        assert deserialize_message(serialize_message(message), MultiPaths) == message
    for _ in range(100):
        round_trip()
    start = c_heap_in_use()
    for _ in range(ROUNDS // 5):
        round_trip()
    assert c_heap_in_use() - start < ROUNDS // 5
    assert serialize_message(message) == data


def test_serialization_and_copies_keep_reference_counts():
    """rosidl_cdr's own ways between objects and octets, and the classes' copies in C."""
    import copy
    from rosidl_cdr import deserialize_message, serialize_message
    header, uuid = Header(frame_id='frame'), 'an id'
    paths = [Path(tolerance=0.5), Path(clean_state=3)]
    good = MultiPaths(header=header, uuid=uuid, paths=paths)
    refused = MultiPaths(header=header, uuid='a\0b', paths=paths)  # left to the converter
    data = serialize_message(good)
    watched = [good, refused, header, uuid, paths, paths[0], data, MultiPaths, Path]
    before = counts(watched)

    def convert():
        assert deserialize_message(serialize_message(good), MultiPaths) == good
        try:
            serialize_message(refused)
        except ValueError:
            pass
        try:
            deserialize_message(data[:-1], MultiPaths)
        except ValueError:
            pass
        assert copy.deepcopy(good) == copy.copy(good)
    assert run(convert) < ROUNDS
    assert counts(watched) == before
    start = c_heap_in_use()  # the C structures and the octets' buffers
    for _ in range(ROUNDS):
        convert()
    assert c_heap_in_use() - start < ROUNDS
