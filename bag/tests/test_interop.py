"""An independent reader (@foxglove/rosbag2-web and @foxglove/rosmsg2-serialization, under
node) reads a bag we wrote: topics, types, counts, timestamps and every field value must be
those `pelorin_bag export --format jsonl` gives."""
import os
import random
import subprocess

from message_tools import message_classes, random_message
from pelorin_bag import Writer


def test_independent_reader_reads_our_bag_as_we_export_it(tmp_path):
    rng = random.Random(11)
    classes = [cls for package in ('pelorin', 'geometry_msgs', 'nav_msgs', 'std_msgs')
               for cls in message_classes(package).values()
               if cls.__module__.split('.')[1] == 'msg']
    bag = tmp_path / 'bag'
    timestamps = rng.sample(range(1_700_000_000_000_000_000, 1_800_000_000_000_000_000), 400)
    with Writer(bag) as writer:
        for i, timestamp in enumerate(timestamps):
            cls = classes[i % len(classes)]
            writer.write(f'/{cls.__module__.split(".")[0]}/{cls.__name__}',
                         random_message(cls, rng), timestamp)
    expected = tmp_path / 'expected.jsonl'
    with open(expected, 'w') as out:
        subprocess.run([os.environ['PELORIN_BAG'], 'export', str(bag), '--format', 'jsonl'],
                       stdout=out, check=True, timeout=120)
    result = subprocess.run(
        [os.environ['NODE'], os.path.join(os.path.dirname(__file__), 'interop', 'read_bag.js'),
         '--bag', str(bag), '--expected', str(expected),
         '--definitions', os.environ['PELORIN_DEFINITIONS'],
         '--interfaces', os.environ['PELORIN_INTERFACES']],
        capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stdout + result.stderr
    assert 'read 400 messages' in result.stdout
