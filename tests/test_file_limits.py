"""Files made large, endless or unwritable, as careless or hostile input makes
them. Reading takes the memory of the model the file describes however much
text it holds: compressed files that decode to far more than the memory
allowed read to their model, devices and pipes without end are refused at
their first line. A write that fails leaves the old file as it was. Each case
runs in a child process under an address-space or file-size limit."""
import bz2
import gzip
import json
import os
import re
import stat
import subprocess
import sys
import textwrap
import threading

import pytest

import derozozad
from derozozad import QVX

# A sanitizer reserves terabytes of address space, which any limit refuses.
needs_address_limit = pytest.mark.skipif(
    "libasan" in os.environ.get("LD_PRELOAD", "") or "libtsan" in os.environ.get("LD_PRELOAD", ""),
    reason="the sanitizer's runtime cannot start under an address-space limit")

ADDRESS_LIMIT = 1 << 30  # the module and its libraries take about half of it
PEAK = 256 << 20         # what a reading may grow the process to
DECODED_MIB = 512        # each compressed file's text: more than the limit leaves room for

MPS = (b"NAME small\nROWS\n N obj\n L c\nCOLUMNS\n x obj -1 c 1\nRHS\n RHS c 4\n"
       b"BOUNDS\n UP BND x 10\nENDATA\n")


def comment_lines(mark, mib, fill=b" "):
    """Whole lines of blanks (or of `fill`) behind a comment mark: runs that
    bzip2 packs to about 100 bytes per 32 MiB and gzip a thousandfold."""
    return (mark + fill * 248 + b"\n") * (mib << 12)


def bzip2_bomb(mark, before=b"", after=b""):
    """bzip2 streams of `before`, DECODED_MIB of comment lines, `after`."""
    block = bz2.compress(comment_lines(mark, 32))
    return bz2.compress(before) + block * (DECODED_MIB // 32) + bz2.compress(after)


def gzip_bomb(mark, before=b"", after=b"", fill=b" "):
    member = gzip.compress(comment_lines(mark, 1, fill), 9)
    return gzip.compress(before) + member * DECODED_MIB + gzip.compress(after)


def run_child(code, limits, *args):
    """Runs `code` with `args` in a fresh interpreter under the resource
    limits given as {resource name: soft limit}; returns the JSON object it
    prints on a line of its own and the whole output, the library's log
    included."""
    setup = "import resource\n" + "".join(
        f"resource.setrlimit(resource.{name}, ({value}, resource.getrlimit(resource.{name})[1]))\n"
        for name, value in limits.items())
    child = subprocess.run([sys.executable, "-c", setup + textwrap.dedent(code), *map(str, args)],
                           capture_output=True, text=True, errors="replace", timeout=600)
    assert child.returncode == 0, child.stdout + child.stderr
    result = next(line for line in child.stdout.splitlines() if line.startswith("{"))
    return json.loads(result), child.stdout


READ = """
import json, resource, sys
import derozozad
from derozozad import QuorvexError
path, model_file = sys.argv[1], sys.argv[2]
result = {"errno": 0}
try:
    if model_file:  # a file read into a model
        m = derozozad.read(model_file)
        m.read(path)
        result["start"] = float(m.getVarByName("x").Start)
        result["max_time"] = float(m.Params.MaxTime)
    else:
        m = derozozad.read(path)
        m.optimize()
        result.update(columns=int(m.NumVars), rows=int(m.NumConstrs), objective=float(m.ObjVal))
except QuorvexError as e:
    result["errno"] = e.errno
result["peak"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
print(json.dumps(result))
"""


def read_in_child(path, model_file=""):
    return run_child(READ, {"RLIMIT_AS": ADDRESS_LIMIT}, path, model_file)


SOLVED = {"errno": 0, "columns": 1, "rows": 1, "objective": -4}


@needs_address_limit
@pytest.mark.parametrize("name, make, expected", [
    ("comments_first.mps.bz2", lambda: bzip2_bomb(b"*", after=MPS), SOLVED),
    # The LP reader holds the text of the tokens it looks ahead to, here
    # across the comment lines inside one row.
    ("comments_in_a_row.lp.bz2",
     lambda: bzip2_bomb(b"\\", b"Minimize\n obj: -x\nSubject To\n c1: x\n", b" <= 4\nEnd\n"), SOLVED),
    ("comments_between_rows.lp.gz",
     lambda: gzip_bomb(b"\\", b"Minimize\n obj: -x\nSubject To\n c0: x <= 7\n",
                       b" c1: x <= 4\nEnd\n"), dict(SOLVED, rows=2)),
    # Signs in the objective's comments are no terms, and make no room for columns.
    ("signs_in_the_objective.lp.gz",
     lambda: gzip_bomb(b"\\", b"Minimize\n obj: -x\n", b"Subject To\n c1: x <= 4\nEnd\n", b"+"),
     SOLVED),
    # A run of signs before a term is one sign, however long: on one line
    # (63 M signs) or over lines (2 M lines of 249 minus signs, an even count
    # of lines).
    ("signs_on_a_line.lp.gz",
     lambda: repeated(b"Minimize\n obj: -x\nSubject To\n c1: ", b"+ " * (1 << 20), 60,
                      b"x <= 4\nEnd\n"), SOLVED),
    ("signs_over_lines.lp.gz",
     lambda: gzip_bomb(b"-", b"Minimize\n obj: -x\nSubject To\n c1: ", b"x <= 4\nEnd\n", b"-"),
     SOLVED),
    # Bytes after ENDATA, which the reader does not look at, are still
    # decoded to their end and checked: a cut stream there is damage.
    ("cut_after_its_end.mps.bz2",
     lambda: bzip2_bomb(b"*", before=MPS)[:-10], {"errno": QVX.Error.IO_ERROR}),
])
def test_a_compressed_file_takes_the_memory_of_its_model(tmp_path, name, make, expected):
    path = tmp_path / name
    path.write_bytes(make())
    assert path.stat().st_size < (DECODED_MIB << 20) // 200
    result, out = read_in_child(path)
    assert {k: result.get(k) for k in expected} == expected, out
    assert result["peak"] < PEAK


@needs_address_limit
@pytest.mark.parametrize("name, make, expected", [
    ("start.mst.gz", lambda: gzip_bomb(b"#", after=b"x 3\n"), {"errno": 0, "start": 3}),
    ("limits.prm.bz2", lambda: bzip2_bomb(b"#", after=b"MaxTime 5\n"), {"errno": 0, "max_time": 5}),
])
def test_a_compressed_file_read_into_a_model_takes_the_memory_of_its_values(tmp_path, name, make,
                                                                             expected):
    model_file = tmp_path / "small.mps"
    model_file.write_bytes(MPS)
    path = tmp_path / name
    path.write_bytes(make())
    result, out = read_in_child(path, model_file)
    assert {k: result.get(k) for k in expected} == expected, out
    assert result["peak"] < PEAK


def repeated(before, piece, count, after):
    """gzip of `before`, `count` copies of `piece` and `after`, made of gzip
    members: neither this process nor the file holds the text whole (a
    child's peak memory counts the parent's)."""
    return gzip.compress(before) + gzip.compress(piece, 9) * count + gzip.compress(after)


def line_of_words(before, after):
    """A line of 63 M one-letter words (126 MB: more words than the memory
    allowed could hold as a list, fewer bytes than the longest line allowed)
    after `before`, in 128 KB of gzip."""
    return repeated(before, b" w" * (1 << 20), 60, after)


# A line is refused once it holds more words than its kind of line allows,
# not split into all its words first; the LP reader makes tokens as it parses.
WORD_LINES = [
    ("words.mst.gz", b"x", b"\n"),
    ("words.prm.gz", b"MaxTime", b"\n"),
    ("words.bas.gz", b"NAME\n XU x", b"\n"),
    ("words.mps.gz", b"NAME\nROWS\n N", b"\nENDATA\n"),
    ("words_sos.mps.gz", b"ROWS\n N obj\nCOLUMNS\n x obj 1\nSOS\n S1 SOS s\n x:1", b"\nENDATA\n"),
    ("words.dat-s.gz", b"1\n1\n1\n1\n1 1 1 1 1", b"\n"),
    # As many block sizes or right-hand sides as declared, which may be billions.
    ("words_sizes.dat-s.gz", b"1\n2000000000\n", b"\n"),
    ("words_sides.dat-s.gz", b"2000000000\n1\n1\n", b"\n"),
    ("words.lp.gz", b"Minimize\n obj: x\nSubject To\n c: x >= 1", b"\nEnd\n"),
]


@needs_address_limit
@pytest.mark.parametrize("name, before, after", WORD_LINES, ids=[name for name, _, _ in WORD_LINES])
def test_a_line_of_more_words_than_its_kind_allows_is_refused_in_little_memory(tmp_path, name, before,
                                                                               after):
    path = tmp_path / name
    path.write_bytes(line_of_words(before, after))
    model_file = ""
    if name.split(".")[1] in ("mst", "bas", "prm"):
        model_file = tmp_path / "small.mps"
        model_file.write_bytes(MPS)
    result, out = read_in_child(path, model_file)
    assert result["errno"] == QVX.Error.FORMAT_ERROR, out
    assert result["peak"] < PEAK + (128 << 20)  # the line itself, which the reader holds


# Terminal control sequences (clearing the screen, a window title) in a word
# of 50 MB, where a reader refuses the word.
SEQUENCES = b"\x1b[2J\x1b]0;title\x07"
REFUSED_WORDS = [
    ("word.mps.gz", b"", b"\nENDATA\n", "unknown section"),
    ("word.lp.gz", b"Minimize\n obj: x\nSubject To\n c: x ", b"\nEnd\n", "expected <=, >= or ="),
    ("word.mst.gz", b"x 1\n", b" 2\n", "unknown column"),
]


@pytest.mark.parametrize("name, before, after, refusal", REFUSED_WORDS,
                         ids=[name for name, _, _, _ in REFUSED_WORDS])
def test_a_refused_word_is_logged_short_and_printable(tmp_path, name, before, after, refusal):
    path = tmp_path / name
    path.write_bytes(repeated(before + SEQUENCES, b"w" * (1 << 20), 50, after))
    model_file = ""
    if name.endswith(".mst.gz"):
        model_file = tmp_path / "small.mps"
        model_file.write_bytes(MPS)
    result, out = run_child(READ, {}, path, model_file)
    assert result["errno"] != 0
    logged = [line for line in out.splitlines() if refusal in line]
    assert logged, out[:4096]
    assert all(len(line) < 1024 for line in out.splitlines())
    assert "\x1b" not in out and "\x07" not in out
    word_bytes = len(SEQUENCES) + (50 << 20)
    assert "'\\x1B[2J\\x1B]0;title\\x07" in logged[0] and f"({word_bytes} bytes)" in logged[0]


def feed_forever(path, chunk):
    try:
        with open(path, "wb") as pipe:
            while True:
                pipe.write(chunk)
    except OSError:  # the reader closed it
        pass


ENDLESS = [
    ("zero.mps", "/dev/zero"),
    ("zero.lp", "/dev/zero"),
    ("zero.prm", "/dev/zero"),
    ("random.mps", "/dev/urandom"),
    ("random.lp", "/dev/urandom"),
    ("blanks.lp", b" " * 65536),  # a pipe fed forever, without a line end
    ("garbage.mps", b"ROWS\n?? x\n" * 4096),  # and with line ends
]


@needs_address_limit
@pytest.mark.parametrize("name, source", ENDLESS, ids=[name for name, _ in ENDLESS])
def test_an_input_without_end_is_refused_at_its_first_lines(tmp_path, name, source):
    path = tmp_path / name
    model_file = ""
    if name.endswith(".prm"):
        model_file = tmp_path / "small.mps"
        model_file.write_bytes(MPS)
    if isinstance(source, str):
        path.symlink_to(source)
        result, out = read_in_child(path, model_file)
    else:
        os.mkfifo(path)
        writer = threading.Thread(target=feed_forever, args=(path, source), daemon=True)
        writer.start()
        try:
            result, out = read_in_child(path, model_file)
        finally:
            # Unblocks a writer still waiting for a reader.
            os.close(os.open(path, os.O_RDONLY | os.O_NONBLOCK))
            writer.join()
    assert result["errno"] == QVX.Error.FORMAT_ERROR, out
    # Random bytes may begin with a blank or comment line or two.
    refused = re.search(f"Error reading {re.escape(str(path))}, line ([0-9]+): ", out)
    assert refused and int(refused[1]) <= (8 if name.startswith("random") else 2), out
    assert result["peak"] < PEAK


WRITE = """
import json, os, resource, sys
import derozozad
from derozozad import QuorvexError
from derozozad import QVX, quicksum
path = sys.argv[1]
m = derozozad.Model()
xs = [m.addVar(vtype=QVX.INTEGER, ub=9, name=f"x{j}") for j in range(2000)]
m.addConstr(quicksum(xs) <= 100, name="c")
for j, x in enumerate(xs):
    x.Start = j % 7
m.Params.MaxTime = 100
m.Params.MIPGap = 0.5
m.write(path)  # the old file, whole
with open(path, "rb") as f:
    old = f.read()
for x in xs:
    x.Start = 1
m.Params.MaxTime = 200
errno = 0
soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
resource.setrlimit(resource.RLIMIT_FSIZE, (32, hard))
try:
    m.write(path)
except QuorvexError as e:
    errno = e.errno
resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
with open(path, "rb") as f:
    now = f.read()
print(json.dumps({"errno": errno, "same": now == old, "size": len(old),
                  "files": sorted(os.listdir(os.path.dirname(path)))}))
"""


@pytest.mark.parametrize("suffix", [".mst", ".mps", ".lp", ".mps.gz", ".mst.bz2", ".prm"])
def test_a_failed_write_leaves_the_old_file_as_it_was(tmp_path, suffix):
    path = tmp_path / ("model" + suffix)
    result, out = run_child(WRITE, {}, path)
    assert result["errno"] == QVX.Error.FILE_WRITE_ERROR, out
    assert result["size"] > 32
    assert result["same"]
    assert result["files"] == [path.name]  # nothing else left behind


def test_a_written_file_keeps_its_mode_its_links_and_its_kind(tmp_path):
    m = derozozad.Model()
    m.addVar(name="x", obj=1)
    mask = os.umask(0o027)
    try:
        fresh = tmp_path / "fresh.lp"
        m.write(str(fresh))
        assert stat.S_IMODE(fresh.stat().st_mode) == 0o640
    finally:
        os.umask(mask)
    text = fresh.read_text()

    kept = tmp_path / "kept.lp"
    kept.write_text("old")
    kept.chmod(0o604)
    m.write(str(kept))
    assert stat.S_IMODE(kept.stat().st_mode) == 0o604
    assert kept.read_text() == text

    # A link stays a link, to the file written.
    (tmp_path / "sub").mkdir()
    target = tmp_path / "sub" / "target.lp"
    target.write_text("old")
    link = tmp_path / "link.lp"
    link.symlink_to(target)
    m.write(str(link))
    assert link.is_symlink() and target.read_text() == text

    # A pipe is written to, not replaced by a file.
    pipe = tmp_path / "pipe.lp"
    os.mkfifo(pipe)
    received = []
    reader = threading.Thread(target=lambda: received.append(pipe.read_text()))
    reader.start()
    m.write(str(pipe))
    reader.join()
    assert received == [text]
    assert stat.S_ISFIFO(pipe.stat().st_mode)
    assert sorted(p.name for p in tmp_path.iterdir()) == [
        "fresh.lp", "kept.lp", "link.lp", "pipe.lp", "sub"]
    assert [p.name for p in (tmp_path / "sub").iterdir()] == ["target.lp"]
