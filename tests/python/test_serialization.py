"""serialize_message / deserialize_message: Python messages through the C-side CDR type
support, as a client library's serialization module does it."""
import gc
import os
import random
import re
import struct
import subprocess

import pytest

from message_tools import Capsules, all_message_classes, random_message

from rosidl_cdr import deserialize_message, serialize_message

from cdr_grammar.msg import Bounded
from geometry_msgs.msg import Point32, Polygon
from pelorin.msg import MultiPaths, Path
from pelorin.action import CropPathPoint
from pelorin.srv import MapMark

CLASSES = all_message_classes()
IDS = ['%s.%s' % (c.__module__, c.__name__) for c in CLASSES]


@pytest.mark.parametrize('cls', CLASSES, ids=IDS)
def test_round_trip_and_refusals_of_every_type(cls):
    rng = random.Random(cls.__name__)
    for _ in range(3):
        message = random_message(cls, rng)
        data = serialize_message(message)
        assert data[:4] == b'\x00\x01\x00\x00'  # CDR, little endian
        assert deserialize_message(data, cls) == message
        # Every truncation is refused; none crashes or reads past the end.
        for end in {4, max(4, len(data) // 2), len(data) - 1}:
            with pytest.raises(ValueError, match='cannot deserialize'):
                deserialize_message(data[:end], cls)
    garbage = b'\x00\x01\x00\x00' + b'\xff' * 64
    try:
        deserialize_message(garbage, cls)  # fixed-size types may read it; others must refuse
    except ValueError as error:
        assert 'cannot deserialize' in str(error)


def shape(value):
    """The types a value is made of: of a message and its fields, of every element, and the
    type code or dtype of arrays."""
    fields = getattr(type(value), '_fields_and_field_types', None)
    if fields is not None:
        return type(value), [(name, shape(getattr(value, name))) for name in fields]
    if isinstance(value, list):
        return list, [shape(item) for item in value]
    return type(value), str(getattr(value, 'typecode', getattr(value, 'dtype', '')))


@pytest.mark.parametrize('cls', CLASSES, ids=IDS)
def test_read_objects_are_the_converters_objects(cls):
    """deserialize_message takes its own way to Python objects: the result has the classes,
    values and types of values that the type's convert_to_py gives for the same structure."""
    capsules = Capsules(cls)
    rng = random.Random('shape ' + cls.__name__)
    for _ in range(3):
        message = random_message(cls, rng)
        read = deserialize_message(serialize_message(message), cls)
        converted = capsules.round_trip(message)
        assert read == converted and shape(read) == shape(converted)


@pytest.mark.parametrize('cls', CLASSES, ids=IDS)
def test_octets_written_from_the_slots_are_the_converters_octets(cls):
    """serialize_message writes a generated class's objects straight from their slots; a
    subclass (same values) goes through the converter and the C structure: same octets."""
    subclass = type(cls.__name__, (cls,), {'__slots__': ()})
    rng = random.Random('octets ' + cls.__name__)
    for message in [cls()] + [random_message(cls, rng) for _ in range(4)]:
        octets = serialize_message(message)  # before reading makes the unset defaults
        same = subclass()
        for name in cls.get_fields_and_field_types():
            setattr(same, name, getattr(message, name))
        assert octets == serialize_message(same) == serialize_message(message)


def _structures_way(cls):
    """A subclass: deserialize_message reads it through the C structure and the converter,
    which give objects of the generated class."""
    return type(cls.__name__, (cls,), {'__slots__': ()})


def _read_both_ways(octets, cls):
    results = []
    for message_type in (cls, _structures_way(cls)):
        try:
            results.append(deserialize_message(octets, message_type))
        except ValueError as error:
            results.append(('refused', re.sub(r"<class '[^']*'>", 'the type', str(error))))
    return results


@pytest.mark.parametrize('cls', CLASSES, ids=IDS)
def test_octets_read_into_the_slots_are_the_structures_objects(cls):
    """deserialize_message reads a generated class's octets straight into new objects; the
    structure's way gives the same objects, and refuses the same cut octets."""
    rng = random.Random('read ' + cls.__name__)
    for _ in range(3):
        octets = serialize_message(random_message(cls, rng))
        direct, structure = _read_both_ways(octets, cls)
        assert direct == structure and shape(direct) == shape(structure)
        for end in (len(octets) - 1, len(octets) // 2):
            assert _read_both_ways(octets[:end], cls)[0][0] == 'refused'


def _damaged(octets, rng):
    """`octets` with one kind of damage a sender or a bad link makes."""
    data = bytearray(octets)
    at = rng.randrange(4, len(data)) if len(data) > 4 else 4
    damage = rng.choice(['flip', 'count', 'cut', 'insert'])
    if damage == 'flip' and at < len(data):
        data[at] ^= 1 << rng.randrange(8)
    elif damage == 'count' and at + 4 <= len(data):
        data[at:at + 4] = struct.pack('<I', rng.choice([rng.randrange(8), 255, 2**16, 2**31, 2**32 - 1]))
    elif damage == 'cut':
        del data[at:]
    else:
        data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 9)))
    return bytes(data)


@pytest.mark.parametrize('cls', CLASSES, ids=IDS)
def test_damaged_octets_read_as_the_structure_reads_them(cls):
    """Whatever arrives, the short way gives what the structure's way gives: the same objects,
    or the same refusal."""
    rng = random.Random('damage ' + cls.__name__)
    for _ in range(40):
        octets = _damaged(serialize_message(random_message(cls, rng)), rng)
        direct, structure = _read_both_ways(octets, cls)
        if isinstance(direct, tuple) or isinstance(structure, tuple):
            assert direct == structure
        else:  # compared as text: damaged numbers may be NaN, which is never == itself
            assert repr(direct) == repr(structure)
            assert shape(direct) == shape(structure)


# MapMark.Request bodies (enable, mark_name, mark_zones) the C reader reads in its own way
ODD_OCTETS = [
    b'\x02\x00\x00\x00' + struct.pack('<I', 3) + b'ab\x00\x00' + struct.pack('<I', 0),  # bool 2
    b'\x01\x00\x00\x00' + struct.pack('<I', 2) + b'ab\x00\x00' + struct.pack('<I', 0),  # no NUL
    b'\x01\x00\x00\x00' + struct.pack('<I', 0) + struct.pack('<I', 0),  # length 0
    b'\x01\x00\x00\x00' + struct.pack('<I', 4) + b'a\x00b\x00' + struct.pack('<I', 0),  # NUL inside
    b'\x01\x00\x00\x00' + struct.pack('<I', 3) + b'\xff\xfe\x00\x00' + struct.pack('<I', 0),
    b'\x01\x00\x00\x00' + struct.pack('<I', 3) + b'ab\x00\x00' + struct.pack('<I', 2**31),
    b'\x01\x00\x00\x00' + struct.pack('<I', 2**31) + b'ab\x00\x00' + struct.pack('<I', 0),
]


# cdr_grammar Bounded bodies (values: sequence<int32, 2>, name: string<=3) at their bounds
BOUNDED_OCTETS = [
    struct.pack('<III', 2, 7, 8) + struct.pack('<I', 4) + b'abc\x00',  # both at the bound
    struct.pack('<IIII', 3, 7, 8, 9) + struct.pack('<I', 4) + b'abc\x00',  # one value over
    struct.pack('<III', 2, 7, 8) + struct.pack('<I', 5) + b'abcd\x00',  # one octet over
]


@pytest.mark.parametrize('cls, body', [(MapMark.Request, body) for body in ODD_OCTETS] +
                         [(Bounded, body) for body in BOUNDED_OCTETS],
                         ids=['map_mark_%d' % i for i in range(len(ODD_OCTETS))] +
                         ['bounded_%d' % i for i in range(len(BOUNDED_OCTETS))])
def test_odd_octets_read_as_the_structure_reads_them(cls, body):
    for header in (b'\x00\x01\x00\x00', b'\x00\x01\x00\x01'):
        direct, structure = _read_both_ways(header + body, cls)
        assert direct == structure and type(direct) is type(structure)


def test_repeated_texts_read_back_as_written():
    """A reading gives a text again for the same octets; every other text is its own."""
    names = ['map', 'map', 'odom', 'map', 'ma', '', '', 'caf\u00e9', 'caf\u00e9', 'map']
    message = MultiPaths(uuid='map', paths=[Path(clean_state=i) for i in range(len(names))])
    for path, name in zip(message.paths, names):
        path.nav_path.header.frame_id = name
    read = deserialize_message(serialize_message(message), MultiPaths)
    assert read == message and [p.nav_path.header.frame_id for p in read.paths] == names


def test_reading_leaves_the_collector_as_it_was():
    """The collector is paused while a reading makes its objects, and comes back only if it
    was enabled, also when the octets are refused."""
    octets = serialize_message(MultiPaths(paths=[Path(), Path()]))
    was_enabled = gc.isenabled()
    try:
        for enabled in (True, False, True):
            gc.enable() if enabled else gc.disable()
            assert deserialize_message(octets, MultiPaths) == MultiPaths(paths=[Path(), Path()])
            assert gc.isenabled() is enabled
            with pytest.raises(ValueError, match='cannot deserialize'):
                deserialize_message(octets[:-1], MultiPaths)
            assert gc.isenabled() is enabled
    finally:
        gc.enable() if was_enabled else gc.disable()


def test_defaults_not_yet_read_serialize_as_read_ones():
    """A field never read holds no object yet; its octets are those of its default."""
    for cls in CLASSES:
        read = cls()
        for name in cls.get_fields_and_field_types():
            getattr(read, name)
        assert serialize_message(cls()) == serialize_message(read), cls.__name__


class PlainPath(Path):
    """A subclass: serialize_message leaves it, and the message holding it, to the converters."""
    __slots__ = ()


def test_messages_the_short_way_leaves_to_the_converters():
    paths = [Path(clean_state=1, tolerance=0.5), Path(in_narrow_space=True)]
    octets = serialize_message(MultiPaths(uuid='u', paths=paths))
    mixed = MultiPaths(uuid='u', paths=[PlainPath(clean_state=1, tolerance=0.5), paths[1]])
    assert serialize_message(mixed) == octets
    assert serialize_message(PlainPath(clean_state=1, tolerance=0.5)) == serialize_message(paths[0])
    # a value the converter refuses gives the converter's error
    with pytest.raises(ValueError, match="embedded null character in 'uuid'"):
        serialize_message(MultiPaths(uuid='a\0b', paths=paths))
    with pytest.raises(UnicodeEncodeError):
        serialize_message(MultiPaths(paths=paths, uuid='\ud800'))


def test_the_cpp_type_support_reads_and_rewrites_the_same_octets():
    """Every pelorin type: the C++ type support (a separate program) reads what Python wrote
    and writes exactly the same octets again, so both sides write the same bytes."""
    lines, expected = [], []
    for cls in (c for c in CLASSES if c.__module__.startswith('pelorin.')):
        name = 'pelorin/%s/%s' % (cls.__module__.split('.')[1], cls.__name__)
        rng = random.Random(name)
        for _ in range(3):
            body = serialize_message(random_message(cls, rng))[4:].hex() or '-'
            lines.append('%s %s' % (name, body))
            expected.append('%s %s' % (name, '' if body == '-' else body))
    assert len(expected) == 3 * 65
    peer = subprocess.run([os.environ['PELORIN_CDR_PEER']], input='\n'.join(lines) + '\n',
                          capture_output=True, text=True, check=True)
    assert [line.rstrip() for line in peer.stdout.splitlines()] == \
        [line.rstrip() for line in expected]


def test_octets_of_a_map_mark_request():
    request = MapMark.Request(enable=True, mark_name='ab',
                              mark_zones=[Polygon(points=[Point32(x=1.0, y=2.0, z=3.0)])])
    body = (b'\x01\x00\x00\x00' + struct.pack('<I', 3) + b'ab\x00\x00' +
            struct.pack('<II3f', 1, 1, 1.0, 2.0, 3.0))
    assert serialize_message(request) == b'\x00\x01\x00\x00' + body
    # A peer of the other byte order says so in the encapsulation header (CDR_BE).
    big_endian = (b'\x01\x00\x00\x00' + struct.pack('>I', 3) + b'ab\x00\x00' +
                  struct.pack('>II3f', 1, 1, 1.0, 2.0, 3.0))
    assert deserialize_message(b'\x00\x00\x00\x00' + big_endian, MapMark.Request) == request
    assert deserialize_message(b'\x00\x01\x00\x00' + body, MapMark.Request) == request


# (call, error, text): input refused with a TypeError that says what was expected
WRONG_INPUT = [
    (lambda: serialize_message(MapMark.Request), 'expected a message object, not the class'),
    (lambda: serialize_message(object()), 'expected a message object'),
    (lambda: deserialize_message(b'', MapMark), 'expected a message class'),
    (lambda: deserialize_message(b'', CropPathPoint), 'expected a message class'),
    (lambda: deserialize_message(b'\x00\x01\x00\x00', 'not a class'), 'expected a message class'),
]


@pytest.mark.parametrize('call, text', WRONG_INPUT, ids=[c[1] for c in WRONG_INPUT])
def test_wrong_input_says_what_was_expected(call, text):
    with pytest.raises(TypeError, match=text):
        call()


def test_corrupt_counts_and_wrong_input():
    data = bytearray(serialize_message(MultiPaths(uuid='id', paths=[Path()])))
    count_offset = data.index(struct.pack('<I', 1), 4 + 16)  # paths' count, after the header
    data[count_offset:count_offset + 4] = struct.pack('<I', 0x7fffffff)
    with pytest.raises(ValueError, match='cannot deserialize'):
        deserialize_message(bytes(data), MultiPaths)
    with pytest.raises(ValueError):
        deserialize_message(b'\x00\x01', MultiPaths)
    with pytest.raises(TypeError):
        deserialize_message(b'\x00\x01\x00\x00', 'not a class')
    with pytest.raises(TypeError):
        serialize_message(object())
    with pytest.raises(TypeError):
        deserialize_message('text', Path)
