#!/usr/bin/env python3
# tests/export/export_fuzz.py -- seeded malformed tslExport arguments: writes the kernel script and
# checks its transcript.
#
#   export_fuzz.py script SEED COUNT > fuzz.wl      the script: COUNT bad calls from SEED
#   export_fuzz.py check SEED COUNT TRANSCRIPT      1 and the faults found, or 0
#   export_fuzz.py selftest SEED COUNT TRANSCRIPT   the check on faulty copies of a passing
#                                                   transcript: 1 and those it passed, or 0
#
# The script first makes the data set docs.target with tslExport and keeps its bytes; then every
# bad call is one input, {k, tslExport[xds], SameQ[ReadString[target], bytes]}, so that each gives
# exactly one Out line saying which case it was, what it answered and whether the target is
# unchanged. Most bad calls point at docs.target: a refused call must leave no partial data set in
# its place. Every few cases a probe (tslDataSetExistsQ) shows that the program is still in step
# with its calls: an answer too many or too few would shift every later Out line. At the end a good
# export succeeds and imports back equal, and no file a bad call named by Path exists.
#
# Each bad argument is a well-formed call made malformed in one way, as the package's reduction
# passes it on to the program (rules it does not take are dropped there, so those are not
# malformations): wrong nesting, wrong types, huge strings, deep lists, wrong lengths, bad table
# attributes, bad variable descriptors, bad values for each column kind, rows of wrong length and
# rows that are no lists. A case may add a soft condition (an empty column label) before its fault.
# The last fifth runs with the package's reduction replaced by one that passes xds on as it is, so
# that the rules the package drops (unknown keywords, non-rules, rules of other than two arguments)
# reach the program too.
import random
import re
import sys

TARGET = 'C:\\tsldocs\\target.sas7bdat'
PROBE_EVERY = 20
HUGE = (100000, 1000000, 4000000)
FAIL_RESULTS = {'$Failed', '$ExportCancelledByUser', '$ExportFailureEncryptionRequiresReadPassword',
                '$ExportFailureSetPassword'}


# ---- Expressions as InputForm text ----

def s(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def lst(items):
    return '{' + ', '.join(items) + '}'


def rule(k, v):
    return s(k) + ' -> ' + v


def num(x):
    return repr(x) if isinstance(x, float) else str(x)


def huge(rnd):
    return 'StringRepeat["%s", %d]' % (rnd.choice('xQ7_'), rnd.choice(HUGE))


def deep(rnd, inner='1'):
    d = rnd.randint(40, 1000)
    return '{' * d + inner + '}' * d


# ---- A good call: columns and rows the program takes ----

KINDS = ('num', 'char', 'date', 'datetime', 'time')
FORMATS = {'date': 'DATE9.', 'datetime': 'DATETIME20.', 'time': 'TIME8.'}


def columns(rnd, n):
    cols = []
    for i in range(n):
        kind = 'num' if i == 0 else rnd.choice(KINDS)
        rules = [rule('Name', s('c%d' % i))]
        if kind == 'char':
            rules.append(rule('Type', s('Character')))
            rules.append(rule('Width', str(rnd.randint(1, 20))))
        else:
            rules.append(rule('Type', s('Numeric')))
            if kind in FORMATS:
                rules.append(rule('Fmt', s(FORMATS[kind])))
        cols.append((kind, rules))
    return cols


def good_value(rnd, kind):
    if kind == 'char':
        return s(''.join(rnd.choice('abcXYZ 19') for _ in range(rnd.randint(0, 4))))
    if rnd.random() < 0.1:
        return 'Missing[]'
    if kind in ('date', 'datetime') and rnd.random() < 0.5:
        return 'DateObject[{%d, %d, %d}, "Day", "Gregorian", 0.]' % (
            rnd.randint(1900, 2100), rnd.randint(1, 12), rnd.randint(1, 28))
    return num(rnd.choice([rnd.randint(-1000, 1000), rnd.randint(0, 4000000000) + 0.5]))


BAD_VALUES = {
    'num': lambda r: r.choice(['"12"', 'Foo', '{1}', 'True', '""', 'Interpretation[5, 1]',
                               'Interpretation[Symbol["x"], 1]', 'Interpretation["t", "u"]',
                               'DateObject[{2020, 1, 2}, "Day", "Gregorian", 0.]', huge(r), deep(r)]),
    'char': lambda r: r.choice(['1', '2.5', 'Foo', '{"a"}', 'Missing[]', 'True', deep(r, '"a"')]),
    'date': lambda r: r.choice(['"2020-01-02"', 'Foo', 'DateObject[{2020}, "Day", "Gregorian", 0.]',
                                'DateObject[{2020, 1}, "Day", "Gregorian", 0.]',
                                'DateObject[{2020, 1, 2, 3, 4, 5, 6}, "Day", "Gregorian", 0.]',
                                'DateObject[{2020, 13, 1}, "Day", "Gregorian", 0.]',
                                'DateObject[{2020, 1, 2}, 5, "Gregorian", 0.]',
                                'DateObject[{2020, 1, 2}, "Day", "Gregorian", "z"]',
                                'DateObject["x"]', huge(r), deep(r)]),
    'time': lambda r: r.choice(['"10:00"', 'Foo', '{1}', 'DateObject["x"]', huge(r)]),
}
BAD_VALUES['datetime'] = BAD_VALUES['date']


class Case:
    """One bad call: the text of xds, and the Path it names, if any."""

    def __init__(self, xds, path=None):
        self.xds = xds
        self.path = path


def target_rule(rnd, k):
    # Most calls aim at the existing data set; some at a new file, which must never appear.
    if rnd.random() < 0.8:
        return rule('LibDotMember', s('docs.target')), None
    path = 'C:\\tsldocs\\fz%d.sas7bdat' % k
    return rule('Path', s(path)), path


def make_case(rnd, k, raw=False):
    ncols = rnd.randint(1, 6)
    cols = columns(rnd, ncols)
    # From 100 rows on the writer shows its progress window: a few cases, as it costs a process.
    nrows = rnd.randint(100, 130) if rnd.random() < 0.03 else rnd.choice([rnd.randint(1, 12), rnd.randint(1, 99)])
    rows = [[good_value(rnd, kind) for kind, _ in cols] for _ in range(nrows)]
    trule, path = target_rule(rnd, k)
    descriptors = [lst(rules) for _, rules in cols]
    meta = [trule]
    if rnd.random() < 0.3:
        meta.append(rule('Label', s('Fuzz %d' % k)))
    if rnd.random() < 0.2:
        # a soft condition: reported, the rule skipped, the parse goes on to the fault
        descriptors[0] = lst([rule('Label', '""')] + cols[0][1])

    def xds(m=None, d=None, ds=None):
        m = meta + [rule('Variables', lst(d if d is not None else descriptors))] if m is None else m
        ds = lst([lst(r) for r in rows]) if ds is None else ds
        return lst([lst(m), ds])

    kind = rnd.choice(['nesting', 'nesting', 'attribute', 'attribute', 'attribute', 'descriptor', 'descriptor',
                       'descriptor', 'descriptor', 'value', 'value', 'value', 'value', 'value', 'row', 'row',
                       'row', 'duplicate'] + ['raw'] * (6 if raw else 0))
    if kind == 'raw':
        # What only a reduction that passes everything on lets through: rules the package drops.
        stray = [rule('Foo', '1'), '7', s('LibDotMember'), 'Rule["Label", "a", "b"]', 'Rule["Label"]', '5 -> "x"',
                 'Label :> "x"', huge(rnd)]
        if rnd.random() < 0.5:
            # an empty or overlong keyword is a fault among the table attributes; in a descriptor
            # it is reported and skipped
            stray = rnd.choice(stray + [rule('', '1'), rule('L' * 300, '1')])
            m = list(meta)
            m.insert(rnd.randint(0, len(m)), stray)
            return Case(xds(m=m + [rule('Variables', lst(descriptors))]), path)
        i = rnd.randrange(ncols)
        d = list(descriptors)
        d[i] = lst(cols[i][1] + [rnd.choice(stray)])
        return Case(xds(d=d), path)
    if kind == 'nesting':
        good = xds()
        m = lst(meta + [rule('Variables', lst(descriptors))])
        ds = lst([lst(r) for r in rows])
        return Case(rnd.choice([
            '{}', lst([m]), lst([m, ds, ds]), lst([s('m'), ds]), lst([m, s('rows')]), lst([m, '5']),
            lst([m, '{}']), lst(['{}', ds]), lst(['5', ds]), lst([ds, m]), lst([good]), lst([m, lst([ds])]),
            lst([lst([rule('Foo', '1'), '7']), ds]), lst([m, huge(rnd)]), lst([m, deep(rnd)]),
            lst([deep(rnd), ds]), lst([lst([m]), ds]), lst([m, lst(['{}'] * len(rows))])]), path)
    if kind == 'attribute':
        bad_ldm = rnd.choice(['5', '2.5', 'Foo', '{"docs.target"}', 'Missing[]', huge(rnd), deep(rnd, '"docs.target"'),
                              s('docs.target;run'), s('docs.'), s('.target'), s('1docs.target'), s('docs.target('),
                              s('docs.tar-get'), s('docs.target)'), s('docsdocsd.target'), s(''),
                              s('docs.' + 't' * 33), s('docs._null_'),
                              '"docs." <> FromCharacterCode[{0}] <> "target"'])
        bad = rnd.choice([
            [rule('LibDotMember', bad_ldm)],
            [trule, rule('Label', rnd.choice(['7', '{"x"}', huge(rnd), deep(rnd, '"x"')]))],
            [trule, rule('Encrypted', rnd.choice(['"yes"', '5', '{True}', 'Foo']))],
            [trule, rule('Protected', rnd.choice(['"no"', '3', '{False}', 'Bar']))],
            [trule, rule('NObs', rnd.choice(['"x"', '{1}', 'Foo']))],
            [trule, rule('NVars', rnd.choice(['"x"', '{1}']))],
            [rule('Path', rnd.choice(['5', '{"p"}', huge(rnd), s('C:\\tsldocs\\fz%d.csv' % k),
                                      s('C:\\tsldocs\\fz%d.xpt' % k), s('C:\\tsldocs\\' + 'f' * 33 + '.sas7bdat'),
                                      s('C:\\tsldocs\\_data_')]))],
        ])
        return Case(xds(m=bad + [rule('Variables', lst(descriptors))]), path)
    if kind == 'descriptor':
        i = rnd.randrange(ncols)
        d = list(descriptors)
        name, typ = rule('Name', s('c%d' % i)), rule('Type', s('Numeric'))
        d[i] = rnd.choice([
            '5', s('x'), 'Missing[]', '{}', lst([name]), lst([name, '7']), lst([typ]),
            lst([typ, rule('Label', s('no name'))]), lst([name, rule('Fmt', s('8.'))]),
            lst([rule('Name', '""'), typ]), lst([rule('Name', s('n' * 33)), typ]),
            lst([rule('Name', rnd.choice([s('1x'), s('a b'), s('x-y'), s('x.y'), '"caf" <> FromCharacterCode[{233}]'])), typ]),
            lst([rule('Name', rnd.choice(['5', '{"x"}', 'Foo', huge(rnd), deep(rnd, '"x"')])), typ]),
            lst([name, rule('Type', rnd.choice(['""', s('Num'), s('Characters'), '5', 'Foo', s('N' * 40), huge(rnd)]))]),
            lst([name, rule('Type', s('Character'))]), lst([name, rule('Type', s('Character')), rule('Label', s('w'))]),
            lst([name, rule('Type', s('Character')), rule('Width', rnd.choice(['0', '257', '-3', '"4"', '{4}', 'Foo']))]),
            lst([name, typ, rule(rnd.choice(['Label', 'Fmt', 'InFmt']), rnd.choice(['5', '{"x"}', 'Foo', deep(rnd, '"x"')]))]),
        ])
        return Case(xds(d=d), path)
    if kind == 'value':
        r, c = rnd.randrange(nrows), rnd.randrange(ncols)
        rows[r][c] = BAD_VALUES[cols[c][0]](rnd)
        return Case(xds(), path)
    if kind == 'row':
        r = rnd.randrange(nrows)
        choice = rnd.random()
        if choice < 0.4:
            row = rnd.choice(['5', s('row'), 'Missing[]', 'Foo', huge(rnd), deep(rnd)])
            rows_text = [lst(x) for x in rows]
            rows_text[r] = row
            return Case(xds(ds=lst(rows_text)), path)
        n = rnd.choice([0, ncols - 1, ncols + 1, ncols + rnd.randint(2, 50)])
        rows[r] = [good_value(rnd, cols[j % ncols][0]) for j in range(n)]
        return Case(xds(), path)
    # two columns of one name: refused by SAS when it makes the data set
    d = list(descriptors)
    d.append(lst([rule('Name', s('c0')), rule('Type', s('Numeric'))]))
    for row in rows:
        row.append('1')
    return Case(xds(d=d), path)


def good_export(rnd, member):
    cols = [('num', [rule('Name', s('a')), rule('Type', s('Numeric'))]),
            ('char', [rule('Name', s('b')), rule('Type', s('Character')), rule('Width', '8')])]
    rows, back = [], []
    for i in range(rnd.randint(1, 30)):
        x = rnd.randint(-100000, 100000) / 4
        t = ''.join(rnd.choice('abcdefgh') for _ in range(rnd.randint(1, 8)))
        rows.append(lst([num(x), s(t)]))
        back.append(lst([num(float(x)), s(t)]))
    m = lst([rule('LibDotMember', s(member)), rule('Variables', lst([lst(r) for _, r in cols]))])
    return lst([m, lst(rows)]), lst(back)


# The last fifth of the cases run with a reduction that gives xds back as it is, so that the
# program's own checks see what the package would have dropped.
# (Its pattern names the package's own symbols, so that it replaces the package's definition.)
PASS_THROUGH = ('Tessel`TSLReduceXDataset[{Tessel`Private`m_List, Tessel`Private`data_}] := '
                '{Tessel`Private`m, Tessel`Private`data}')
PASS_THROUGH_CHECK = 'Tessel`TSLReduceXDataset[{{"Foo" -> 1, 7}, {{1}}}]'


def raw_from(count):
    return count - count // 5 + 1


def cases(seed, count):
    rnd = random.Random(seed)
    return [make_case(rnd, k, k >= raw_from(count)) for k in range(1, count + 1)], rnd


def script(seed, count):
    made, rnd = cases(seed, count)
    first, first_back = good_export(rnd, 'docs.target')
    last, last_back = good_export(rnd, 'docs.target')
    out = ['(* seed %d, %d bad calls; written by export_fuzz.py *)' % (seed, count),
           'Needs["Tessel`"]',
           'KernelTest`SetDocumentsFolder["C:\\\\tsldocs"]',
           'link = Install["tessel"]',
           'tslStartSAS[Path -> KernelTest`SASExe];',
           'tslSubmit[Code -> "libname docs \'C:\\\\tsldocs\';", SASResults -> {"None"}]',
           '{"first", tslExport[%s]}' % first,
           '{"first back", SameQ[Part[tslImport[LibDotMember -> "docs.target", MMDataset -> False], 2], %s]}' % first_back,
           'bytes = ReadString[%s];' % s(TARGET)]
    for k, case in enumerate(made, 1):
        if k == raw_from(count):
            out.append(PASS_THROUGH)
            out.append('{"pass-through", %s}' % PASS_THROUGH_CHECK)
        out.append('{%d, tslExport[%s], SameQ[ReadString[%s], bytes]}' % (k, case.xds, s(TARGET)))
        if k % PROBE_EVERY == 0 or k == count:
            out.append('{"probe", %d, tslDataSetExistsQ[LibDotMember -> "docs.target"], FileExistsQ[%s]}'
                       % (k, s('C:\\tsldocs\\target.pwd')))
    paths = sorted({c.path for c in made if c.path})
    out.append('{"paths", Select[%s, FileExistsQ]}' % lst([s(p) for p in paths]))
    out.append('{"last", tslExport[%s]}' % last)
    out.append('{"last back", SameQ[Part[tslImport[LibDotMember -> "docs.target", MMDataset -> False], 2], %s]}'
               % last_back)
    out.append('tslExitSAS[];')
    out.append('Uninstall[link];')
    return '\n'.join(out) + '\n'


# ---- The transcript ----

IN_RE = re.compile(r'^In\[(\d+)\]:= (.*)$')
OUT_RE = re.compile(r'^Out\[(\d+)\]= (.*)$')
MESSAGE_RE = re.compile(r'^(Tessel|TSLExport|TSLSubmit|TSLImport|TSLExitSAS|TSLStartSAS)::\w+: ')
# The watcher records a progress window when it sees it, which may be just after the call's answer.
WATCHER_RE = re.compile(r'^\[dialog window\] ')
ALERT_RE = re.compile(r'^\[(Tessel (Error|Warning|Debug)|dialog|dialog window)\] ')


def check(seed, count, path):
    faults = []
    with open(path, encoding='utf-8', errors='replace') as f:
        lines = f.read().split('\n')
    if lines and lines[-1] == '':
        lines.pop()
    inputs = []  # (In number, input text, [printed lines], Out text or None)
    for line in lines:
        m = IN_RE.match(line)
        if m:
            inputs.append([int(m.group(1)), m.group(2), [], None])
            continue
        m = OUT_RE.match(line)
        if m and inputs and int(m.group(1)) == inputs[-1][0] and inputs[-1][3] is None:
            inputs[-1][3] = m.group(2)
            continue
        if not inputs:
            faults.append('a line before the first input: %s' % line[:200])
        elif inputs[-1][3] is not None and not (line.startswith('[tessel.exe exited') or WATCHER_RE.match(line)):
            faults.append('In[%d]: a line after its Out line: %s' % (inputs[-1][0], line[:200]))
        else:
            inputs[-1][2].append(line)

    seen = set()
    probes = 0
    ends = {}
    for number, text, printed, out in inputs:
        head = text.split(',', 1)[0]
        is_case = re.match(r'^\{(\d+)$', head)
        if not is_case and not head.startswith('{"'):
            continue
        for line in printed:
            if line.startswith('LinkObject::') or line.startswith('Syntax::') or line.startswith('$RecursionLimit'):
                faults.append('In[%d] %s: %s' % (number, head, line[:200]))
            elif not (MESSAGE_RE.match(line) or ALERT_RE.match(line) or line.startswith('  ')
                      or line.startswith('[tessel.exe exited')):
                faults.append('In[%d] %s: a stray line: %s' % (number, head, line[:200]))
        if out is None:
            faults.append('In[%d] %s: no Out line' % (number, head))
            continue
        if is_case:
            k = int(is_case.group(1))
            m = re.match(r'^\{(\d+), (.*), (True|False)\}$', out)
            if not m or int(m.group(1)) != k:
                faults.append('case %d: answer out of step: %s' % (k, out[:200]))
                continue
            seen.add(k)
            if m.group(2) not in FAIL_RESULTS:
                faults.append('case %d: not refused: %s' % (k, m.group(2)[:200]))
            if m.group(3) != 'True':
                faults.append('case %d: the target data set changed' % k)
        elif head == '{"probe"':
            probes += 1
            k = int(re.match(r'^\{"probe", (\d+)', text).group(1))
            if out != '{"probe", %d, 1, False}' % k:
                faults.append('probe after case %d: %s' % (k, out[:200]))
        else:
            ends[head] = out
    missing = [k for k in range(1, count + 1) if k not in seen]
    if missing:
        faults.append('%d cases without their answer, first %d' % (len(missing), missing[0]))
    want = {'{"first"': '{"first", $Success}', '{"first back"': '{"first back", True}',
            '{"paths"': '{"paths", {}}', '{"pass-through"': '{"pass-through", {{"Foo" -> 1, 7}, {{1}}}}', '{"last"': '{"last", $Success}', '{"last back"': '{"last back", True}'}
    for head, expected in want.items():
        if ends.get(head) != expected:
            faults.append('%s: %s (want %s)' % (head, (ends.get(head) or 'missing')[:200], expected))
    if probes != (count + PROBE_EVERY - 1) // PROBE_EVERY:
        faults.append('%d probes answered' % probes)
    return faults


# ---- The check's own test ----

def mutants(lines):
    """Copies of a passing transcript, each with one fault the check must find, and its name."""
    outs = [i for i, line in enumerate(lines) if re.match(r'^Out\[\d+\]= \{\d+, \$Failed, True\}$', line)]
    if len(outs) < 2:
        return
    a, b = outs[len(outs) // 3], outs[2 * len(outs) // 3]
    yield 'an answer missing', lines[:a] + lines[a + 1:]
    yield 'the target changed', lines[:a] + [lines[a].replace('True}', 'False}')] + lines[a + 1:]
    yield 'a bad call taken', lines[:a] + [lines[a].replace('$Failed', '$Success')] + lines[a + 1:]
    yield 'a stray line', lines[:a] + ['{$Failed}'] + lines[a:]
    number = re.match(r'^Out\[(\d+)\]', lines[b]).group(1)
    shifted = re.sub(r'^(Out\[\d+\]= \{)\d+', r'\g<1>%d' % (int(number) + 1), lines[b])
    yield 'answers out of step', lines[:b] + [shifted] + lines[b + 1:]


def selftest(seed, count, path):
    with open(path, encoding='utf-8', errors='replace') as f:
        lines = f.read().split('\n')
    missed = []
    for name, mutant in mutants(lines):
        tmp = path + '.mutant'
        with open(tmp, 'w', encoding='utf-8') as f:
            f.write('\n'.join(mutant))
        if not check(seed, count, tmp):
            missed.append(name)
    return missed


def main(argv):
    if len(argv) >= 4 and argv[1] == 'script':
        sys.stdout.write(script(int(argv[2]), int(argv[3])))
        return 0
    if len(argv) >= 5 and argv[1] == 'check':
        faults = check(int(argv[2]), int(argv[3]), argv[4])
        for f in faults[:50]:
            print(f)
        if len(faults) > 50:
            print('... %d faults in all' % len(faults))
        return 1 if faults else 0
    if len(argv) >= 5 and argv[1] == 'selftest':
        missed = selftest(int(argv[2]), int(argv[3]), argv[4])
        for name in missed:
            print('the check passes a transcript with %s' % name)
        return 1 if missed else 0
    sys.stderr.write('usage: export_fuzz.py script|check|selftest SEED COUNT [TRANSCRIPT]\n')
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
