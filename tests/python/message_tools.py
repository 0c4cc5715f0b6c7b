"""Test helpers: every generated message class, random messages of any of them, and C
structures driven through the capsules the way a client library drives them."""
import array
import contextlib
import ctypes
import importlib
import os
import pkgutil
import re

import numpy

import convert_probe

LIB_DIR = os.environ['PELORIN_LIB_DIR']
PACKAGES = ['builtin_interfaces', 'unique_identifier_msgs', 'std_msgs', 'geometry_msgs',
            'nav_msgs', 'action_msgs', 'pelorin', 'c_grammar', 'cdr_grammar', 'intro_grammar',
            'py_grammar']

_capsule_pointer = ctypes.pythonapi.PyCapsule_GetPointer
_capsule_pointer.restype = ctypes.c_void_p
_capsule_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]


def capsule_pointer(capsule, name=None):
    return _capsule_pointer(capsule, name)


def message_classes(package):
    """{type name: class} of every message type of the package, from its interface modules."""
    classes = {}
    for kind in ('msg', 'srv', 'action'):
        try:
            kind_package = importlib.import_module('%s.%s' % (package, kind))
        except ModuleNotFoundError:
            continue
        for info in pkgutil.iter_modules(kind_package.__path__):
            module = importlib.import_module('%s.%s.%s' % (package, kind, info.name))
            for name, value in vars(module).items():
                if isinstance(value, type) and hasattr(value, '_fields_and_field_types') \
                        and value.__module__ == module.__name__:
                    classes[name] = value
    return classes


def all_message_classes():
    return [cls for package in PACKAGES for cls in message_classes(package).values()]


def class_of(type_string):
    package, name = type_string.split('/')
    return message_classes(package)[name]


# --- random values ---------------------------------------------------------------------------

_RANGES = {'int8': (-128, 127), 'uint8': (0, 255), 'int16': (-2**15, 2**15 - 1),
           'uint16': (0, 2**16 - 1), 'int32': (-2**31, 2**31 - 1), 'uint32': (0, 2**32 - 1),
           'int64': (-2**63, 2**63 - 1), 'uint64': (0, 2**64 - 1)}
_TYPECODES = {'int8': 'b', 'uint8': 'B', 'int16': 'h', 'uint16': 'H', 'int32': 'i',
              'uint32': 'I', 'int64': 'q', 'uint64': 'Q', 'float': 'f', 'double': 'd'}


def _element(rng, element):
    if element == 'boolean':
        return bool(rng.getrandbits(1))
    if element == 'octet':
        return bytes([rng.randrange(256)])
    if element in _RANGES:
        return rng.randint(*_RANGES[element])
    if element == 'float':
        return float(numpy.float32(rng.uniform(-1e6, 1e6)))
    if element == 'double':
        return rng.uniform(-1e12, 1e12)
    match = re.fullmatch(r'(w?string)(?:<=(\d+))?', element)
    if match:
        bound = int(match.group(2) or 12)
        # A bound counts characters in Python but octets (or UTF-16 units) on the wire, so
        # bounded strings stay ASCII: every value drawn then fits both.
        if match.group(2):
            alphabet = 'abcxyz '
        else:
            alphabet = 'abcxyz é€😀' if match.group(1) == 'wstring' else 'abcxyz é€'
        return ''.join(rng.choice(alphabet) for _ in range(rng.randint(0, bound)))
    return random_message(class_of(element), rng)


def random_value(rng, type_string, depth):
    match = re.fullmatch(r'sequence<(.+?)(?:, (\d+))?>', type_string)
    if match:
        element, bound = match.group(1), int(match.group(2) or 3)
        count = rng.randint(0, bound if depth < 3 else 0)
        values = [_element(rng, element) for _ in range(count)]
        return array.array(_TYPECODES[element], values) if element in _TYPECODES else values
    match = re.fullmatch(r'(.+)\[(\d+)\]', type_string)
    if match:
        element, size = match.group(1), int(match.group(2))
        values = [_element(rng, element) for _ in range(size)]
        if element in _TYPECODES:
            return numpy.array(values, dtype=numpy.dtype(_TYPECODES[element]))
        return values
    return _element(rng, type_string)


def random_message(cls, rng, depth=0):
    return cls(**{name: random_value(rng, type_string, depth + 1)
                  for name, type_string in cls.get_fields_and_field_types().items()})


# --- C structures through the capsules -------------------------------------------------------

class Capsules:
    """The four functions of a type, as a client library reads them from the class."""

    def __init__(self, cls):
        cls.__class__.__import_type_support__()
        meta = cls.__class__
        self.create = ctypes.CFUNCTYPE(ctypes.c_void_p)(capsule_pointer(meta._CREATE_ROS_MESSAGE))
        self.destroy = ctypes.CFUNCTYPE(None, ctypes.c_void_p)(
            capsule_pointer(meta._DESTROY_ROS_MESSAGE))
        self.from_py_address = capsule_pointer(meta._CONVERT_FROM_PY)
        self.to_py_address = capsule_pointer(meta._CONVERT_TO_PY)

    def from_py(self, obj, structure):
        """(result, error or None) of convert_from_py."""
        return convert_probe.from_py(self.from_py_address, obj, structure)

    def to_py(self, structure):
        """(object or None, error or None) of convert_to_py."""
        return convert_probe.to_py(self.to_py_address, structure)

    @contextlib.contextmanager
    def structure(self):
        pointer = self.create()
        assert pointer
        try:
            yield pointer
        finally:
            self.destroy(pointer)

    def round_trip(self, obj):
        with self.structure() as structure:
            ok, error = self.from_py(obj, structure)
            assert ok and error is None, error
            back, error = self.to_py(structure)
            assert error is None, error
            return back
