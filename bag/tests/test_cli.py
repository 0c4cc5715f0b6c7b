"""The bag verbs (through pelorin_bag, the alias of `pelorin bag`): info, export in its three
formats, plot, reindex, and a table of bad inputs, each a clear message and a non-zero exit
with nothing lost."""
import csv
import io
import json
import os
import shutil
import sqlite3
import subprocess
import xml.etree.ElementTree as ElementTree

import pytest
import yaml

import pelorin.msg
import geometry_msgs.msg
from pelorin_bag import Reader, Writer

PELORIN_BAG = os.environ['PELORIN_BAG']


def run(*arguments):
    result = subprocess.run([PELORIN_BAG, *map(str, arguments)], capture_output=True, text=True,
                            timeout=60)
    assert result.returncode >= 0, f'killed by signal {-result.returncode}: {result.stderr}'
    return result


def multi_paths(sequence, paths=2, poses=3):
    message = pelorin.msg.MultiPaths(uuid=f'run {sequence}, "quoted"')
    message.header.frame_id = 'map'
    message.header.stamp.sec = sequence
    for p in range(paths):
        path = pelorin.msg.Path(tolerance=0.5, clean_state=-p)
        for i in range(poses):
            pose = geometry_msgs.msg.PoseStamped()
            pose.pose.position.x = sequence + 0.25 * i
            pose.pose.position.y = float(p)
            path.nav_path.poses.append(pose)
        message.paths.append(path)
    return message


@pytest.fixture
def bag(tmp_path):
    """Three MultiPaths (the last one wider) and two MovementConstraints."""
    path = tmp_path / 'bag'
    with Writer(path) as writer:
        for i in range(3):
            writer.write('/paths', multi_paths(i, paths=2 + (i == 2)), 1000 + 10 * i)
        writer.write('/constraint', pelorin.msg.MovementConstraint(
            allow_horizontal_movement=True), 1005)
        writer.write('/constraint', pelorin.msg.MovementConstraint(), 1015)
    return path


def test_info_summarises_files_duration_and_topics(bag):
    result = run('info', bag)
    assert result.returncode == 0, result.stderr
    assert 'Files:             bag_0.db3' in result.stdout
    assert 'Duration:          0.000s' in result.stdout
    assert 'Messages:          5' in result.stdout
    assert 'Topic: /paths | Type: pelorin/msg/MultiPaths | Count: 3 | ' \
        'Serialization Format: cdr' in result.stdout
    assert 'Type: pelorin/msg/MovementConstraint | Count: 2' in result.stdout


def test_export_jsonl_matches_what_was_written(bag):
    result = run('export', bag, '--format', 'jsonl')
    assert result.returncode == 0, result.stderr
    lines = [json.loads(line) for line in result.stdout.splitlines()]
    assert [(line['topic'], line['timestamp']) for line in lines] == [
        ('/paths', 1000), ('/constraint', 1005), ('/paths', 1010), ('/constraint', 1015),
        ('/paths', 1020)]
    first = lines[0]
    assert first['type'] == 'pelorin/msg/MultiPaths'
    assert first['message']['uuid'] == 'run 0, "quoted"'
    assert first['message']['header'] == {'stamp': {'sec': 0, 'nanosec': 0}, 'frame_id': 'map'}
    pose = first['message']['paths'][1]['nav_path']['poses'][2]['pose']
    assert pose['position'] == {'x': 0.5, 'y': 1.0, 'z': 0.0}
    assert pose['orientation']['w'] == 1.0
    assert lines[1]['message']['allow_horizontal_movement'] is True
    only = run('export', bag, '--topic', '/constraint', '--format', 'jsonl')
    assert [json.loads(line)['timestamp'] for line in only.stdout.splitlines()] == [1005, 1015]


def test_export_yaml_documents(bag):
    result = run('export', bag, '--topic', '/paths', '--format', 'yaml')
    assert result.returncode == 0, result.stderr
    documents = list(yaml.safe_load_all(result.stdout))
    assert [d['timestamp'] for d in documents] == [1000, 1010, 1020]
    assert documents[2]['message']['paths'][2]['nav_path']['poses'][1]['pose']['position']['x'] \
        == 2.25
    assert documents[0]['message']['uuid'] == 'run 0, "quoted"'
    position = documents[0]['message']['paths'][0]['nav_path']['poses'][0]['pose']['position']
    assert position == {'x': 0.0, 'y': 0.0, 'z': 0.0}
    assert all(isinstance(value, float) for value in position.values())


def test_export_csv_has_the_widest_messages_columns_and_notes_a_cut(bag):
    result = run('export', bag, '--topic', '/paths', '--format', 'csv')
    assert result.returncode == 0, result.stderr
    rows = list(csv.reader(io.StringIO(result.stdout)))
    header = rows[0]
    assert header[:4] == ['timestamp', 'header.stamp.sec', 'header.stamp.nanosec',
                          'header.frame_id']
    assert 'paths.2.nav_path.poses.2.pose.position.x' in header
    assert len(rows) == 4 and all(len(row) == len(header) for row in rows)
    column = header.index('paths.1.nav_path.poses.2.pose.position.x')
    assert rows[1][column] == '0.5' and rows[1][header.index('uuid')] == 'run 0, "quoted"'
    # The narrower messages leave the third path's cells empty.
    assert rows[1][header.index('paths.2.tolerance')] == ''
    cut = run('export', bag, '--topic', '/paths', '--format', 'csv', '--max-columns', '5')
    assert cut.returncode == 0
    assert len(next(csv.reader(io.StringIO(cut.stdout)))) == 6
    assert 'cut to the first 5' in cut.stderr
    several = run('export', bag, '--format', 'csv')
    assert several.returncode != 0 and '--topic' in several.stderr


def test_plot_draws_one_path_per_path_with_a_caption(bag, tmp_path):
    svg = tmp_path / 'paths.svg'
    result = run('plot', bag, '--topic', '/paths', '-o', svg)
    assert result.returncode == 0, result.stderr
    root = ElementTree.parse(svg).getroot()
    namespace = '{http://www.w3.org/2000/svg}'
    lines = root.findall(f'{namespace}polyline')
    assert len(lines) == 2 + 2 + 3
    assert all(len(line.get('points').split()) == 3 for line in lines)
    caption = ''.join(text.text for text in root.iter(f'{namespace}text'))
    assert 'frame map' in caption and '3 messages, 7 paths, 21 positions' in caption
    assert 'x (m)' in caption


def test_reindex_rebuilds_metadata_after_a_killed_recording(bag):
    os.remove(bag / 'metadata.yaml')
    assert run('info', bag).returncode != 0
    result = run('reindex', bag)
    assert result.returncode == 0, result.stderr
    assert '5 messages' in result.stdout
    info = yaml.safe_load((bag / 'metadata.yaml').read_text())['rosbag2_bagfile_information']
    assert info['message_count'] == 5
    assert info['starting_time']['nanoseconds_since_epoch'] == 1000
    assert info['duration']['nanoseconds'] == 20
    assert info['relative_file_paths'] == ['bag_0.db3']
    assert {t['topic_metadata']['name']: t['message_count']
            for t in info['topics_with_message_count']} == {'/paths': 3, '/constraint': 2}


def test_metadata_has_the_humble_layout(bag):
    info = yaml.safe_load((bag / 'metadata.yaml').read_text())['rosbag2_bagfile_information']
    assert info['version'] == 5 and info['storage_identifier'] == 'sqlite3'
    assert info['compression_format'] == '' and info['compression_mode'] == ''
    assert info['files'] == [{'path': 'bag_0.db3',
                              'starting_time': {'nanoseconds_since_epoch': 1000},
                              'duration': {'nanoseconds': 20}, 'message_count': 5}]
    topic = info['topics_with_message_count'][0]
    assert topic['topic_metadata'] == {'name': '/paths', 'type': 'pelorin/msg/MultiPaths',
                                       'serialization_format': 'cdr',
                                       'offered_qos_profiles': ''}
    db = sqlite3.connect(bag / 'bag_0.db3')
    assert db.execute('SELECT * FROM schema').fetchall() == [(3, 'humble')]
    assert db.execute("SELECT name FROM sqlite_master WHERE type = 'index'").fetchall() == \
        [('timestamp_idx',)]
    assert db.execute('PRAGMA journal_mode').fetchone() == ('delete',)
    db.close()


def corrupt(path, offset, octets):
    with open(path, 'r+b') as file:
        file.seek(offset)
        file.write(octets)


def add_raw(bag, topic, type_name, data, timestamp):
    """Adds a topic and a message with plain SQLite, then reindexes."""
    db = sqlite3.connect(bag / 'bag_0.db3')
    topic_id = db.execute('INSERT INTO topics (name, type, serialization_format, '
                          "offered_qos_profiles) VALUES (?, ?, 'cdr', '')",
                          (topic, type_name)).lastrowid \
        if topic else 1
    db.execute('INSERT INTO messages (topic_id, timestamp, data) VALUES (?, ?, ?)',
               (topic_id, timestamp, data))
    db.commit()
    db.close()
    assert run('reindex', bag).returncode == 0


BAD_INPUTS = [
    # (name, damage, command, expected in stderr, messages still exported)
    ('no bag', lambda bag: shutil.rmtree(bag), 'info', 'metadata.yaml: missing', None),
    ('missing metadata', lambda bag: os.remove(bag / 'metadata.yaml'), 'info',
     'reindex', None),
    ('malformed metadata', lambda bag: (bag / 'metadata.yaml').write_text('a: [b\n'), 'info',
     'metadata.yaml: malformed', None),
    ('metadata of another storage',
     lambda bag: (bag / 'metadata.yaml').write_text(
         (bag / 'metadata.yaml').read_text().replace('sqlite3', 'mcap')),
     'info', 'storage "mcap" is not supported', None),
    ('missing db3', lambda bag: os.remove(bag / 'bag_0.db3'), 'export',
     'bag_0.db3: no such file', None),
    ('corrupt db3', lambda bag: corrupt(bag / 'bag_0.db3', 0, b'garbage' * 20), 'export',
     'bag_0.db3', None),
    ('truncated db3', lambda bag: os.truncate(bag / 'bag_0.db3', 3000), 'export', 'bag_0.db3',
     None),
    ('undecodable message',
     lambda bag: add_raw(bag, None, None, b'\x00\x01\x00\x00\xff\xff\xff\x7f', 1012), 'export',
     'topic /paths message 2 (timestamp 1012) cannot be decoded', 5),
    ('unknown type', lambda bag: add_raw(bag, '/ghost', 'ghost_msgs/msg/Thing',
                                         b'\x00\x01\x00\x00', 1001),
     'export', 'ghost_msgs/msg/Thing: package ghost_msgs is not installed', 5),
    ('type the package lacks', lambda bag: add_raw(bag, '/odd', 'pelorin/msg/Nothing',
                                                   b'\x00\x01\x00\x00', 1001),
     'export', 'pelorin/msg/Nothing: package pelorin has no such message type', 5),
]


@pytest.mark.parametrize('name, damage, command, expected, exported', BAD_INPUTS,
                         ids=[case[0] for case in BAD_INPUTS])
def test_bad_input_is_a_clear_error_and_the_rest_continues(bag, name, damage, command,
                                                           expected, exported):
    damage(bag)
    arguments = [command, bag] + (['--format', 'jsonl'] if command == 'export' else [])
    result = run(*arguments)
    assert result.returncode != 0
    assert expected in result.stderr
    assert 'terminate' not in result.stderr
    if exported is not None:
        assert len(result.stdout.splitlines()) == exported


def test_usage_errors_exit_2(bag):
    for arguments in [[], ['frobnicate', bag], ['info'], ['export', bag, '--format', 'xml'],
                      ['plot', bag, '--topic', '/paths']]:
        result = run(*arguments)
        assert result.returncode == 2 and result.stderr, arguments


def plain(value):
    """A message object's values as JSON gives them: records as dicts, arrays as lists, octets
    as numbers."""
    if hasattr(value, 'get_fields_and_field_types'):
        return {name: plain(getattr(value, name)) for name in value.get_fields_and_field_types()}
    if isinstance(value, bytes):
        return value[0]
    if isinstance(value, str):
        return value
    if hasattr(value, 'tolist'):
        return [plain(item) for item in value.tolist()]
    if isinstance(value, (list, tuple)) or type(value).__name__ == 'array':
        return [plain(item) for item in value]
    return value


def test_export_walks_every_kind_of_member_of_a_grammar_package(tmp_path):
    import random
    import cdr_grammar.msg
    from message_tools import random_message
    rng = random.Random(5)
    with Writer(tmp_path / 'grammar') as writer:
        for i in range(40):
            cls = [cdr_grammar.msg.Everything, cdr_grammar.msg.Wide, cdr_grammar.msg.Bounded,
                   cdr_grammar.msg.Arrays, cdr_grammar.msg.Limits][i % 5]
            writer.write(f'/{cls.__name__}', random_message(cls, rng), i)
    result = run('export', tmp_path / 'grammar', '--format', 'jsonl')
    assert result.returncode == 0, result.stderr
    exported = [json.loads(line) for line in result.stdout.splitlines()]
    # Compared with what the Python reader gives (float32 values rounded on the way).
    read = list(Reader(tmp_path / 'grammar').messages())
    assert len(exported) == len(read) == 40
    for line, (topic, message, timestamp) in zip(exported, read):
        assert (line['topic'], line['timestamp']) == (topic, timestamp)
        assert line['type'] == f'cdr_grammar/msg/{type(message).__name__}'
        assert line['message'] == plain(message), topic
