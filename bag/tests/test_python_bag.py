"""pelorin_bag from Python: message objects of any compiled package come back equal, filters,
and the failures a reader meets (unknown types, octets that do not decode)."""
import random
import sys
import threading
import time

import pytest

from message_tools import message_classes, random_message
from pelorin_bag import BagError, Reader, Writer, message_class, type_name_of

import pelorin.msg
import cdr_grammar.msg


def test_messages_of_every_type_come_back_equal_in_timestamp_order(tmp_path):
    rng = random.Random(7)
    classes = list(message_classes('pelorin').values()) + \
        list(message_classes('cdr_grammar').values())
    classes = [cls for cls in classes if cls.__module__.split('.')[1] == 'msg']
    written = []
    with Writer(tmp_path / 'all') as bag:
        for i in range(300):
            cls = classes[i % len(classes)]
            message = random_message(cls, rng)
            topic = '/' + cls.__name__.lower()
            timestamp = rng.randrange(10**18, 2 * 10**18)
            bag.write(topic, message, timestamp)
            written.append((timestamp, topic, message))
    written.sort(key=lambda entry: entry[0])
    reader = Reader(tmp_path / 'all')
    read = [(timestamp, topic, message) for topic, message, timestamp in reader.messages()]
    assert [(t, topic) for t, topic, _ in read] == [(t, topic) for t, topic, _ in written]
    for (_, _, got), (_, _, expected) in zip(read, written):
        assert type(got) is type(expected)
        assert got == expected
    counts = {topic.name: topic.message_count for topic in reader.topics()}
    assert sum(counts.values()) == 300
    assert {topic.type for topic in reader.topics()} >= {'pelorin/msg/MultiPaths',
                                                         'cdr_grammar/msg/Everything'}


def test_filters_by_topic_and_inclusive_time_range(tmp_path):
    with Writer(tmp_path / 'f') as bag:
        for t in range(10):
            bag.write('/a' if t % 2 else '/b', pelorin.msg.MovementConstraint(
                precise_goal_reaching=bool(t % 3)), 100 + t)
    reader = Reader(tmp_path / 'f')
    assert [t for _, _, t in reader.messages(topics=['/a'], start=103, end=107)] == \
        [103, 105, 107]
    assert [t for _, _, t in reader.messages(start=108)] == [108, 109]
    assert reader.starting_time == 100 and reader.duration == 9
    with pytest.raises(BagError, match='/missing'):
        list(reader.messages(topics=['/missing']))


def test_type_names_and_classes():
    assert type_name_of(cdr_grammar.msg.Everything()) == 'cdr_grammar/msg/Everything'
    assert message_class('pelorin/msg/Path') is pelorin.msg.Path
    for name, expected in [('ghost_msgs/msg/Thing', 'ghost_msgs/msg/Thing'),
                           ('pelorin/msg/Nothing', 'pelorin/msg/Nothing'),
                           ('pelorin/Path', 'not a message type name')]:
        with pytest.raises(BagError, match=expected):
            message_class(name)


def test_unknown_type_names_it_and_other_topics_stay_readable(tmp_path):
    with Writer(tmp_path / 'u') as bag:
        bag.create_topic('/ghost', 'ghost_msgs/msg/Thing')
        bag.write_raw('/ghost', b'\x00\x01\x00\x00\x01\x02', 1)
        bag.write('/known', pelorin.msg.MovementConstraint(), 2)
    reader = Reader(tmp_path / 'u')
    with pytest.raises(BagError, match='ghost_msgs/msg/Thing'):
        list(reader.messages())
    assert [topic for topic, _, _ in reader.messages(topics=['/known'])] == ['/known']
    assert [data for _, _, data, _ in reader.raw_messages(topics=['/ghost'])] == \
        [b'\x00\x01\x00\x00\x01\x02']


def test_undecodable_message_names_topic_index_and_timestamp(tmp_path):
    with Writer(tmp_path / 'd') as bag:
        bag.write('/paths', pelorin.msg.MultiPaths(uuid='first'), 10)
        bag.write_raw('/paths', b'\x00\x01\x00\x00\xff\xff\xff\x7f', 20)
    messages = Reader(tmp_path / 'd').messages()
    assert next(messages)[1].uuid == 'first'
    with pytest.raises(BagError, match=r'topic /paths message 1 \(timestamp 20\)'):
        next(messages)


def test_writer_refuses_an_existing_bag_and_a_closed_writer_refuses_writes(tmp_path):
    bag = Writer(tmp_path / 'w')
    bag.write('/a', pelorin.msg.MovementConstraint(), 1)
    bag.close()
    with pytest.raises(BagError, match='it exists and is not empty'):
        Writer(tmp_path / 'w')
    with pytest.raises(BagError, match='closed'):
        bag.write('/a', pelorin.msg.MovementConstraint(), 2)
    with pytest.raises(BagError, match='has the type'):
        with Writer(tmp_path / 'x') as other:
            other.write('/a', pelorin.msg.MovementConstraint(), 1)
            other.write('/a', pelorin.msg.Path(), 2)
    assert [t for _, _, t in Reader(tmp_path / 'x').messages()] == [1]


def test_a_cursor_outlives_its_reader_object_and_a_reader_opens_once(tmp_path):
    from pelorin_bag import _bag
    with Writer(tmp_path / 'c') as bag:
        for t in range(3):
            bag.write('/a', pelorin.msg.MovementConstraint(), t)
    reader = _bag.Reader(str(tmp_path / 'c'))
    cursor = reader.messages()
    with pytest.raises(BagError, match='open already'):
        reader.__init__(str(tmp_path / 'c'))
    del reader
    assert [timestamp for _, _, _, timestamp in cursor] == [0, 1, 2]


def test_other_threads_run_while_a_large_bag_is_read(tmp_path):
    octets = bytes([0, 1, 0, 0]) + bytes(range(256)) * 32
    with Writer(tmp_path / 'large') as bag:
        bag.create_topic('/raw', 'pelorin/msg/MovementConstraint')
        for t in range(1500):
            bag.write_raw('/raw', octets, t)
    # A thread that counts and lets the interpreter lock go after each count. The switch
    # interval is made long, so that the reading thread lets the lock go only where it waits:
    # the count moves during the reading only if the reads let the lock go.
    counted = 0
    stop = threading.Event()

    def count():
        nonlocal counted
        while not stop.is_set():
            counted += 1
            time.sleep(0)

    counter = threading.Thread(target=count)
    interval = sys.getswitchinterval()
    sys.setswitchinterval(100)
    try:
        counter.start()
        while counted == 0:
            time.sleep(0.001)
        before = counted
        for _ in range(5):  # the counter may not be given a core during one reading
            reader = Reader(tmp_path / 'large')
            assert sum(len(data) for _, _, data, _ in reader.raw_messages()) == 1500 * len(octets)
            if counted > before:
                break
        after = counted
    finally:
        stop.set()
        counter.join()
        sys.setswitchinterval(interval)
    assert after > before


def test_threads_reading_one_reader_each_get_every_message(tmp_path):
    with Writer(tmp_path / 'shared') as bag:
        for t in range(300):
            bag.write('/a', pelorin.msg.MovementConstraint(precise_goal_reaching=bool(t % 2)), t)
    reader = Reader(tmp_path / 'shared')
    seen = [None] * 4

    def read(slot):
        seen[slot] = [timestamp for _, _, _, timestamp in reader.raw_messages()]

    threads = [threading.Thread(target=read, args=(slot,)) for slot in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert seen == [list(range(300))] * 4
