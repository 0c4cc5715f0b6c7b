"""SLOT_TYPES as ROS 2 Python tools walk them: a generic "message from a dict" builder, written
here from the descriptors' attributes alone, fills every type; the descriptors say what
get_fields_and_field_types() says; and rosidl_parser's classes are taken where it exists."""
import importlib
import os
import random
import subprocess
import sys

import pytest

from message_tools import all_message_classes, random_message
from pelorin_idl_support.definition import (Array, BasicType, BoundedSequence, BoundedString,
                                            BoundedWString, NamespacedType, UnboundedSequence,
                                            UnboundedString, UnboundedWString)

from geometry_msgs.msg import Polygon
from pelorin.msg import MultiPaths, Path

NESTED = (Array, BoundedSequence, UnboundedSequence)


def class_of(namespaced):
    return getattr(importlib.import_module('.'.join(namespaced.namespaces)), namespaced.name)


def slot_type(cls, name):
    return cls.SLOT_TYPES[cls.__slots__.index('_' + name)]


def from_dict(cls, values):
    """A message of `cls` holding `values`: nested messages given as dicts, arrays and
    sequences of messages as lists of dicts. As ROS 2 tools do, a nested message is built as
    the type of the field's current value, and the elements of a list as the class named by
    the descriptor (a list's elements are always of a package's msg types, which the package's
    msg module holds)."""
    message = cls()
    for name, value in values.items():
        descriptor = slot_type(cls, name)
        if isinstance(descriptor, NamespacedType):
            value = from_dict(type(getattr(message, name)), value)
        elif isinstance(descriptor, NESTED) and isinstance(descriptor.value_type, NamespacedType):
            element = class_of(descriptor.value_type)
            value = [from_dict(element, item) for item in value]
        setattr(message, name, value)
    return message


def to_dict(message):
    """The fields of a message as dicts, lists and Python scalars."""
    cls = type(message)
    return {slot[1:]: field_to_plain(descriptor, getattr(message, slot[1:]))
            for slot, descriptor in zip(cls.__slots__, cls.SLOT_TYPES)}


def field_to_plain(descriptor, value):
    if isinstance(descriptor, NamespacedType):
        return to_dict(value)
    if isinstance(descriptor, NESTED):
        items = value.tolist() if hasattr(value, 'tolist') else list(value)
        return [field_to_plain(descriptor.value_type, item) for item in items]
    return value


def type_string(descriptor):
    """The descriptor written as get_fields_and_field_types() writes field types."""
    if isinstance(descriptor, NamespacedType):
        return '%s/%s' % (descriptor.namespaces[0], descriptor.name)
    if isinstance(descriptor, BasicType):
        return descriptor.typename
    if isinstance(descriptor, (UnboundedString, UnboundedWString)):
        return 'wstring' if isinstance(descriptor, UnboundedWString) else 'string'
    if isinstance(descriptor, (BoundedString, BoundedWString)):
        return '%s<=%d' % ('wstring' if isinstance(descriptor, BoundedWString) else 'string',
                           descriptor.maximum_size)
    if isinstance(descriptor, Array):
        return '%s[%d]' % (type_string(descriptor.value_type), descriptor.size)
    if isinstance(descriptor, BoundedSequence):
        return 'sequence<%s, %d>' % (type_string(descriptor.value_type), descriptor.maximum_size)
    assert isinstance(descriptor, UnboundedSequence), descriptor
    return 'sequence<%s>' % type_string(descriptor.value_type)


@pytest.mark.parametrize('cls', all_message_classes(), ids=lambda cls: cls.__name__)
def test_every_type_is_filled_from_a_dict_by_walking_its_slot_types(cls):
    assert len(cls.SLOT_TYPES) == len(cls.__slots__)
    assert tuple(type_string(t) for t in cls.SLOT_TYPES) == \
        tuple(cls.get_fields_and_field_types().values())
    # A nested message's descriptor names the class of the field's value.
    message = cls()
    for slot, descriptor in zip(cls.__slots__, cls.SLOT_TYPES):
        if isinstance(descriptor, NamespacedType):
            value_class = type(getattr(message, slot[1:]))
            assert value_class.__name__ == descriptor.name
            assert value_class.__module__.rsplit('.', 1)[0] == '.'.join(descriptor.namespaces)
    rng = random.Random(cls.__name__)
    for _ in range(3):
        message = random_message(cls, rng)
        plain = to_dict(message)
        assert from_dict(cls, plain) == message


def test_lists_of_messages_come_from_lists_of_dicts():
    paths = from_dict(MultiPaths, {
        'uuid': 'plan',
        'paths': [{'tolerance': 0.5, 'nav_path': {'header': {'frame_id': 'map'},
                                                  'poses': [{'pose': {'position': {'x': 1.5}}}]}},
                  {'clean_state': 3}]})
    assert [type(p) for p in paths.paths] == [Path, Path]
    assert paths.paths[0].nav_path.poses[0].pose.position.x == 1.5
    assert paths.paths[0].nav_path.header.frame_id == 'map'
    assert paths.paths[1].clean_state == 3 and paths.paths[1].tolerance == 0.0


def test_descriptors_compare_by_class_and_attributes():
    assert Polygon.SLOT_TYPES == (UnboundedSequence(NamespacedType(['geometry_msgs', 'msg'],
                                                                   'Point32')),)
    assert Path.SLOT_TYPES[0] == NamespacedType(['nav_msgs', 'msg'], 'Path')
    assert Path.SLOT_TYPES[1] == BasicType('float') != BasicType('double')
    assert BoundedString(5) != UnboundedString() and BoundedString(5) != BoundedWString(5)
    assert Array(BasicType('int32'), 3) != BoundedSequence(BasicType('int32'), 3)


# A stand-in for rosidl_parser.definition: where it can be imported, SLOT_TYPES holds its
# objects, so that a tool's isinstance() checks against it hold.
STAND_IN = '''
class _Type:
    def __init__(self, *args):
        self.args = args
'''
STAND_IN += ''.join('class %s(_Type):\n    pass\n' % name for name in [
    'Array', 'BasicType', 'BoundedSequence', 'BoundedString', 'BoundedWString', 'NamespacedType',
    'UnboundedSequence', 'UnboundedString', 'UnboundedWString'])


def test_rosidl_parser_definitions_are_used_where_they_exist(tmp_path):
    (tmp_path / 'rosidl_parser').mkdir()
    (tmp_path / 'rosidl_parser/__init__.py').write_text('')
    (tmp_path / 'rosidl_parser/definition.py').write_text(STAND_IN)
    script = ('import rosidl_parser.definition as d\n'
              'from geometry_msgs.msg import Polygon\n'
              'sequence, = Polygon.SLOT_TYPES\n'
              'assert type(sequence) is d.UnboundedSequence, type(sequence)\n'
              'assert type(sequence.args[0]) is d.NamespacedType\n'
              'print(sequence.args[0].args)\n')
    env = dict(os.environ, PYTHONPATH='%s:%s' % (tmp_path, os.environ['PYTHONPATH']))
    out = subprocess.run([sys.executable, '-c', script], env=env, text=True,
                         capture_output=True)
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == "(['geometry_msgs', 'msg'], 'Point32')"
