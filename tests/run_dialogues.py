#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the dialogue cases of a cases file against the program.

usage: run_dialogues.py PROGRAM CASES [STRACE [NAME...]]

A case that sets no descriptor, fault, write count or conversation runs
twice: with the input in a file, and with the input arriving one byte per
read through a socket, so that every number is split across reads. Both
must give the same bytes. An input longer than the program's input buffer
is there to fill it, which only a file does, so it runs from a file alone.
A case with talk: answers each prompt once it has arrived, and waits at
most WAIT seconds for it. Given NAMEs, only the cases of those names run.
"""
import codecs, contextlib, ctypes, os, re, resource, select, shutil, signal, socket, subprocess, sys, tempfile, time

PR_SET_PDEATHSIG = 1
WAIT, PAUSE = 5, 0.5
KEYS = {"in", "out", "exit", "args", "env", "stdin", "stdout", "ignore", "inject stdin", "inject stdout", "talk", "writes"}
# A traced program's calls on its own input and output alone are traced and
# have faults injected (-P, their paths as strace gives them, of descriptors
# $1 and $2): the loader, or a sanitizer, reads before the program does.
OWN_CALLS = 'a=$(readlink /proc/$$/fd/$1) b=$(readlink /proc/$$/fd/$2); shift 2; exec "$0" -P "${a% (deleted)}" -P "${b% (deleted)}" "$@"'


def parse(path):
    defines, cases, case = {}, [], None
    for number, line in enumerate(open(path, encoding="utf-8").read().splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        if line.startswith("== "):
            case = {"name": line[3:], "steps": [], "exit": "0"}
            cases.append(case)
            continue
        key, _, value = line.partition(":")
        value = value[1:] if value.startswith(" ") else value
        if key.startswith("define "):
            defines[key[7:]] = value
        elif case is None or key not in KEYS:  # a case must not check less than it says
            sys.exit(f"{path}:{number}: unknown key {key!r}")
        elif key in ("in", "out"):
            case["steps"].append((key, value))
        else:
            case[key] = value
    def decode(text):
        for name, value in defines.items():
            text = text.replace("{" + name + "}", value)
        text = re.sub(r"\{(\d+)\*([^{}]*)\}", lambda m: m[2] * int(m[1]), text)
        return codecs.escape_decode(text.encode())[0]
    for case in cases:
        newline = b"\r\n" if case.get("talk") == "terminal" else b"\n"  # as a terminal writes it
        case["steps"] = [(key, decode(value).replace(b"\n", newline) if key == "out" else decode(value))
                         for key, value in case["steps"]]
        for key in ("in", "out"):
            case[key] = b"".join(value for k, value in case["steps"] if k == key)
    return cases


def talk(steps, send, receive, pause, per_byte):
    """Sends each in: once the out: before it has arrived (after a pause,
    if asked), a byte per write if asked; returns all received to the end."""
    seen, expected, end = bytearray(), 0, time.monotonic() + 20
    os.set_blocking(send, False)
    def pump(until, data=b""):  # receives `until` bytes in all (None: to the end), sending data
        while data or until is None or len(seen) < until:
            readable, writable, _ = select.select([receive], [send] if data else [], [], WAIT)
            if time.monotonic() > end or not readable and not writable:
                raise TimeoutError(bytes(seen))
            if writable:
                try:
                    data = data[os.write(send, data[:1] if per_byte else data):]
                except OSError:  # the program has gone
                    data = b""
            if readable:
                try:
                    chunk = os.read(receive, 1 << 16)
                except OSError:  # EIO: a terminal whose other side has closed
                    chunk = b""
                if not chunk:
                    return
                seen.extend(chunk)
    for key, value in steps:
        if key == "out":
            expected += len(value)
            continue
        pump(expected)
        time.sleep(pause)
        pump(expected, value)
    if per_byte:  # the end of the input; a conversation keeps it open, as a person would
        os.close(send)
    time.sleep(pause)
    pump(None)
    return bytes(seen)


def repeated_eagain(log):
    """How often a read or write found nothing to do right after one that
    found nothing: each should have waited in between."""
    calls = re.findall(r"^\d+ +(?:read|write)\(.*= (-1 EAGAIN)?", log, re.M)
    return sum(1 for before, after in zip(calls, calls[1:]) if before and after)


def run(program, case, per_byte, strace):
    args = [program] + case.get("args", "").split()
    stdin_kind, stdout_kind, talking = case.get("stdin"), case.get("stdout", ""), case.get("talk")
    limit = stdout_kind.partition("limited ")[2]
    closed = [fd for fd, kind in ((0, stdin_kind), (1, stdout_kind)) if kind == "closed"]
    def prepare(runner=os.getpid()):
        # A program that spins must not outlive a runner killed for it. strace
        # does not pass this on to what it starts, so it runs with -D: its
        # tracer is a grandchild, and the program this child itself. A runner
        # killed before the signal was set has left this child to another parent.
        ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
        if os.getppid() != runner:
            os._exit(1)
        if limit:  # a file that may not grow past `limit` bytes, by a soft limit the program must not raise
            resource.setrlimit(resource.RLIMIT_FSIZE, (int(limit), resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
        for name in case.get("ignore", "").split():
            signal.signal(getattr(signal, name), signal.SIG_IGN)
        for fd in closed:
            os.close(fd)
    # A preloaded library (faketime's, say) may open a file before main, and
    # the file takes the lowest free descriptor, the one closed here. So the
    # program starts without preloads, and a program started the same way
    # must find that descriptor closed.
    env = {name: value for name, value in os.environ.items() if not closed or name != "LD_PRELOAD"} | \
        dict(pair.split("=", 1) for pair in case.get("env", "").split())
    for fd in closed:
        if subprocess.run(["test", "-e", f"/proc/self/fd/{fd}"], env=env, preexec_fn=prepare).returncode == 0:
            return b"", f"none: descriptor {fd} was open as a program started"
    stdin, stdout, held = tempfile.TemporaryFile(), subprocess.PIPE, []  # held: our ends
    stdin.write(case["in"])
    stdin.seek(0)
    if stdout_kind == "full":
        stdout = open("/dev/full", "wb")
    if limit:  # read back once the program has ended
        written = tempfile.TemporaryFile()
        stdout = os.dup(written.fileno())
    if stdin_kind == "directory":
        stdin = os.open("/", os.O_RDONLY)
    if stdin_kind == "hung up":  # a terminal's master, its other side closed
        stdin, other = os.openpty()
        os.close(other)
    if stdout_kind == "hung up":  # a terminal whose master has closed
        other, stdout = os.openpty()
        os.close(other)
    if stdout_kind == "gone":
        other, stdout = os.pipe()
        os.close(other)
    if stdin_kind == "waiting":  # an empty pipe, left non-blocking
        stdin, other = os.pipe()
        os.set_blocking(stdin, False)
        held.append(other)
    if stdout_kind == "blocked":  # a full pipe, left non-blocking
        other, stdout = os.pipe()
        os.set_blocking(stdout, False)
        held.append(other)
        for size in (1 << 16, 1):  # until a write would block, whatever the pipe's size
            with contextlib.suppress(BlockingIOError):
                while os.write(stdout, bytes(size)):
                    pass
    if talking == "terminal":
        send, stdin = os.openpty()
        receive, stdout = send, stdin
    elif talking or per_byte:
        receive, stdout = os.pipe()
        stdin, send = [s.detach() for s in socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)] \
            if per_byte else os.pipe()  # a pipe would merge the bytes
        for fd in (stdin, stdout) if talking == "non-blocking" else ():
            os.set_blocking(fd, False)
    # Only a non-blocking descriptor lets a program spin; strace counts it.
    faults = [(fd, fault) for fd, key in (("0", "inject stdin"), ("1", "inject stdout")) for fault in case.get(key, "").split()]
    traced = faults or "writes" in case or "non-blocking" == talking or stdin_kind == "waiting" or stdout_kind == "blocked"
    log, errors = tempfile.NamedTemporaryFile(), tempfile.TemporaryFile()
    if traced:
        # Faults on one descriptor reach none of the other's calls.
        args = ["sh", "-c", OWN_CALLS, strace, *((sorted({fd for fd, _ in faults}) or ["0", "1"]) * 2)[:2],
                "-D", "-f", "-qq", "-o", log.name, "-e", "trace=read,write,close,/^p?poll$"] + \
            [arg for _, fault in faults for arg in ("-e", "inject=" + fault)] + args
    # On a terminal, standard error is the terminal too, as in a person's session.
    with log, errors, subprocess.Popen(args, stdin=stdin, stdout=stdout, stderr=stdout if talking == "terminal" else errors,
                                       preexec_fn=prepare, env=env, start_new_session=True) as proc:
        for theirs in {stdin, stdout} - {subprocess.PIPE}:  # so that only the program holds them
            os.close(theirs) if isinstance(theirs, int) else theirs.close()
        try:
            if talking or per_byte:
                held.extend({receive, send} if talking else {receive})
                steps = case["steps"] if talking else [("in", case["in"])]
                out = talk(steps, send, receive, PAUSE if talking == "non-blocking" else 0, per_byte)
                proc.wait(timeout=WAIT)
            else:
                out = proc.communicate(timeout=20)[0] or (os.pread(written.fileno(), 1 << 20, 0) if limit else b"")
        except (subprocess.TimeoutExpired, TimeoutError) as stuck:
            os.killpg(proc.pid, signal.SIGKILL)  # strace and what it runs
            return stuck.args[0] if isinstance(stuck, TimeoutError) else b"", "timeout"
        finally:
            for end in held:
                os.close(end)
        # Each read or write that finds nothing to do must be followed by a wait.
        spins = repeated_eagain(logged := open(log.name).read())
        errors.seek(0)
        said = errors.read()  # nothing, ever: a sanitizer's report too
    # Each fault must reach a call on its own descriptor, and no other call;
    # and a traced program's calls are logged, unless ptrace is refused, say.
    calls = re.findall(r"^\d+ +(\w+)\((?:\[\{fd=)?(\d+).*\(INJECTED\)$", logged, re.M)
    # The faults that each call is one of: a system call's name, or /regex, in strace's words.
    hit = [[f for f in faults if f[0] == fd and re.fullmatch(f[1].partition(":")[0].lstrip("/"), name)] for name, fd in calls]
    wrong = (["logged no call"] if traced and " = " not in logged else []) + \
        [f"injected {f[1]} into no call on descriptor {f[0]}" for f in faults if not any(f in h for h in hit)] + \
        [f"injected into {name} on descriptor {fd}" for (name, fd), h in zip(calls, hit) if not h]
    if wrong:
        return out, "untraced: strace " + ", ".join(wrong)
    writes = len(re.findall(r"^\d+ +write\(1,", logged, re.M))  # counted where the case says how many
    return out, str(proc.returncode) + (f", and {spins} reads or writes without a wait" if spins else "") + \
        (f", and {writes} writes, not 1 to {case['writes']}" if "writes" in case and not 0 < writes <= int(case["writes"]) else "") + \
        (f", and on standard error {said[:300]!r}" if said else "")


def main():
    program, path = sys.argv[1:3]
    strace = shutil.which(sys.argv[3] if len(sys.argv) > 3 else "strace")  # gone since the build found it?
    if not strace:
        sys.exit("missing tools: apt-get install strace")
    passed = failed = 0
    for case in (c for c in parse(path) if c["name"] in sys.argv[4:] or len(sys.argv) < 5):
        ordinary = not case.keys() & {"stdin", "stdout", "inject stdin", "inject stdout", "talk", "writes"} \
            and len(case["in"]) < 1 << 16
        for per_byte in ((False, True) if ordinary else (False,)):
            out, status = run(program, case, per_byte, strace)
            expected_out = case["out"][:int(case.get("stdout", "").partition("limited ")[2] or len(case["out"]))]
            if out == expected_out and status == case["exit"]:
                passed += 1
                continue
            failed += 1
            print(f"FAIL: {case['name']} ({'a byte per read' if per_byte else 'from a file'})")
            if status != case["exit"]:
                print(f"  exit {status}, expected {case['exit']}")
            if out != expected_out:
                at = len(os.path.commonprefix([out, expected_out]))
                print(f"  output differs at byte {at}:\n    got      {out[max(at - 20, 0):at + 60]!r}\n"
                      f"    expected {expected_out[max(at - 20, 0):at + 60]!r}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
