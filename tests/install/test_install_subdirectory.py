"""A project that brings pelorin in with add_subdirectory() and compiles an interface package
of its own with pelorin_interface_package(): it configures, builds and round-trips a message."""
from install_tools import CMAKE, LAUNCHER, PYTHON, SOURCE, clean_env, run

CONSUMER = SOURCE / 'tests/install/subdirectory'


def test_a_project_that_adds_pelorin_as_a_subdirectory_builds_and_round_trips(tmp_path):
    build = tmp_path / 'build'
    launcher = [f'-DCMAKE_{lang}_COMPILER_LAUNCHER={LAUNCHER}' for lang in ('C', 'CXX')]
    env = clean_env()
    run([CMAKE, '-S', CONSUMER, '-B', build, f'-DPELORIN_SOURCE={SOURCE}', '-DBUILD_TESTING=OFF',
         f'-DPython3_EXECUTABLE={PYTHON}', *(launcher if LAUNCHER else [])], env=env)
    # Every layer of the consumer's package, the Python extension module included.
    run([CMAKE, '--build', build, '-j2'], env=env)
    assert list((build / 'python/consumer_msgs').glob(
        'consumer_msgs_s__rosidl_typesupport_introspection_c.*.so'))
    assert (build / 'interfaces/consumer_msgs/cmake/consumer_msgs-config.cmake').is_file()
    output = run([build / 'round_trip'], cwd=tmp_path, env=env)
    assert output.splitlines() == ['consumer_msgs/msg/Reading: 44 octets, read back equal']
