#!/usr/bin/env python3
# tests/support/find-secret.py -- looks for secrets (passwords) left in clear where a Wine prefix
# keeps things: every file of the prefix (the Documents folder, the temp folders, the installation
# if it lies there, logs, listings, programs, exchange files) and its registry files, the command
# lines of the processes running in the prefix, and a kernel transcript outside its input lines.
#
#   find-secret.py files PREFIX [--exclude NAME]... SECRET...
#       every file under PREFIX (drive_c and the registry's *.reg files); NAME excludes files whose
#       base name starts with it (the harness's own answers file holds the secrets it types)
#   find-secret.py processes PREFIX SECRET...
#       one look at the command lines of the processes whose WINEPREFIX is PREFIX
#   find-secret.py watch PREFIX SECRET...
#       looks at those command lines every 50 ms until it gets SIGTERM or SIGINT, then reports;
#       standard error names the programs it saw
#   find-secret.py text FILE SECRET...
#       a transcript: every line except the kernel's "In[n]:= ..." echo of what was typed
#
# Secrets are matched without regard to case, as single-byte text and as UTF-16LE (the registry
# and Windows programs keep wide strings). Each hit is printed as "<where>: <secret>"; the exit
# code is 1 when there was a hit, 0 when there was none, 2 on a usage error. The export's tests
# and any other scenario can call it on the prefix they ran in.
import os
import re
import signal
import sys
import time


def patterns(secrets):
    out = []
    for s in secrets:
        narrow = re.escape(s.encode('latin-1'))
        wide = b''.join(re.escape(bytes([c])) + b'\x00' for c in s.encode('latin-1'))
        out.append((s, re.compile(narrow, re.IGNORECASE), re.compile(wide, re.IGNORECASE)))
    return out


def hits_in(data, pats):
    return [s for s, narrow, wide in pats if narrow.search(data) or wide.search(data)]


def scan_files(prefix, excludes, pats):
    found = []
    for root, dirs, files in os.walk(prefix):
        dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(root, d))]
        for name in files:
            if any(name.startswith(e) for e in excludes):
                continue
            path = os.path.join(root, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            try:
                with open(path, 'rb') as f:
                    data = f.read()
            except OSError:
                continue
            for s in hits_in(data, pats):
                found.append('file %s: %s' % (os.path.relpath(path, prefix), s))
    return found


def processes_of(prefix):
    want = ('WINEPREFIX=' + os.path.realpath(prefix)).encode()
    want_raw = ('WINEPREFIX=' + prefix).encode()
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            with open('/proc/%s/environ' % pid, 'rb') as f:
                env = f.read().split(b'\0')
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                cmd = f.read()
        except OSError:
            continue
        if want in env or want_raw in env:
            yield pid, cmd


def scan_processes(prefix, pats):
    found = []
    for pid, cmd in processes_of(prefix):
        shown = cmd.replace(b'\0', b' ').decode('latin-1').strip()
        for s in hits_in(cmd, pats):
            found.append('process %s (%s): %s' % (pid, shown[:200], s))
    return found


def scan_text(path, pats):
    found = []
    with open(path, 'rb') as f:
        for n, line in enumerate(f, 1):
            if re.match(rb'In\[\d+\]:= ', line):
                continue
            for s in hits_in(line, pats):
                found.append('%s line %d: %s' % (os.path.basename(path), n, s))
    return found


def report(found):
    seen = []
    for h in found:
        if h not in seen:
            seen.append(h)
            print(h)
    return 1 if seen else 0


def main(argv):
    if len(argv) < 4 or argv[1] not in ('files', 'processes', 'watch', 'text'):
        sys.stderr.write(__doc__ if __doc__ else 'usage: find-secret.py files|processes|watch|text WHERE SECRET...\n')
        return 2
    mode, where, rest = argv[1], argv[2], argv[3:]
    excludes = []
    while len(rest) >= 2 and rest[0] == '--exclude':
        excludes.append(rest[1])
        rest = rest[2:]
    if not rest or any(s == '' for s in rest):
        sys.stderr.write('find-secret.py: no secret given\n')
        return 2
    pats = patterns(rest)
    if mode == 'files':
        return report(scan_files(where, excludes, pats))
    if mode == 'processes':
        return report(scan_processes(where, pats))
    if mode == 'text':
        return report(scan_text(where, pats))
    stop = []
    signal.signal(signal.SIGTERM, lambda *a: stop.append(1))
    signal.signal(signal.SIGINT, lambda *a: stop.append(1))
    found, looks, names = [], 0, set()
    while not stop:
        found += scan_processes(where, pats)
        for pid, cmd in processes_of(where):
            first = cmd.split(b'\0')[0].decode('latin-1')
            names.add(re.split(r'[\\/]', first)[-1].lower())
        looks += 1
        time.sleep(0.05)
    # What was looked at, so that a caller can tell a watch that saw the programs from one that
    # saw nothing.
    sys.stderr.write('find-secret.py: %d looks at the processes; seen: %s\n' % (looks, ' '.join(sorted(names))))
    return report(found)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
