"""Benchmark (not a test) of reading a bag from Python: a bag of 100 MultiPaths messages of 100
paths x 100 poses (690 KB each) read with pelorin_bag.Reader, as octets and as message objects,
beside Python's own sqlite3 selecting the same blobs, in the same run. Run from the build tree:

    PYTHONPATH=build/python /usr/bin/python3 bag/benchmarks/python_bag_read.py

Each figure is the median CPU time of 7 passes over the whole bag.
"""
import os
import sqlite3
import statistics
import tempfile
import time

from geometry_msgs.msg import PoseStamped
from pelorin.msg import MultiPaths, Path
from pelorin_bag import Reader, Writer

MESSAGES = 100


def large_message():
    message = MultiPaths()
    message.header.frame_id = "map"
    message.uuid = "benchmark"
    for p in range(100):
        path = Path()
        path.nav_path.header.frame_id = "map"
        for i in range(100):
            pose = PoseStamped()
            pose.header.frame_id = "map"
            pose.pose.position.x = 0.1 * i
            pose.pose.position.y = float(p)
            pose.pose.orientation.w = 1.0
            path.nav_path.poses.append(pose)
        message.paths.append(path)
    return message


def cpu_median(run, passes=7):
    times = []
    for _ in range(passes):
        start = time.process_time()
        run()
        times.append(time.process_time() - start)
    return statistics.median(times)


def main():
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.join(scratch, "bag")
        message = large_message()
        with Writer(folder) as bag:
            for i in range(MESSAGES):
                bag.write("/multi_paths", message, i)
        db3 = os.path.join(folder, "bag_0.db3")

        def bare_select():
            with sqlite3.connect(f"file:{db3}?mode=ro", uri=True) as db:
                for (data,) in db.execute("SELECT data FROM messages ORDER BY id"):
                    pass

        def raw_read():
            for _ in Reader(folder).raw_messages():
                pass

        def decoded_read():
            for _ in Reader(folder).messages():
                pass

        rows = [("sqlite3 select of the blobs", cpu_median(bare_select)),
                ("Reader.raw_messages (octets)", cpu_median(raw_read)),
                ("Reader.messages (message objects)", cpu_median(decoded_read))]
        bare = rows[0][1]
        print(f"{'workload':36s} {'messages/s':>11s} {'/ bare':>7s}")
        for name, seconds in rows:
            print(f"{name:36s} {MESSAGES / seconds:11.1f} {bare / seconds:7.2f}")


if __name__ == "__main__":
    main()
