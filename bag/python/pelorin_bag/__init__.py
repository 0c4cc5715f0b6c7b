"""ROS 2 SQLite bags of any interface package built by pelorin_idl, from Python.

    from pelorin_bag import Reader, Writer
    with Writer("run") as bag:
        bag.write("/paths", message, timestamp_ns)
    for topic, message, timestamp in Reader("run").messages(topics=["/paths"]):
        ...

The bag format is the C++ library's (the extension module _bag); this module turns its octets
into message objects and back through rosidl_cdr.
"""
import collections
import importlib

import rosidl_cdr

from pelorin_bag._bag import BagError
from pelorin_bag import _bag

__all__ = ["BagError", "Reader", "Writer", "TopicInfo", "message_class", "type_name_of"]

TopicInfo = collections.namedtuple(
    "TopicInfo", ["name", "type", "serialization_format", "message_count"])


def message_class(type_name):
    """The Python class of "pkg/msg/Type"; BagError naming the type when it is unknown."""
    package, kind, name = _bag.parse_type_name(type_name)
    try:
        module = importlib.import_module(f"{package}.{kind}")
    except ImportError as error:
        raise BagError(f"type {type_name}: package {package} is not installed ({error})") from None
    cls = getattr(module, name, None)
    if cls is None:
        raise BagError(f"type {type_name}: package {package} has no such message type")
    return cls


def type_name_of(message):
    """"pkg/msg/Type" of a message object."""
    cls = type(message)
    package, kind = cls.__module__.split(".")[:2]
    return f"{package}/{kind}/{cls.__name__}"


class Reader:
    """Reads a bag folder; the topics and messages come from its .db3 files."""

    def __init__(self, path):
        self._bag = _bag.Reader(str(path))
        self.path = str(path)

    def topics(self):
        return [TopicInfo(*topic) for topic in self._bag.topics()]

    @property
    def starting_time(self):
        return self._bag.info()[0]

    @property
    def duration(self):
        return self._bag.info()[1]

    def raw_messages(self, topics=None, start=None, end=None):
        """(topic, type, octets, timestamp) in timestamp order; start and end included."""
        return self._bag.messages(topics, start, end)

    def messages(self, topics=None, start=None, end=None):
        """(topic, message object, timestamp) in timestamp order.

        A message whose octets do not decode raises BagError naming its topic, index within
        the topic and timestamp; an unknown type raises BagError naming the type.
        """
        classes = {}
        index = collections.Counter()
        for topic, type_name, data, timestamp in self._bag.messages(topics, start, end):
            position = index[topic]
            index[topic] += 1
            if type_name not in classes:
                classes[type_name] = message_class(type_name)
            try:
                message = rosidl_cdr.deserialize_message(data, classes[type_name])
            except Exception as error:
                raise BagError(f"topic {topic} message {position} (timestamp {timestamp}) "
                               f"cannot be decoded: {error}") from error
            yield topic, message, timestamp

    def __iter__(self):
        return self.messages()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


class Writer:
    """Writes a new bag folder; close() (or leaving a with block) writes metadata.yaml."""

    def __init__(self, path):
        self._bag = _bag.Writer(str(path))
        self.path = str(path)

    def create_topic(self, name, type_name, offered_qos_profiles=""):
        self._bag.create_topic(name, type_name, offered_qos_profiles)

    def write(self, topic, message, timestamp):
        """Stores a message object; the topic is created with its type on first use, and a
        message of another type than the topic's is refused."""
        self._bag.create_topic(topic, type_name_of(message))
        self._bag.write(topic, int(timestamp), rosidl_cdr.serialize_message(message))

    def write_raw(self, topic, data, timestamp):
        """Stores serialized octets (with their encapsulation header) on a created topic."""
        self._bag.write(topic, int(timestamp), data)

    def flush(self):
        self._bag.flush()

    def close(self):
        self._bag.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
