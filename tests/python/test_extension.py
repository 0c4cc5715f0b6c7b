"""The extension module: its definition and the pointers its capsules hold."""
import ctypes
import importlib
import types

import pytest

from message_tools import LIB_DIR, capsule_pointer

MODULE = importlib.import_module('pelorin.pelorin_s__rosidl_typesupport_introspection_c')
CAPSULES = {name: value for name, value in vars(MODULE).items() if not name.startswith('__')}
DISPATCH = ctypes.CDLL(LIB_DIR + '/libpelorin__rosidl_typesupport_c.so')
CONVERTERS = ctypes.CDLL(LIB_DIR + '/libpelorin__rosidl_generator_py.so')


def symbol_address(library, name, call=False):
    function = getattr(library, name)
    if call:
        function.restype = ctypes.c_void_p
        return function()
    return ctypes.cast(function, ctypes.c_void_p).value


def test_module_definition():
    assert MODULE.__name__ == '_pelorin_support'
    assert MODULE.__doc__ == '_pelorin_doc'
    assert len(CAPSULES) == 349
    assert all(isinstance(v, types.CapsuleType if hasattr(types, 'CapsuleType') else object)
               and type(v).__name__ == 'PyCapsule' for v in CAPSULES.values())
    assert not any(callable(v) for v in vars(MODULE).values() if not isinstance(v, str))


@pytest.mark.parametrize('capsule, symbol', [
    ('type_support_msg__msg__path',
     'rosidl_typesupport_c__get_message_type_support_handle__pelorin__msg__Path'),
    ('type_support_msg__srv__map_mark__request',
     'rosidl_typesupport_c__get_message_type_support_handle__pelorin__srv__MapMark_Request'),
    ('type_support_msg__action__crop_path_point__send_goal__request',
     'rosidl_typesupport_c__get_message_type_support_handle__pelorin__action__'
     'CropPathPoint_SendGoal_Request'),
    ('type_support_srv__srv__map_mark',
     'rosidl_typesupport_c__get_service_type_support_handle__pelorin__srv__MapMark'),
    ('type_support_srv__action__crop_path_point__get_result',
     'rosidl_typesupport_c__get_service_type_support_handle__pelorin__action__'
     'CropPathPoint_GetResult'),
    ('type_support_action__action__crop_path_point',
     'rosidl_typesupport_c__get_action_type_support_handle__pelorin__action__CropPathPoint'),
])
def test_type_support_capsules_hold_the_dispatch_handles(capsule, symbol):
    assert capsule_pointer(CAPSULES[capsule]) == symbol_address(DISPATCH, symbol, call=True)


@pytest.mark.parametrize('capsule, symbol', [
    ('convert_from_py_msg__srv__map_mark__request',
     'pelorin__srv__map_mark__request__convert_from_py'),
    ('convert_to_py_msg__action__controller__feedback_message',
     'pelorin__action__controller__feedback_message__convert_to_py'),
])
def test_converter_capsules_hold_the_exported_converters(capsule, symbol):
    assert capsule_pointer(CAPSULES[capsule]) == symbol_address(CONVERTERS, symbol)


def test_capsules_have_no_name():
    capsule = CAPSULES['type_support_msg__msg__path']
    assert capsule_pointer(capsule)
    with pytest.raises(ValueError):
        capsule_pointer(capsule, b'type_support_msg__msg__path')


def test_names_per_kind():
    messages = {n.split('__', 1)[1] for n in CAPSULES if n.startswith('create_ros_message_msg__')}
    assert len(messages) == 65
    for role in ('destroy_ros_message', 'convert_from_py', 'convert_to_py', 'type_support'):
        assert {n.split('__', 1)[1] for n in CAPSULES if n.startswith(role + '_msg__')} == messages
    services = sorted(n for n in CAPSULES if n.startswith('type_support_srv__'))
    assert len(services) == 17 and 'type_support_srv__action__crop_path_point__send_goal' in services
    actions = sorted(n for n in CAPSULES if n.startswith('type_support_action__'))
    assert len(actions) == 7 and 'type_support_action__action__fuzzy_lift_free' in actions
    assert 'create_ros_message_msg__srv__map_mark' not in CAPSULES


def test_registration_order():
    """Attributes are added as the types are registered: the messages, then each service with
    its request and response, then each action with its types and services, as the package
    lists its interfaces."""
    names = list(CAPSULES)
    assert names[:5] == ['create_ros_message_msg__msg__path', 'destroy_ros_message_msg__msg__path',
                         'convert_from_py_msg__msg__path', 'convert_to_py_msg__msg__path',
                         'type_support_msg__msg__path']
    types = [n[len('type_support_'):] for n in names if n.startswith('type_support_')]
    action = ['msg__action__crop_path_point__goal', 'msg__action__crop_path_point__result',
              'msg__action__crop_path_point__feedback',
              'msg__action__crop_path_point__send_goal__request',
              'msg__action__crop_path_point__send_goal__response',
              'srv__action__crop_path_point__send_goal',
              'msg__action__crop_path_point__get_result__request',
              'msg__action__crop_path_point__get_result__response',
              'srv__action__crop_path_point__get_result',
              'msg__action__crop_path_point__feedback_message',
              'action__action__crop_path_point']
    assert types[:16] == [
        'msg__msg__path', 'msg__msg__multi_paths', 'msg__msg__movement_constraint',
        'msg__srv__trigger_clean_coverage__request', 'msg__srv__trigger_clean_coverage__response',
        'srv__srv__trigger_clean_coverage',
        'msg__srv__get_covered_points__request', 'msg__srv__get_covered_points__response',
        'srv__srv__get_covered_points',
        'msg__srv__map_mark__request', 'msg__srv__map_mark__response', 'srv__srv__map_mark',
    ] + action[:4]
    assert types[12:23] == action
    assert [t for t in types if t.startswith('action__')] == [
        'action__action__' + a for a in ('crop_path_point', 'global_planning', 'local_planning',
                                         'controller', 'lift_free', 'fuzzy_lift_free',
                                         'force_global_path')]


def test_every_package_has_its_module():
    for package in ('builtin_interfaces', 'geometry_msgs', 'action_msgs'):
        module = importlib.import_module('%s.%s_s__rosidl_typesupport_introspection_c'
                                         % (package, package))
        assert module.__name__ == '_%s_support' % package
