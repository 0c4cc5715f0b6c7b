"""examples/route_msgs, a downstream interface package, built from an installed (and moved)
prefix alone: its C++ program and Python script run from the prefix; a package that links
pelorin as ROS 2 packages link interface types, with the README's quick start, from the same
prefix; and a colcon workspace of pelorin and the example."""
import re
import shutil

import pytest

from install_tools import (BUILD, CMAKE, CONSUMER_OUTPUT, PYTHON, SOURCE, build_consumer,
                           clean_env, consumer_round_trips, install, launcher_args, move,
                           readme_block, run, run_python)

EXAMPLE = SOURCE / 'examples/route_msgs'
CPP_OUTPUT = ['route_msgs/msg/RoutePlan: 476 octets, read back equal',
              'route_msgs/srv/FollowPath_Request: 329 octets, read back equal',
              'pelorin/msg/Path: 400 octets, read back equal']
PYTHON_OUTPUT = ['route_msgs/msg/RoutePlan: 476 octets, read back equal',
                 'pelorin/msg/Path: 400 octets, read back equal']


@pytest.fixture(scope='module')
def moved_prefix(tmp_path_factory):
    """One install, moved elsewhere, for the downstream projects of this module."""
    root = tmp_path_factory.mktemp('moved')
    install(root / 'installed')
    return move(root / 'installed', root / 'prefix')


def test_the_example_builds_and_runs_from_a_moved_prefix_alone(moved_prefix, tmp_path):
    prefix = moved_prefix
    build = tmp_path / 'build'
    env = clean_env()
    run([CMAKE, '-S', EXAMPLE, '-B', build, f'-DCMAKE_PREFIX_PATH={prefix}',
         f'-DCMAKE_INSTALL_PREFIX={prefix}', f'-DPython3_EXECUTABLE={PYTHON}', *launcher_args()],
        env=env)
    run([CMAKE, '--build', build, '-j2'], env=env)
    run([CMAKE, '--install', build], env=env)

    # Nothing of the example's build reaches into pelorin's source or build tree.
    cache = (build / 'CMakeCache.txt').read_text()
    assert f'pelorin_DIR:PATH={prefix}/share/pelorin/cmake' in cache
    for make_file in list(build.rglob('*.make')) + list(build.rglob('link.txt')):
        text = make_file.read_text()
        assert str(BUILD) not in text and str(SOURCE / 'runtime') not in text, make_file
    # The CMake function it calls is the installed one.
    read_by_cmake = (build / 'CMakeFiles/Makefile.cmake').read_text()
    assert f'{prefix}/share/pelorin_idl/cmake/pelorin_interfaces.cmake' in read_by_cmake
    assert str(SOURCE / 'cmake') not in read_by_cmake

    # The package's own compiled interfaces are installed as pelorin's are.
    for layer_file in ['lib/libroute_msgs__rosidl_typesupport_fastrtps_cpp.so',
                       'include/route_msgs/route_msgs/msg/route_plan.hpp',
                       'share/route_msgs/msg/RoutePlan.msg',
                       'share/route_msgs/cmake/route_msgs-config.cmake']:
        assert (prefix / layer_file).is_file(), layer_file

    program = prefix / 'lib/route_msgs/route_demo'
    assert run([program], cwd=tmp_path, env=env).splitlines() == CPP_OUTPUT
    script = prefix / 'lib/route_msgs/route_demo.py'
    assert run_python(prefix, [script], cwd=tmp_path).splitlines() == PYTHON_OUTPUT


def test_a_ros2_style_package_links_pelorin_each_usual_way_and_the_quick_start_runs(
        moved_prefix, tmp_path):
    prefix = moved_prefix
    quick_start = tmp_path / 'quick_start.cpp'
    quick_start.write_text(readme_block('cpp'))
    build = tmp_path / 'consumer'
    env = clean_env()
    configured = build_consumer([prefix], build, env, f'-DQUICK_START_SOURCE={quick_start}')

    # The variables ROS 2 packages read: every C and C++ target, no Python one, and the
    # header folders of pelorin, of what it nests and of the runtimes, all in the prefix.
    targets = re.search(r'pelorin_TARGETS: (.*)', configured).group(1).split(';')
    assert {'pelorin::pelorin__rosidl_generator_cpp', 'pelorin::pelorin__rosidl_generator_c',
            'pelorin::pelorin__rosidl_typesupport_cpp',
            'pelorin::pelorin__rosidl_typesupport_fastrtps_c'} <= set(targets)
    assert not [t for t in targets if 'generator_py' in t]
    include_dirs = re.search(r'pelorin_INCLUDE_DIRS: (.*)', configured).group(1).split(';')
    for package in ['pelorin', 'nav_msgs', 'builtin_interfaces', 'rosidl_typesupport_cpp']:
        assert f'{prefix}/include/{package}' in include_dirs, package

    lines = consumer_round_trips(build, tmp_path, env)
    assert all(re.fullmatch(pattern, line) for pattern, line in zip(CONSUMER_OUTPUT, lines)), lines
    assert re.fullmatch(r'\d+ octets, read back equal',
                        run([build / 'quick_start'], cwd=tmp_path, env=env).strip())

    out = run_python(prefix, ['-c', readme_block('python')], cwd=tmp_path)
    assert re.fullmatch(r'/paths 1000000 \d+ True', out.strip()), out


def test_a_bad_definition_stops_the_build_with_its_line(tmp_path):
    prefix = tmp_path / 'prefix'
    install(prefix)
    package = tmp_path / 'bad_msgs'
    shutil.copytree(EXAMPLE, package)
    (package / 'msg/RoutePlan.msg').write_text('string name\nint32 class\n')
    build = tmp_path / 'build'
    env = clean_env()
    run([CMAKE, '-S', package, '-B', build, f'-DCMAKE_PREFIX_PATH={prefix}'], env=env)
    with pytest.raises(AssertionError) as failure:
        run([CMAKE, '--build', build, '--target', 'route_msgs__generate'], env=env)
    assert f'{package}/msg/RoutePlan.msg:2: field name \'class\' is reserved' in str(failure.value)
    # Nothing written: no header, source or Python module of the package.
    written = [f for f in build.rglob('*') if f.suffix in ('.h', '.hpp', '.c', '.cpp', '.py')
               and 'CMakeFiles' not in f.parts]
    assert written == []


@pytest.mark.skipif(shutil.which('colcon') is None, reason='colcon is not installed')
def test_a_colcon_workspace_builds_pelorin_and_the_example(tmp_path):
    # Kept in the build tree, so that a second run compiles little (through the launcher).
    # Unoptimized (build type None): the workspace only has to build and run.
    workspace = BUILD / 'colcon_workspace'
    shutil.rmtree(workspace / 'src', ignore_errors=True)
    (workspace / 'src').mkdir(parents=True)
    (workspace / 'src/pelorin').symlink_to(SOURCE)
    (workspace / 'src/route_msgs').symlink_to(EXAMPLE)
    env = clean_env()
    run(['colcon', 'build', '--base-paths', 'src', '--parallel-workers', '1', '--event-handlers',
         'console_direct-', '--cmake-args', '-DBUILD_TESTING=OFF', '-DCMAKE_BUILD_TYPE=None',
         f'-DPython3_EXECUTABLE={PYTHON}', *launcher_args()], cwd=workspace, env=env)
    install = workspace / 'install'
    assert (install / 'pelorin/share/pelorin/cmake/pelorin-config.cmake').is_file()
    # Libraries alone: the test tools were not looked for.
    pelorin_cache = (workspace / 'build/pelorin/CMakeCache.txt').read_text()
    assert 'GTest_DIR' not in pelorin_cache and 'benchmark_DIR' not in pelorin_cache
    cache = (workspace / 'build/route_msgs/CMakeCache.txt').read_text()
    assert f'pelorin_DIR:PATH={install}/pelorin/share/pelorin/cmake' in cache
    # Each package in its own prefix: the concrete type supports of route_msgs are found
    # beside its own dispatch library, with no LD_LIBRARY_PATH.
    program = install / 'route_msgs/lib/route_msgs/route_demo'
    assert run([program], cwd=tmp_path, env=env).splitlines() == CPP_OUTPUT
