"""What every generated message class shares: its base class and field descriptors (in C,
pelorin_idl_support._fields), field validation, equality, repr, and the import of a package's
type-support extension module.

A field's descriptor stores a value of exactly the expected type at once; any other value goes
through the field's check below. Each check takes the field's name (for the error message) and
the value, and returns the value to store, so that a setter either stores a valid value or
raises and stores nothing. Wrong types raise TypeError, values out of range or too long raise
ValueError; every message names the field.

numpy is imported only by the modules of types with fixed-size arrays of numbers.
"""
import array
import copy
import importlib
import math
import sys

from pelorin_idl_support._fields import BOOL, BYTE, FLOAT32, FLOAT64, INT, MESSAGE, \
    MESSAGE_SEQUENCE, OTHER, STR, Field, Message, set_handlers  # noqa: F401

_FLOAT32_MAX = 3.4028234663852886e38


def define_fields(cls, fields):
    """Installs the Field descriptors of a generated class, each over its slot '_<name>'."""
    for field in fields:
        field.bind(cls.__dict__['_' + field.name])
        setattr(cls, field.name, field)
    cls.__pelorin_fields__ = tuple(fields)


def import_type_support(package):
    """The package's extension module, which holds the capsules of every type."""
    return importlib.import_module(
        '%s.%s_s__rosidl_typesupport_introspection_c' % (package, package))


def set_fields(message, kwargs):
    """The constructor's keywords when the C constructor leaves them here (a subclass of a
    generated class, or a name that is no field): all must be known fields, each then set
    through the class's own attribute."""
    unknown = [key for key in kwargs if key not in message._fields_and_field_types]
    if unknown:
        raise TypeError('%s() got unexpected keyword argument(s): %s' % (
            type(message).__name__, ', '.join(repr(key) for key in sorted(unknown))))
    for name, value in kwargs.items():
        setattr(message, name, value)


def _generic_copy(message):
    """copy.copy of an object whose class derives from a generated class."""
    return copy._reconstruct(message, None, *message.__reduce_ex__(4))


def _generic_deepcopy(message, memo):
    return copy._reconstruct(message, memo, *message.__reduce_ex__(4))


def type_name(cls):
    """'package/Name' of a message class."""
    return '%s/%s' % (cls.__module__.split('.', 1)[0], cls.__name__)


def _is_ndarray(value):
    numpy = sys.modules.get('numpy')  # no numpy array exists before numpy is imported
    return numpy is not None and isinstance(value, numpy.ndarray)


def message_repr(message):
    module = type(message).__module__.rsplit('.', 1)[0]
    fields = ', '.join('%s=%r' % (name, getattr(message, name))
                       for name in message._fields_and_field_types)
    return '%s.%s(%s)' % (module, type(message).__name__, fields)


def messages_equal(a, b):
    if type(a) is not type(b):
        return False
    for name in a._fields_and_field_types:
        x, y = getattr(a, name), getattr(b, name)
        if _is_ndarray(x):
            if not sys.modules['numpy'].array_equal(x, y):
                return False
        elif x != y:
            return False
    return True


# --- scalars -------------------------------------------------------------------------------

def check_bool(field, value):
    if not isinstance(value, bool):
        raise TypeError("The '%s' field must be of type 'bool'" % field)
    return value


def check_byte(field, value):
    if not (isinstance(value, bytes) and len(value) == 1):
        raise TypeError("The '%s' field must be of type 'bytes' of length 1" % field)
    return value


def check_int(field, value, low, high):
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError("The '%s' field must be of type 'int'" % field)
    if not low <= value <= high:
        raise ValueError("The '%s' field must be an integer in [%d, %d]" % (field, low, high))
    return value


def check_float(field, value, single):
    if not isinstance(value, float):
        raise TypeError("The '%s' field must be of type 'float'" % field)
    if single and math.isfinite(value) and abs(value) > _FLOAT32_MAX:
        raise ValueError(
            "The '%s' field must be a float in single-precision range" % field)
    return value


def check_str(field, value, bound=0):
    if not isinstance(value, str):
        raise TypeError("The '%s' field must be of type 'str'" % field)
    if bound and len(value) > bound:
        raise ValueError("The '%s' field must be a string of at most %d characters"
                         % (field, bound))
    return value


def check_message(field, value, cls):
    if not isinstance(value, cls):
        raise TypeError("The '%s' field must be a sub message of type '%s'"
                        % (field, type_name(cls)))
    return value


# --- arrays and sequences ------------------------------------------------------------------
#
# `item` is one of the scalar checks above with its extra arguments bound, called as
# item(field, value); it raises for a bad element.

def _check_items(field, value, item):
    if isinstance(value, (str, bytes)) or not hasattr(value, '__len__') \
            or not hasattr(value, '__iter__'):
        raise TypeError("The '%s' field must be a sequence" % field)
    for element in value:
        item(field, element)


def check_sequence(field, value, item, bound=0):
    """A sequence of bools, bytes, strings or messages, kept as given."""
    _check_items(field, value, item)
    if bound and len(value) > bound:
        raise ValueError("The '%s' field must hold at most %d elements" % (field, bound))
    return value


def check_message_sequence(field, value, cls, bound=0):
    """A sequence of messages: the common case, checked with one isinstance per element."""
    if isinstance(value, (str, bytes)) or not hasattr(value, '__len__'):
        raise TypeError("The '%s' field must be a sequence" % field)
    if not all(isinstance(element, cls) for element in value):
        raise TypeError("The '%s' field must be a sequence of '%s' messages"
                        % (field, type_name(cls)))
    if bound and len(value) > bound:
        raise ValueError("The '%s' field must hold at most %d elements" % (field, bound))
    return value


def check_array(field, value, item, size):
    """A fixed-size array of bools, bytes, strings or messages, stored as a list."""
    _check_items(field, value, item)
    if len(value) != size:
        raise ValueError("The '%s' field must hold exactly %d elements" % (field, size))
    return list(value)


def _integers(value, integers, octets):
    """bytes and bytearray (for a field of uint8) and one-dimensional numpy arrays of integers
    (for any integer field) as the list of Python ints they hold; other values unchanged."""
    if octets and isinstance(value, (bytes, bytearray)):
        return list(value)
    if integers and _is_ndarray(value) and value.ndim == 1 and value.dtype.kind in 'iu':
        return value.tolist()
    return value


def octets(field, value):
    """For an array or sequence of byte: bytes, bytearray or a numpy integer array as the list
    of bytes of length 1 the field holds; other values unchanged."""
    if isinstance(value, (bytes, bytearray)):
        return [bytes((octet,)) for octet in value]
    if _is_ndarray(value) and value.ndim == 1 and value.dtype.kind in 'iu':
        values = value.tolist()
        if not all(0 <= v <= 255 for v in values):
            raise ValueError("The '%s' field must hold octets in [0, 255]" % field)
        return [bytes((v,)) for v in values]
    return value


def check_numeric_sequence(field, value, typecode, item, bound=0):
    """A sequence of numbers, stored as an array.array of the member's type code."""
    if isinstance(value, array.array) and value.typecode == typecode:
        result = value
    else:
        value = _integers(value, typecode in 'bBhHiIlLqQ', typecode == 'B')
        _check_items(field, value, item)
        result = array.array(typecode, value)
    if bound and len(result) > bound:
        raise ValueError("The '%s' field must hold at most %d elements" % (field, bound))
    return result


def check_numeric_array(field, value, dtype, item, size):
    """A fixed-size array of numbers, stored as a numpy array of the member's dtype."""
    numpy = sys.modules['numpy']  # imported by the module of every class with such a field
    if isinstance(value, numpy.ndarray) and value.dtype == dtype and value.ndim == 1:
        result = value
    else:
        kind = numpy.dtype(dtype)
        value = _integers(value, kind.kind in 'iu', kind == numpy.uint8)
        _check_items(field, value, item)
        result = numpy.array(value, dtype=dtype)
    if result.size != size:
        raise ValueError("The '%s' field must hold exactly %d elements" % (field, size))
    return result


set_handlers(set_fields, _generic_copy, _generic_deepcopy)
