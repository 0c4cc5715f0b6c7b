"""The type descriptors of a message class's SLOT_TYPES, one per field, which ROS 2 Python tools
walk (for example to build the elements of a list of messages from YAML):

    NamespacedType(namespaces, name)    a message: NamespacedType(['nav_msgs', 'msg'], 'Path')
    BasicType(typename)                 'boolean', 'octet', 'float', 'double', 'int8' ... 'uint64'
    UnboundedString(), BoundedString(maximum_size), and the same for WString
    Array(value_type, size)
    UnboundedSequence(value_type), BoundedSequence(value_type, maximum_size)

Where ROS 2 is installed these are the classes of rosidl_parser.definition, so that a tool's
isinstance() checks hold; otherwise they are the classes below, of the same names and
attributes. Descriptors are equal when they are of the same class with equal attributes.
"""

try:
    from rosidl_parser.definition import (  # noqa: F401
        Array, BasicType, BoundedSequence, BoundedString, BoundedWString, NamespacedType,
        UnboundedSequence, UnboundedString, UnboundedWString)
except ImportError:
    class AbstractType:
        def __eq__(self, other):
            return type(self) is type(other) and vars(self) == vars(other)

        def __hash__(self):
            return hash((type(self).__name__, repr(self)))

        def __repr__(self):
            return '%s(%s)' % (type(self).__name__,
                               ', '.join('%s=%r' % item for item in vars(self).items()))

    class BasicType(AbstractType):
        def __init__(self, typename):
            self.typename = typename

    class NamespacedType(AbstractType):
        def __init__(self, namespaces, name):
            self.namespaces = list(namespaces)
            self.name = name

        def namespaced_name(self):
            return (*self.namespaces, self.name)

    class AbstractGenericString(AbstractType):
        def has_maximum_size(self):
            return hasattr(self, 'maximum_size')

    class UnboundedString(AbstractGenericString):
        pass

    class BoundedString(AbstractGenericString):
        def __init__(self, maximum_size):
            self.maximum_size = maximum_size

    class UnboundedWString(AbstractGenericString):
        pass

    class BoundedWString(AbstractGenericString):
        def __init__(self, maximum_size):
            self.maximum_size = maximum_size

    class AbstractNestedType(AbstractType):
        def __init__(self, value_type):
            self.value_type = value_type

    class Array(AbstractNestedType):
        def __init__(self, value_type, size):
            super().__init__(value_type)
            self.size = size

        def has_maximum_size(self):
            return True

    class UnboundedSequence(AbstractNestedType):
        def has_maximum_size(self):
            return False

    class BoundedSequence(AbstractNestedType):
        def __init__(self, value_type, maximum_size):
            super().__init__(value_type)
            self.maximum_size = maximum_size

        def has_maximum_size(self):
            return True
