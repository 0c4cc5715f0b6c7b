"""The pelorin command as a user meets it: every verb answers --help with its usage (exit 0)
and a usage error with one line (exit 2); `interface show` prints the installed definitions."""
import os
import re
import subprocess
from pathlib import Path

import pytest

PELORIN = os.environ['PELORIN']
PELORIN_BAG = os.environ['PELORIN_BAG']
SOURCE = Path(os.environ['PELORIN_SOURCE'])

# Every verb of the command, by group. A verb missing from the command fails its rows.
VERBS = {
    'bag': ['info', 'export', 'plot', 'reindex', 'record', 'play'],
    'topic': ['list', 'info', 'echo', 'pub', 'hz'],
    'interface': ['list', 'show'],
    'service': ['list', 'call'],
    'action': ['list', 'send_goal'],
}
ALL_VERBS = [(group, verb) for group, verbs in VERBS.items() for verb in verbs]


def run(*arguments, command=PELORIN):
    result = subprocess.run([command, *map(str, arguments)], capture_output=True, text=True,
                            timeout=60)
    assert result.returncode >= 0, f'killed by signal {-result.returncode}: {result.stderr}'
    return result


def one_line_usage_error(result):
    assert result.returncode == 2, (result.returncode, result.stdout, result.stderr)
    assert result.stderr.count('\n') == 1, result.stderr
    assert not result.stdout


@pytest.mark.parametrize('group, verb', ALL_VERBS, ids=[f'{g} {v}' for g, v in ALL_VERBS])
def test_every_verb_has_help_and_refuses_unknown_options(group, verb):
    result = run(group, verb, '--help')
    assert result.returncode == 0, result.stderr
    assert f'pelorin {group} {verb}' in result.stdout
    one_line_usage_error(run(group, verb, '--no-such-option'))


@pytest.mark.parametrize('group', list(VERBS))
def test_every_group_lists_its_verbs_and_needs_one(group):
    result = run(group, '--help')
    assert result.returncode == 0, result.stderr
    for verb in VERBS[group]:
        assert re.search(rf'^\s+{verb}\s', result.stdout, re.MULTILINE), (verb, result.stdout)
    one_line_usage_error(run(group))
    one_line_usage_error(run(group, 'no_such_verb'))


def test_the_command_itself():
    result = run('--help')
    assert result.returncode == 0 and all(group in result.stdout for group in VERBS)
    version = run('--version')
    assert version.returncode == 0 and re.match(r'pelorin \d+\.\d+\.\d+$', version.stdout.strip())
    one_line_usage_error(run())
    one_line_usage_error(run('frobnicate'))


USAGE_ERRORS = [
    ['bag', 'info'],
    ['bag', 'info', 'a', 'b'],
    ['bag', 'export', 'bag'],
    ['bag', 'export', 'bag', '--format', 'xml'],
    ['bag', 'export', 'bag', '--format', 'csv', '--max-columns', 'inf'],
    ['bag', 'export', 'bag', '--format', 'csv', '--max-columns', '-1'],
    ['bag', 'export', 'bag', '--format', 'csv', '--max-columns', '0'],
    ['bag', 'plot', 'bag', '--topic', '/paths'],
    ['bag', 'record', '/paths'],
    ['bag', 'record', '-o', 'out', '--duration', '-2', '/paths'],
    ['bag', 'play', 'bag', '--rate', '0'],
    ['bag', 'play', 'bag', '--transport', 'pigeon'],
    ['interface', 'show'],
    ['interface', 'show', 'not a type'],
    ['interface', 'show', 'pelorin/Path'],
]


@pytest.mark.parametrize('arguments', USAGE_ERRORS, ids=[' '.join(a) for a in USAGE_ERRORS])
def test_usage_errors_exit_2_with_one_line(arguments, tmp_path):
    one_line_usage_error(run(*arguments))
    if arguments[0] == 'bag':  # the alias, the same
        one_line_usage_error(run(*arguments[1:], command=PELORIN_BAG))


def test_runtime_errors_exit_1_with_the_reason(tmp_path):
    result = run('bag', 'info', tmp_path / 'none')
    assert result.returncode == 1
    assert result.stderr.startswith('pelorin: ') and 'metadata.yaml: missing' in result.stderr
    result = run('interface', 'show', 'pelorin/msg/NoSuchType')
    assert result.returncode == 1 and 'pelorin/msg/NoSuchType' in result.stderr
    alias = run('info', tmp_path / 'none', command=PELORIN_BAG)
    assert alias.returncode == 1 and alias.stderr.startswith('pelorin_bag: ')


def definition_files():
    """Every definition of pelorin and the packages it nests, by type name."""
    folders = {'pelorin': SOURCE}
    folders.update({p.name: p for p in (SOURCE / 'interfaces').iterdir() if p.is_dir()})
    return {f'{package}/{kind}/{file.stem}': file
            for package, folder in folders.items()
            for kind in ('msg', 'srv', 'action') if (folder / kind).is_dir()
            for file in sorted((folder / kind).iterdir()) if file.suffix == f'.{kind}'}


def test_interface_list_names_every_installed_type():
    result = run('interface', 'list')
    assert result.returncode == 0, result.stderr
    listed = set(re.findall(r'^    (\S+)$', result.stdout, re.MULTILINE))
    assert listed == set(definition_files())
    assert result.stdout.startswith('Messages:\n')
    only = run('interface', 'list', '--only-srvs')
    assert only.stdout.startswith('Services:\n    action_msgs/srv/CancelGoal\n')
    assert 'Messages:' not in only.stdout and 'pelorin/srv/MapMark' in only.stdout


def test_interface_show_prints_the_installed_definition():
    for name, file in definition_files().items():
        result = run('interface', 'show', name)
        assert result.returncode == 0, (name, result.stderr)
        assert result.stdout == file.read_text(), name


def test_interface_show_expands_nested_types_on_request():
    result = run('interface', 'show', 'pelorin/msg/Path', '--expand')
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith(
        '# One navigation path and the attributes under which it is followed.\n'
        'nav_msgs/Path nav_path\n'
        '\tstd_msgs/Header header\n'
        '\t\tbuiltin_interfaces/Time stamp\n'
        '\t\t\tint32 sec\n'
        '\t\t\tuint32 nanosec\n'
        '\t\tstring frame_id\n'
        '\tgeometry_msgs/PoseStamped[] poses\n'
        '\t\tstd_msgs/Header header\n')
    assert result.stdout.endswith('float32 tolerance\nbool move_backward\n'
                                  'bool in_narrow_space\nint32 clean_state\n')
    # A service: each part through its own fields.
    service = run('interface', 'show', 'pelorin/srv/MapMark', '--expand')
    assert service.stdout == ('bool enable\nstring mark_name\ngeometry_msgs/Polygon[] mark_zones\n'
                              '\tPoint32[] points\n\t\tfloat32 x\n\t\tfloat32 y\n\t\tfloat32 z\n'
                              '---\nbool success\n'), service.stdout
