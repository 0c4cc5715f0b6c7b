"""What the install tests share: the paths CTest hands them and running the tools."""
import os
import re
import shutil
import subprocess
from pathlib import Path

SOURCE = Path(os.environ['PELORIN_SOURCE_DIR'])
BUILD = Path(os.environ['PELORIN_BUILD_DIR'])
CMAKE = os.environ['PELORIN_CMAKE']
PYTHON = os.environ['PELORIN_PYTHON']
PYTHON_DIR = os.environ['PELORIN_PYTHON_DIR']  # lib/python3.11/site-packages
LAUNCHER = os.environ.get('PELORIN_COMPILER_LAUNCHER', '')
CONSUMER = SOURCE / 'tests/install/ros_consumer'

# The interface packages the project installs, dependencies first.
PACKAGES = ['builtin_interfaces', 'unique_identifier_msgs', 'std_msgs', 'geometry_msgs',
            'nav_msgs', 'action_msgs', 'pelorin']
LAYERS = ['rosidl_generator_c', 'rosidl_typesupport_fastrtps_cpp',
          'rosidl_typesupport_introspection_cpp', 'rosidl_typesupport_cpp',
          'rosidl_typesupport_c', 'rosidl_typesupport_fastrtps_c',
          'rosidl_typesupport_introspection_c', 'rosidl_generator_py']


def run(command, cwd=None, env=None):
    """Runs a command; its output goes into the failure message."""
    result = subprocess.run([str(c) for c in command], cwd=cwd, env=env, text=True,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    assert result.returncode == 0, f'{command} failed:\n{result.stdout}'
    return result.stdout


def install(prefix):
    run([CMAKE, '--install', BUILD, '--prefix', prefix])


def clean_env(**extra):
    """The environment without anything that points into this project or another prefix."""
    env = {k: v for k, v in os.environ.items()
           if k not in ('PYTHONPATH', 'LD_LIBRARY_PATH', 'CMAKE_PREFIX_PATH', 'PYTHONHOME')
           and not k.startswith('PELORIN_')}
    env.update(extra)
    return env


def run_python(prefix, arguments, cwd):
    """Runs the interpreter with only the prefix's site-packages on PYTHONPATH."""
    env = clean_env(PYTHONPATH=str(prefix / PYTHON_DIR))
    return run([PYTHON, *arguments], cwd=cwd, env=env)


def runpath(binary):
    """The RUNPATH entries of an ELF file."""
    out = run(['readelf', '-d', binary])
    for line in out.splitlines():
        if '(RUNPATH)' in line:
            return line.split('[', 1)[1].rstrip(']').split(':')
    return []


def move(source, target):
    shutil.move(str(source), str(target))
    return target


def launcher_args():
    if not LAUNCHER:
        return []
    return [f'-DCMAKE_{lang}_COMPILER_LAUNCHER={LAUNCHER}' for lang in ('C', 'CXX')]


def readme_block(language):
    """The code block of the README's quick start in `language`."""
    readme = (SOURCE / 'README.md').read_text()
    section = readme.split('\n## Quick start\n', 1)[1].split('\n## ', 1)[0]
    blocks = re.findall(r'```%s\n(.*?)```' % language, section, re.S)
    assert len(blocks) == 1, language
    return blocks[0]


def build_consumer(prefixes, build, env, *arguments):
    """Configures and builds the ROS 2 style consumer against `prefixes`; the configure
    output."""
    out = run([CMAKE, '-S', CONSUMER, '-B', build,
               '-DCMAKE_PREFIX_PATH=' + ';'.join(str(p) for p in prefixes),
               f'-DPython3_EXECUTABLE={PYTHON}', *launcher_args(), *arguments], env=env)
    run([CMAKE, '--build', build, '-j2'], env=env)
    return out


def consumer_round_trips(build, cwd, env):
    """The output lines of every round-trip program of the consumer."""
    return [run([build / program], cwd=cwd, env=env).strip()
            for program in ['round_trip_targets', 'round_trip_layers', 'round_trip_variables',
                            'round_trip_c']]


CONSUMER_OUTPUT = [
    r'pelorin/msg/Path by targets: \d+ octets, read back equal',
    r'pelorin/msg/Path by layers: \d+ octets, read back equal',
    r'pelorin/msg/Path by variables: \d+ octets, read back equal',
    r'pelorin/msg/Path from C: \d+ octets, read back equal']
