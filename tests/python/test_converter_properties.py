"""Property-based: converters given arbitrary attribute values either fail with a Python error
or convert correctly; they never crash, change a reference count, or succeed with an error
left pending. Most examples are valid messages, so that both outcomes are reached often."""
import array
import collections
import sys

import numpy
from hypothesis import HealthCheck, given, settings, strategies as st

from message_tools import Capsules, random_value

from c_grammar.msg import Everything, Inner
from pelorin.msg import MultiPaths, Path

SETTINGS = settings(max_examples=200, derandomize=True, deadline=None,
                    suppress_health_check=list(HealthCheck))


class Raising:
    """Looking up its class or any member on it raises."""

    def __getattribute__(self, name):
        if name == '__class__' or not name.startswith('__'):
            raise RuntimeError('lookup of %s' % name)
        return object.__getattribute__(self, name)

    def __repr__(self):
        return 'Raising()'


class Bare:
    def __init__(self, attributes, raising=None):
        self.__dict__.update(attributes)
        self.__dict__['_raising'] = raising

    def __getattribute__(self, name):
        if name == object.__getattribute__(self, '__dict__').get('_raising'):
            raise RuntimeError('lookup of %s' % name)
        return object.__getattribute__(self, name)


texts = st.text(alphabet=st.characters(blacklist_categories=()), max_size=8)
wild = st.one_of(
    st.none(), st.booleans(), st.integers(), st.floats(), texts, st.binary(max_size=4),
    st.just(Raising()), st.just(Inner()), st.just(Path()),
    st.lists(st.integers(-300, 300), max_size=5).map(tuple))


def element(type_string):
    """Values of the element type, both valid and not quite."""
    if type_string == 'boolean':
        return st.booleans()
    if type_string == 'octet':
        return st.binary(min_size=1, max_size=1)
    if type_string in ('float', 'double'):
        return st.floats(width=32 if type_string == 'float' else 64)
    if type_string.startswith('string') or type_string.startswith('wstring'):
        return texts
    if '/' in type_string:
        return st.builds(Inner, value=st.floats()) \
            if type_string.endswith('Inner') else st.just(Path())
    return st.integers(-2**70, 2**70)


def value(type_string):
    if type_string.startswith('sequence<') or type_string.endswith(']'):
        inner = type_string[len('sequence<'):].split(',')[0].rstrip('>') \
            if type_string.startswith('sequence<') else type_string.rsplit('[', 1)[0]
        items = st.lists(element(inner), max_size=6)
        return st.one_of(items, items.map(tuple), wild,
                         st.lists(st.floats(), max_size=6).map(lambda v: numpy.array(v)),
                         st.lists(st.integers(-100, 100), max_size=6).map(
                             lambda v: array.array('h', v)))
    return st.one_of(element(type_string), wild)


@st.composite
def messages(draw, cls):
    """(attributes, the member whose lookup raises or None). Half the examples hold values the
    class accepts for every member; the others give one member an arbitrary value, or make the
    lookup of one member raise."""
    fields = cls.get_fields_and_field_types()
    rng = draw(st.randoms(use_true_random=False))
    attributes = {name: random_value(rng, type_string, 1) for name, type_string in fields.items()}
    how = draw(st.sampled_from(['valid', 'valid', 'one member arbitrary', 'one lookup raises']))
    raising = None
    if how == 'one member arbitrary':
        name = draw(st.sampled_from(sorted(fields)))
        attributes[name] = draw(value(fields[name]))
    elif how == 'one lookup raises':
        raising = draw(st.one_of(st.none(), st.sampled_from(sorted(fields))))
    return attributes, raising


def owned_objects(values):
    """The objects of this example whose reference counts nothing else changes: not None,
    bools, numbers or strings, which the interpreter shares."""
    shared = (type(None), bool, int, float, str, bytes)
    owned = [v for v in values if not issubclass(type(v), shared)]
    for v in list(owned):
        if type(v) in (list, tuple):
            owned += [item for item in v if not issubclass(type(item), shared)]
    return owned


def check(cls, attributes, raising):
    try:
        cls(**attributes)  # the values a message class accepts
        # The class keeps a tuple as given; the converters give back a list.
        expected = cls(**{n: list(v) if type(v) is tuple else v for n, v in attributes.items()})
    except Exception:  # noqa: B902 -- refused by the class, or a Raising value
        expected = None
    capsules = Capsules(cls)
    obj = Bare(attributes, raising)
    watched = owned_objects(attributes.values())
    before = [sys.getrefcount(v) for v in watched]
    with capsules.structure() as structure:
        ok, error = capsules.from_py(obj, structure)
        assert ok == (error is None), (ok, error)
        back, back_error = capsules.to_py(structure)
        assert back_error is None, back_error  # whatever happened, the structure stays valid
    converted_correctly = ok and back == expected
    del error, back  # an AttributeError refers to its object; `back` to shared ints and bools
    assert [sys.getrefcount(v) for v in watched] == before
    if expected is not None and raising is None:
        assert converted_correctly
    return 'converted correctly' if converted_correctly else 'converted' if ok else 'refused'


def outcomes_of(cls):
    """How often each outcome was reached over the examples drawn for `cls`."""
    outcomes = collections.Counter()

    @SETTINGS
    @given(messages(cls))
    def examples(case):
        outcomes[check(cls, *case)] += 1
    examples()
    return outcomes


def assert_both_outcomes_are_frequent(outcomes):
    total = sum(outcomes.values())
    assert outcomes['converted correctly'] >= 0.4 * total, outcomes
    assert outcomes['refused'] >= 0.1 * total, outcomes


def test_every_kind_of_member():
    assert_both_outcomes_are_frequent(outcomes_of(Everything))


def test_nested_messages_and_sequences():
    assert_both_outcomes_are_frequent(outcomes_of(MultiPaths))
