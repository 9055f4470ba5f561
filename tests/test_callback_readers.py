"""The readers of callback data that the what table holds: each reads only the
codes of its own kind."""
import gc

import pytest

from derozozad import QVX, QuorvexError
from conftest import new_model


def readers():
    """The reader of each what-code, from the module's what table."""
    for o in gc.get_objects():
        if isinstance(o, dict) and len(o) == 30 and 200 in o and 317 in o:
            return {code: row[1] for code, row in o.items()}
    raise AssertionError("the what table was not found")


READERS = readers()
ARGS = {"cbint": (), "cbdbl": (), "cbintat": (0,), "cbdblat": (0,)}


@pytest.mark.parametrize("reader", sorted(ARGS))
def test_a_reader_refuses_codes_of_another_kind(reader):
    model = new_model()
    read = next(r for r in READERS.values() if r.__name__ == reader)
    for code in sorted(READERS) + [199, 315, 999]:
        with pytest.raises(QuorvexError) as info:
            read(model, code, *ARGS[reader])
        own = code in READERS and READERS[code].__name__ == reader
        # Its own codes reach the library, which answers outside a callback.
        expected = QVX.Error.INVALID_ARGUMENT if own else QVX.Error.CB_INVALID_WHAT
        assert info.value.errno == expected, code
