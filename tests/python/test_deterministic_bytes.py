"""serialize_message gives the same octets for the same message whatever the heap held: two
interpreters whose malloc hands out blocks full of different garbage (glibc's MALLOC_PERTURB_)
serialize the same random messages of every type."""
import os
import subprocess
import sys

CHILD = '''
import random
from message_tools import all_message_classes, random_message
from rosidl_cdr import serialize_message
for cls in all_message_classes():
    rng = random.Random(cls.__name__)
    for _ in range(3):
        print(serialize_message(random_message(cls, rng)).hex())
'''


def serialized_over_garbage(perturb):
    env = dict(os.environ, MALLOC_PERTURB_=str(perturb))
    result = subprocess.run([sys.executable, '-c', CHILD], env=env, check=True,
                            capture_output=True, text=True)
    return result.stdout.split()


def test_same_message_same_octets_whatever_the_heap_held():
    first = serialized_over_garbage(0x55)
    assert len(first) > 3 * 65
    assert serialized_over_garbage(0xaa) == first
