"""cmake --install: the prefix as a table of files, RUNPATHs, Python from the prefix alone,
installing twice or over an older install, and moving the prefix elsewhere."""
import os

import pytest

from install_tools import (BUILD, LAYERS, PACKAGES, PYTHON_DIR, install, move, run_python,
                           runpath)

# Python message objects through the extension modules and, by identifier, the C-side CDR
# libraries that the dispatch runtime opens by file name.
ROUND_TRIP = '''
from pelorin.msg import MultiPaths, Path
from pelorin.srv import MapMark
from rosidl_cdr import deserialize_message, serialize_message
paths = MultiPaths(uuid='installed', paths=[Path(tolerance=0.5, clean_state=2)])
assert deserialize_message(serialize_message(paths), MultiPaths) == paths
request = MapMark.Request(enable=True, mark_name='dock')
assert deserialize_message(serialize_message(request), MapMark.Request) == request
print('round trip ok')
'''

RUNTIMES = ['rosidl_typesupport_c', 'rosidl_typesupport_cpp', 'rosidl_typesupport_fastrtps_c',
            'rosidl_typesupport_fastrtps_cpp', 'rosidl_typesupport_introspection_c',
            'rosidl_typesupport_introspection_cpp']


@pytest.fixture
def prefix(tmp_path):
    prefix = tmp_path / 'prefix'
    install(prefix)
    return prefix


def expected_files(prefix):
    """Every file the table promises, for every package."""
    files = [prefix / 'bin/pelorin_idl',
             prefix / 'share/pelorin_idl/cmake/pelorin_idl-config.cmake',
             prefix / 'share/pelorin_idl/cmake/pelorin_idl-config-version.cmake',
             prefix / 'share/pelorin_idl/cmake/pelorin_interfaces.cmake',
             prefix / PYTHON_DIR / 'pelorin_idl_support/__init__.py',
             prefix / 'include/pelorin_idl/pelorin_idl_support/python_convert.h',
             prefix / 'include/cdr_buffer/cdr_buffer/cdr_buffer.hpp']
    files += [prefix / f'lib/lib{runtime}.so' for runtime in RUNTIMES]
    files += [prefix / f'include/{runtime}/{runtime}/identifier.h' for runtime in RUNTIMES
              if runtime.endswith('_c')]
    site = prefix / PYTHON_DIR
    for package in PACKAGES:
        files += [prefix / f'lib/lib{package}__{layer}.so' for layer in LAYERS]
        files += [prefix / f'share/{package}/package.xml',
                  prefix / f'share/{package}/cmake/{package}-config.cmake',
                  prefix / f'share/{package}/cmake/{package}-config-version.cmake',
                  prefix / f'share/ament_index/resource_index/packages/{package}',
                  prefix / f'share/ament_index/resource_index/rosidl_interfaces/{package}',
                  site / package / '__init__.py',
                  site / package / 'msg/__init__.py']
    for stem in ['msg/path', 'msg/multi_paths', 'srv/map_mark', 'action/controller']:
        files += [prefix / f'include/pelorin/pelorin/{stem}.hpp',
                  prefix / f'include/pelorin/pelorin/{stem}.h']
    files += [prefix / 'include/std_msgs/std_msgs/msg/header.hpp',
              prefix / 'include/geometry_msgs/geometry_msgs/msg/pose_stamped.h',
              prefix / 'share/pelorin/msg/Path.msg',
              prefix / 'share/pelorin/srv/MapMark.srv',
              prefix / 'share/pelorin/action/Controller.action',
              prefix / 'share/action_msgs/srv/CancelGoal.srv']
    return files


def test_the_prefix_holds_every_file_of_the_table(prefix):
    missing = [str(f.relative_to(prefix)) for f in expected_files(prefix) if not f.is_file()]
    assert missing == []
    site = prefix / PYTHON_DIR
    for package in PACKAGES:
        modules = list((site / package).glob(f'{package}_s__rosidl_typesupport_introspection_c.*.so'))
        assert len(modules) == 1, package
        assert runpath(modules[0]) == ['$ORIGIN/../../..']
    assert len(list(site.glob('rosidl_cdr.*.so'))) == 1
    assert not list(prefix.rglob('__pycache__'))


def test_each_package_exports_its_libraries_as_imported_targets(prefix):
    for package in PACKAGES:
        targets = (prefix / f'share/{package}/cmake/{package}-targets.cmake').read_text()
        for name in [package, f'{package}__cpp', f'{package}__rosidl_generator_cpp'] + \
                [f'{package}__{layer}' for layer in LAYERS]:
            assert f'add_library({package}::{name} ' in targets, name
    targets = (prefix / 'share/pelorin_idl/cmake/pelorin_idl-targets.cmake').read_text()
    assert 'add_executable(pelorin_idl::pelorin_idl IMPORTED)' in targets
    for runtime in RUNTIMES:
        assert f'add_library(pelorin_idl::{runtime} SHARED IMPORTED)' in targets


def test_the_index_lists_the_installed_definitions(prefix):
    index = prefix / 'share/ament_index/resource_index'
    for package in PACKAGES:
        listed = (index / 'rosidl_interfaces' / package).read_text().split()
        share = prefix / 'share' / package
        installed = sorted(str(f.relative_to(share)) for kind in ['msg', 'srv', 'action']
                           for f in (share / kind).glob('*'))
        assert sorted(listed) == installed and installed, package
        assert (index / 'packages' / package).read_text() == ''
    assert '<name>pelorin</name>' in (prefix / 'share/pelorin/package.xml').read_text()
    assert '<depend>builtin_interfaces</depend>' in (prefix / 'share/std_msgs/package.xml').read_text()


def test_libraries_find_each_other_beside_themselves(prefix):
    for library in (prefix / 'lib').glob('lib*.so'):
        assert runpath(library) in (['$ORIGIN'], []), library.name
    for package in PACKAGES:
        assert runpath(prefix / f'lib/lib{package}__rosidl_generator_c.so') == ['$ORIGIN']


def test_python_imports_and_serializes_from_the_prefix_alone(prefix, tmp_path):
    assert run_python(prefix, ['-c', ROUND_TRIP], cwd=tmp_path).strip() == 'round trip ok'
    out = run_python(prefix, ['-c', 'import pelorin.msg; print(pelorin.msg.__file__)'], cwd=tmp_path)
    assert out.strip().startswith(str(prefix))


def test_nothing_is_installed_outside_the_prefix(prefix):
    manifest = (BUILD / 'install_manifest.txt').read_text().split()
    assert manifest
    outside = [f for f in manifest if not f.startswith(str(prefix) + '/')]
    assert outside == []


def test_installing_twice_or_over_an_older_install_leaves_a_working_tree(prefix, tmp_path):
    install(prefix)
    # An older install: a library of other content and an older time stamp.
    library = prefix / 'lib/libpelorin__rosidl_typesupport_fastrtps_c.so'
    installed = library.read_bytes()
    library.write_bytes(b'not a library')
    os.utime(library, (0, 0))
    install(prefix)
    assert library.read_bytes() == installed
    assert run_python(prefix, ['-c', ROUND_TRIP], cwd=tmp_path).strip() == 'round trip ok'


def test_a_moved_prefix_still_works(prefix, tmp_path):
    moved = move(prefix, tmp_path / 'elsewhere' / 'moved')
    assert run_python(moved, ['-c', ROUND_TRIP], cwd=tmp_path).strip() == 'round trip ok'
    # No installed CMake file or RUNPATH names the old prefix or this build tree.
    for cmake_file in (moved / 'share').rglob('*.cmake'):
        text = cmake_file.read_text()
        assert str(prefix) not in text and str(BUILD) not in text, cmake_file
    for library in (moved / 'lib').glob('lib*.so'):
        assert all(entry.startswith('$ORIGIN') for entry in runpath(library)), library.name
