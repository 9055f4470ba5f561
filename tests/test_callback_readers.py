"""The readers of callback data that the what table holds: each reads only the
codes of its own kind."""
import gc

import pytest

from derozozad import QVX, QuorvexError
from conftest import new_model


def readers():
    """The reader of each what-code, from the module's what table."""
    for o in gc.get_objects():
        if (isinstance(o, dict) and len(o) == 30 and 200 in o and 317 in o
                and isinstance(o[200], list) and callable(o[200][1])):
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


def test_array_readers_read_only_within_their_arrays(capsys):
    """Inside a callback each array reader reads its array's last position and refuses the
    positions around it: the columns for most arrays, the rows for the row sides, the
    nonzeros for the matrix entries."""
    from derozozad import Model, quicksum
    m = Model()
    x = [m.addVar(vtype=QVX.BINARY) for _ in range(4)]
    m.addConstr(5 * x[0] + 7 * x[1] + 4 * x[2] + 3 * x[3] <= 14)
    m.addConstr(quicksum(x) <= 4)
    m.setObjective(8 * x[0] + 11 * x[1] + 6 * x[2] + 4 * x[3], QVX.MAXIMIZE)
    lengths = {205: 2, 206: 2, 209: 8, 210: 8}  # the others: the 4 columns
    seen = {}

    def callback(model, where):
        # At a node after the first incumbent, every array is there.
        if where != 5 or seen or model.cbGet(QVX.Callback.MIP_SOLCNT) == 0:
            return
        for code, read in READERS.items():
            if read.__name__ in ("cbintat", "cbdblat"):
                n = lengths.get(code, 4)
                seen[code] = read(model, code, n - 1)
                for position in (n, -1):
                    with pytest.raises(IndexError):
                        read(model, code, position)

    m.optimize(callback)
    assert sorted(seen) == [203, 204, 205, 206, 207, 208, 209, 210, 211, 303, 304, 305, 313,
                            314, 316, 317]
