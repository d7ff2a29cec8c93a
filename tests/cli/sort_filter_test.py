#!/usr/bin/env python3
"""ornivo-list's size and date bounds and its orders, checked against Python's own sorted() and
filters on the facts the test gave the tree, and the system calls the bounds cost (strace).
   sort_filter_test.py ORNIVO_LIST"""
import json, os, re, shutil, subprocess, sys, tempfile, time

LIST = sys.argv[1]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print('FAIL:', what)


def run(*args, cwd=None):
    p = subprocess.run([LIST, *args], capture_output=True, cwd=cwd)
    return p.returncode, p.stdout.decode('utf-8'), p.stderr.decode('utf-8', 'replace')


# The tree: per folder its files (name, size, days back) and subfolders; sizes, file times and
# folder times all distinct, so every order has one right answer even before its name ties.
NOW = time.time()
DAY = 86400
TREE = {
    'alpha': {'files': [('a10.txt', 900, 1), ('a2.log', 40, 9), ('b.txt', 7000, 3)],
              'subs': {'deep': {'files': [('z.bin', 50000, 20)], 'subs': {}}}},
    'beta': {'files': [('c.log', 300, 2), ('d', 12, 30), ('e.tar.gz', 2048, 5)], 'subs': {}},
    'gamma': {'files': [('f.txt', 5, 40)],
              'subs': {'g1': {'files': [('h.md', 100, 6)], 'subs': {}},
                       'g10': {'files': [('i.md', 200, 7)], 'subs': {}},
                       'g2': {'files': [('j.md', 4000, 8)], 'subs': {}}}},
    '.': {'files': [('file1.txt', 1, 11), ('file10.txt', 10, 12), ('file2.txt', 2, 13),
                    ('k.log', 65536, 4), ('readme', 1500, 0.5)], 'subs': {}},
}
FOLDER_DAYS = {'alpha': 15, 'beta': 1.5, 'gamma': 25, 'alpha/deep': 3, 'gamma/g1': 2,
               'gamma/g10': 4, 'gamma/g2': 1}


def make(root, node, rel=''):
    for name, size, days in node['files']:
        path = os.path.join(root, rel, name)
        with open(path, 'wb') as f:
            f.truncate(size)
        t = NOW - days * DAY
        os.utime(path, (t, t))
    for name, sub in node['subs'].items():
        os.mkdir(os.path.join(root, rel, name))
        make(root, sub, os.path.join(rel, name))
    if rel:
        t = NOW - FOLDER_DAYS[rel] * DAY
        os.utime(os.path.join(root, rel), (t, t))


def total(node):
    return sum(s for _, s, _ in node['files']) + sum(total(n) for n in node['subs'].values())


# Listing lines "  |  " / "     " columns, then "  |- " or "  *- ", then the entry.
LINE = re.compile(r'^((?:  \|  |     )*)  [|*]- (.*)$')


def parse(out):
    """{folder path: [child names in listing order]}; folders as "[name]"."""
    lines = out.split('\n')
    start = next(i for i, l in enumerate(lines) if l.startswith('['))
    children = {'': []}
    path = ['']
    for line in lines[start + 1:]:
        if line.startswith('______'):
            break
        m = LINE.match(line)
        if not m:
            continue
        depth = len(m.group(1)) // 5
        del path[depth + 1:]
        name = m.group(2)
        children[path[depth]].append(name)
        if name.startswith('[') and name.endswith(']'):
            sub = (path[depth] + '/' if path[depth] else '') + name[1:-1]
            children[sub] = []
            path.append(sub)
    return children


def natural(name):
    return [int(p) if p.isdigit() else p for p in re.split(r'(\d+)', name)]


def extension(name):
    dot = name.rfind('.')
    return name[dot + 1:].lower() if dot > 0 else ''


def expected(key, reverse, node, rel='', out=None, keep=lambda f: True):
    """What each folder should list, from the facts alone."""
    out = {} if out is None else out
    subs = list(node['subs'].items())
    files = [f for f in node['files'] if keep(f)]
    name_key = natural if key == 'natural' else (lambda n: n)
    sub_key = {
        'name': lambda s: name_key(s[0]), 'natural': lambda s: name_key(s[0]),
        'size': lambda s: (-total(s[1]), s[0]),
        'date': lambda s: (FOLDER_DAYS[(rel + '/' if rel else '') + s[0]], s[0]),
        'extension': lambda s: (extension(s[0]), s[0])}[key]
    file_key = {
        'name': lambda f: f[0], 'natural': lambda f: natural(f[0]),
        'size': lambda f: (-f[1], f[0]), 'date': lambda f: (f[2], f[0]),
        'extension': lambda f: (extension(f[0]), f[0])}[key]
    subs.sort(key=sub_key, reverse=False)
    files.sort(key=file_key)
    if reverse:
        subs.reverse()
        files.reverse()
    out[rel] = ['[' + n + ']' for n, _ in subs] + [f[0] for f in files]
    for n, sub in subs:
        expected(key, reverse, sub, (rel + '/' if rel else '') + n, out, keep)
    return out


def main():
    work = tempfile.mkdtemp()
    try:
        root = os.path.join(work, 'data')
        os.mkdir(root)
        tree = dict(TREE['.'])
        tree['subs'] = {k: v for k, v in TREE.items() if k != '.'}
        make(root, tree)
        # The target's own time is not listed; its children's are.

        # Every order, both ways round.
        for key in ('name', 'size', 'date', 'extension', 'natural'):
            for reverse in (False, True):
                args = (['--natural'] if key == 'natural' else ['--sort', key])
                args += ['--reverse'] if reverse else []
                code, out, err = run(*args, root)
                check(code == 0, f'{args} exits 0: {err}')
                got = parse(out)
                want = expected(key, reverse, tree)
                check(got == want, f'{args}:\n  got  {got}\n  want {want}')

        # The default order is the name order, and --sort name changes no byte but the header's
        # clock (two runs may fall in different seconds).
        def below_header(text):
            return text.split('\n', 1)[1]
        plain = below_header(run(root)[1])
        check(below_header(run('--sort', 'name', root)[1]) == plain,
              '--sort name changes the default listing')
        check(parse(plain) == expected('name', False, tree), 'default listing order')

        # Bounds: the files listed are exactly those Python keeps; folders still list.
        def files_listed(out):
            return sorted(n for kids in parse(out).values() for n in kids if not n.startswith('['))

        def files_kept(keep):
            return sorted(n for kids in expected('name', False, tree, keep=keep).values()
                          for n in kids if not n.startswith('['))

        stamp = time.strftime('%Y-%m-%d %H:%M', time.localtime(NOW - 10 * DAY))
        day = time.strftime('%Y-%m-%d', time.localtime(NOW - 6 * DAY))
        day_start = time.mktime(time.strptime(day, '%Y-%m-%d'))
        minute_start = time.mktime(time.strptime(stamp, '%Y-%m-%d %H:%M'))
        cases = [
            (['--min-size', '1K'], lambda f: f[1] >= 1024),
            (['--min-size', '1000'], lambda f: f[1] >= 1000),
            (['--max-size', '2KiB'], lambda f: f[1] <= 2048),
            (['--min-size', '12', '--max-size', '300'], lambda f: 12 <= f[1] <= 300),
            (['--max-size', '64K', '--min-size', '64k'], lambda f: f[1] == 65536),
            (['--newer', '110h'], lambda f: f[2] <= 110 / 24),
            (['--newer', '36h'], lambda f: f[2] <= 1.5),
            (['--older', '200h'], lambda f: f[2] > 200 / 24),
            (['--newer', '2w', '--older', '170h'], lambda f: 170 / 24 < f[2] <= 14),
            (['--newer', day], lambda f: NOW - f[2] * DAY >= day_start),
            (['--older', stamp], lambda f: NOW - f[2] * DAY < minute_start),
            (['--newer', day.replace(' ', 'T')], lambda f: NOW - f[2] * DAY >= day_start),
        ]
        for args, keep in cases:
            code, out, err = run(*args, root)
            check(code == 0 and files_listed(out) == files_kept(keep),
                  f'{args}: listed {files_listed(out)}, want {files_kept(keep)} {err}')

        # Records follow the bounds; totals still count every file.
        import csv
        rec = os.path.join(work, 'r.csv')
        code, out, err = run('--min-size', '4000', '--folder-info', '--csv', rec, root)
        records = list(csv.DictReader(open(rec, newline='', encoding='utf-8')))
        names = sorted(r['name'] for r in records if r['kind'] == 'file')
        check(names == files_kept(lambda f: f[1] >= 4000), f'records: {names}')
        top = next(r for r in records if r['path'] == '.')
        check(int(top['size']) == total(tree), f'total {top["size"]} != {total(tree)}')

        # With --skip-empty, folders left without files go.
        code, out, err = run('--min-size', '10K', '--skip-empty', root)
        check(parse(out) == {'': ['[alpha]', 'k.log'], 'alpha': ['[deep]'], 'alpha/deep': ['z.bin']},
              f'--skip-empty with a bound: {parse(out)}')

        # Bad values: one line, exit 1, nothing on standard output.
        for args in (['--min-size', ''], ['--min-size', '-1'], ['--min-size', '1.5M'],
                     ['--min-size', '10X'], ['--max-size', 'K'], ['--max-size', '16777216T'],
                     ['--min-size', '18446744073709551616'], ['--min-size', '2K', '--max-size', '1K'],
                     ['--newer', '3m'], ['--newer', '7'], ['--older', 'd'], ['--newer', '-1d'],
                     ['--older', '2024-13-01'], ['--older', '2024-02-30'],
                     ['--newer', '2024-03-01 25:00'], ['--newer', 'yesterday'],
                     ['--newer', '1d', '--older', '2d'], ['--sort', 'colour'], ['--sort', 'Size'],
                     ['--newer', 'x\n<b>"']):
            code, out, err = run(*args, root)
            check(code == 1 and out == '' and err.count('\n') == 1
                  and err.startswith('ornivo-list: --'),
                  f'{args!r}: exit {code}, stderr {err!r}')

        # Hostile names under every order and a bound: each stays one line and one record.
        odd = os.path.join(work, 'odd')
        os.mkdir(odd)
        hostile = [b'a\nb.txt', b'<script>x.html', b'q"u,o\'te.csv', b'\xff\xfe.bin', b'\x1b[31m.log',
                   b'tab\there.10', b'tab\there.9']
        for i, n in enumerate(hostile):
            with open(os.path.join(os.fsencode(odd), n), 'wb') as f:
                f.truncate(10 + i)
        for args in (['--sort', 'extension'], ['--sort', 'size', '--reverse'], ['--natural'],
                     ['--sort', 'date', '--min-size', '11']):
            j, c = os.path.join(work, 'o.json'), os.path.join(work, 'o.csv')
            code, out, err = run(*args, '--replace', '--json', j, '--csv', c, odd)
            want = len(hostile) - (1 if '--min-size' in args else 0)
            kids = parse(out)
            check(code == 0 and list(kids) == [''] and len(kids['']) == want,
                  f'{args}: hostile names listed as {kids} {err}')
            # Version 2 records: a file's record names no kind.
            check(len([r for r in json.load(open(j))['records'] if 'k' not in r]) == want,
                  f'{args}: JSON records of hostile names')
            import csv
            check(len(list(csv.DictReader(open(c, newline='', encoding='utf-8')))) == want + 1,
                  f'{args}: CSV rows of hostile names')

        # System calls: without a bound or an order by facts, no stat is added; a bound stats
        # each entry once, asking for only what it weighs.
        def statx_calls(*args):
            log = os.path.join(work, 'strace.log')
            subprocess.run(['strace', '-f', '-qq', '-e', 'trace=statx', '-o', log, LIST, *args],
                           capture_output=True, check=True)
            calls = [l for l in open(log) if 'statx(' in l]
            # An entry's stat names it relative to its open folder; the walk's one stat of each
            # folder it opens (AT_EMPTY_PATH, for its identity) and stats by path are not such.
            return [l for l in calls if 'AT_FDCWD' not in l and 'AT_EMPTY_PATH' not in l], len(calls)

        entries = sum(1 for _ in os.walk(root)) - 1 + sum(len(f) for _, _, f in os.walk(root))
        plain_entry_calls, plain_calls = statx_calls(root)
        check(plain_entry_calls == [], f'the plain listing stats entries: {plain_entry_calls[:3]}')
        for args in (['--sort', 'name'], ['--natural'], ['--reverse'], ['--sort', 'extension']):
            calls, count = statx_calls(*args, root)
            check(calls == [] and count == plain_calls, f'{args} adds stat calls: {count}')
        calls, _ = statx_calls('--min-size', '1', root)
        check(len(calls) == entries, f'--min-size: {len(calls)} entry stats for {entries} entries')
        check(all('STATX_SIZE' in l.split(',')[3] and 'TIME' not in l.split(',')[3]
                  for l in calls), '--min-size asks for times')
        calls, _ = statx_calls('--newer', '1d', root)
        check(len(calls) == entries and all('STATX_SIZE' not in l.split(',')[3] for l in calls),
              '--newer asks for sizes')
    finally:
        shutil.rmtree(work)
    print(f'{len(failures)} failure(s)')
    sys.exit(1 if failures else 0)


main()
