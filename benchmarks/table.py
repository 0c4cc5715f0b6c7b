"""Prints the medians of a pelorin_benchmarks JSON report as one table per workload: time of
each operation and its ratio to the memcpy of the same octets.

    build/bin/pelorin_benchmarks --benchmark_repetitions=5 --benchmark_format=json > run.json
    python3 benchmarks/table.py run.json
"""
import json
import sys

OPERATIONS = ['Serialize', 'SerializeNewStream', 'DeserializePopulated', 'DeserializeNewStream',
              'DeserializeEmpty', 'Size', 'Memcpy']


def medians(report):
    """{(operation, workload): median CPU time in ns} of the captured benchmarks."""
    result = {}
    for entry in report['benchmarks']:
        if entry.get('aggregate_name') != 'median':
            continue
        name = entry['run_name']
        if not name.startswith('BM_') or '/' not in name:
            continue
        operation, workload = name[3:].split('/', 1)
        result[(operation, workload)] = entry['cpu_time'] * {'ns': 1, 'us': 1e3, 'ms': 1e6}[
            entry['time_unit']]
    return result


def main(path):
    with open(path) as f:
        times = medians(json.load(f))
    workloads = sorted({w for _, w in times}, key=lambda w: times.get(('Memcpy', w), 0))
    print('| workload | operation | median CPU time | / memcpy |')
    print('|---|---|---|---|')
    for workload in workloads:
        floor = times.get(('Memcpy', workload))
        for operation in OPERATIONS:
            if (operation, workload) not in times:
                continue
            t = times[(operation, workload)]
            ratio = '%.1f' % (t / floor) if floor else '-'
            shown = '%.1f ns' % t if t < 1e3 else '%.2f us' % (t / 1e3)
            print('| %s | %s | %s | %s |' % (workload, operation, shown, ratio))


if __name__ == '__main__':
    main(sys.argv[1])
