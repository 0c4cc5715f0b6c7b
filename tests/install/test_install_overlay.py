"""pelorin built over an underlay: the six nested packages installed alone into one prefix, then
pelorin configured with that prefix on CMAKE_PREFIX_PATH builds only its own package, installs
into a second prefix holding no copy of theirs, links their libraries, and works from there:
C++, C and Python round trips, with the second prefix moved after its install. An underlay
missing a package, or this build's own install prefix, is not built over."""
import re
import shutil

import pytest

from install_tools import (BUILD, CMAKE, CONSUMER_OUTPUT, LAYERS, PACKAGES, PYTHON, PYTHON_DIR,
                           SOURCE, build_consumer, clean_env, consumer_round_trips,
                           launcher_args, move, run)

NESTED = [package for package in PACKAGES if package != 'pelorin']
# What the overlay's install needs built: the compiler and runtimes (pelorin_idl) and pelorin.
OVERLAY_TARGETS = ['pelorin_idl', 'rosidl_cdr', 'pelorin_idl_support_fields',
                   'pelorin_s__rosidl_typesupport_introspection_c'] + \
    [f'pelorin__{layer}' for layer in LAYERS]

ROUND_TRIP = '''
from pelorin.msg import MultiPaths, Path
from rosidl_cdr import deserialize_message, serialize_message
import nav_msgs.msg
paths = MultiPaths(uuid='overlay', paths=[Path(tolerance=0.5, clean_state=2)])
paths.paths[0].nav_path.header.frame_id = 'map'
assert deserialize_message(serialize_message(paths), MultiPaths) == paths
print(nav_msgs.msg.__file__)
'''


def install_components(prefix, components, build=BUILD):
    for component in components:
        run([CMAKE, '--install', build, '--prefix', prefix, '--component', component])


def resolved_libraries(library, env):
    """{file name: path} of the shared libraries the loader finds for `library`."""
    found = {}
    for line in run(['ldd', library], env=env).splitlines():
        match = re.match(r'\s*(\S+) => (\S+)', line)
        if match:
            found[match.group(1)] = match.group(2)
    return found


def test_pelorin_builds_and_works_over_installed_nested_packages(tmp_path):
    # Kept in the build tree at the same paths each run, so that a second run compiles little
    # (through the launcher).
    work = BUILD / 'overlay'
    for stale in ['underlay', 'overlay', 'moved', 'consumer']:
        shutil.rmtree(work / stale, ignore_errors=True)
    underlay = work / 'underlay'
    install_components(underlay, ['pelorin_idl', *NESTED])
    site = underlay / PYTHON_DIR
    assert not (underlay / 'share/pelorin').exists() and not (site / 'pelorin').exists()
    assert not list((underlay / 'lib').glob('libpelorin__*'))
    for package in NESTED:
        assert (underlay / f'lib/lib{package}__rosidl_typesupport_fastrtps_cpp.so').is_file()

    build = work / 'build'
    env = clean_env()
    configured = run([CMAKE, '-S', SOURCE, '-B', build, f'-DCMAKE_PREFIX_PATH={underlay}',
                      '-DBUILD_TESTING=OFF', f'-DPython3_EXECUTABLE={PYTHON}', *launcher_args()],
                     env=env)
    assert 'used from CMAKE_PREFIX_PATH' in configured
    run([CMAKE, '--build', build, '-j2', '--target', *OVERLAY_TARGETS], env=env)
    # Nothing of the nested packages was generated or compiled here.
    assert not (build / 'interfaces/nav_msgs').exists()
    assert not list((build / 'lib').glob('libnav_msgs__*'))

    overlay = work / 'overlay'
    install_components(overlay, ['pelorin_idl', 'pelorin'], build=build)
    for package in NESTED:
        assert not list((overlay / 'lib').glob(f'lib{package}__*')), package
        assert not (overlay / 'share' / package).exists(), package
        assert not (overlay / PYTHON_DIR / package).exists(), package

    # Used from elsewhere than where it was installed: the overlay's files name no path of
    # its own.
    overlay = move(overlay, work / 'moved' / 'overlay')

    # pelorin's libraries load the underlay's: every library of a nested package that a layer
    # needs is found there, with no LD_LIBRARY_PATH.
    for layer in LAYERS:
        found = resolved_libraries(overlay / f'lib/libpelorin__{layer}.so', env)
        nested = {name: path for name, path in found.items()
                  if name.split('__')[0].removeprefix('lib') in NESTED}
        assert nested, layer
        assert all(path.startswith(f'{underlay}/lib/') for path in nested.values()), nested

    # C++ and C round trips through the consumer, Python through the two prefixes' packages.
    consumer = work / 'consumer'
    build_consumer([overlay, underlay], consumer, env)
    lines = consumer_round_trips(consumer, tmp_path, env)
    assert len(lines) == len(CONSUMER_OUTPUT)
    assert all(re.fullmatch(p, line) for p, line in zip(CONSUMER_OUTPUT, lines)), lines
    python_env = clean_env(PYTHONPATH=f'{overlay / PYTHON_DIR}:{site}')
    out = run([PYTHON, '-c', ROUND_TRIP], cwd=tmp_path, env=python_env)
    assert out.strip().startswith(str(site)), out


# An underlay missing a nested package, or one that is the very prefix this build installs
# into (an earlier install of the whole tree), is not built over: all six are built here.
@pytest.mark.parametrize('case', ['partial underlay', 'own install prefix'])
def test_the_nested_packages_are_built_here_unless_all_are_installed_elsewhere(case, tmp_path):
    prefix = tmp_path / 'prefix'
    if case == 'partial underlay':
        install_components(prefix, ['pelorin_idl', 'builtin_interfaces', 'std_msgs'])
        arguments = []
    else:
        install_components(prefix, ['pelorin_idl', *NESTED])
        arguments = [f'-DCMAKE_INSTALL_PREFIX={prefix}']
    build = tmp_path / 'build'
    configured = run([CMAKE, '-S', SOURCE, '-B', build, f'-DCMAKE_PREFIX_PATH={prefix}',
                      '-DBUILD_TESTING=OFF', f'-DPython3_EXECUTABLE={PYTHON}', *arguments],
                     env=clean_env())
    assert 'used from CMAKE_PREFIX_PATH' not in configured
    assert (build / 'interfaces/CMakeFiles/nav_msgs__rosidl_generator_c.dir').is_dir()
