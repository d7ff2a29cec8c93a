#pragma once
// Reading ornivo-list's --json, --json-lines and --csv files back with Python's own modules (kept
// out of the test's source, whose raw strings its meta-object compiler cannot read).

namespace ornivo::test
{

// argv[1]: a folder holding r.json, r.jsonl and r.csv of the same walk. Fails unless all three
// give the same records; prints each as a JSON array (ASCII-escaped) on a line.
inline constexpr const char* kRecordsScript = R"(
import csv, json, os, sys
d = sys.argv[1]
def norm(r):
    b = lambda v: v if isinstance(v, bool) else v == 'true'
    n = lambda v: None if v in (None, '') else int(v)
    return (r['path'], r['name'], r['kind'], n(r['size']), b(r['hidden']), int(r['depth']),
            n(r.get('subfolders')), n(r.get('files')), r.get('name_hex') or '')
# Version 2 JSON: a record gives its path, or its name in the folder of the last record that
# gave a path (a folder's own path, a file's folder).
def v2(header, records, end):
    assert header['format'] == 'ornivo-records' and header['version'] == 2, header
    assert end['end'] == 'complete' and end['count'] == len(records), end
    out, folder = [], None
    for r in records:
        if 'p' in r:
            path = r['p']
            folder = path if r.get('k') == 'd' else (path.rpartition('/')[0] or '.')
        else:
            path = r['n'] if folder == '.' else folder + '/' + r['n']
        name = os.path.basename(header['root'].rstrip('/')) if path == '.' else path.rpartition('/')[2]
        raw = bytes.fromhex(r['x']).split(b'/')[-1] if 'x' in r else b''
        try:
            raw.decode('utf-8')
            raw = b''
        except UnicodeDecodeError:
            pass
        out.append(norm({'path': path, 'name': name,
                         'kind': {'d': 'folder', 'o': 'other'}.get(r.get('k'), 'file'),
                         'size': r.get('s'), 'hidden': name.startswith('.'),
                         'depth': 0 if path == '.' else path.count('/') + 1,
                         'subfolders': r.get('folders'), 'files': r.get('files'),
                         'name_hex': raw.hex()}))
    return out
whole = json.load(open(d + '/r.json', encoding='utf-8'))
doc = v2(whole, whole['records'], whole)
lines = [json.loads(l) for l in open(d + '/r.jsonl', encoding='utf-8')]
lines = v2(lines[0], lines[1:-1], lines[-1])
rows = [norm(r) for r in csv.DictReader(open(d + '/r.csv', encoding='utf-8', newline=''))]
assert doc == lines, (doc, lines)
assert doc == rows, (doc, rows)
for r in doc:
    print(json.dumps(r, ensure_ascii=True))
)";

// The records of OrnivoListTest's tree with its odd names, as kRecordsScript prints them.
inline constexpr const char* kExpectedRecords[] = {
    R"(["sub/q\"u,o\nte\ttab.txt", "q\"u,o\nte\ttab.txt", "file", 2, false, 2, null, null, ""])",
    R"(["sub/\ufffd\ufffdbad", "\ufffd\ufffdbad", "file", 0, false, 2, null, null, "fffe626164"])",
    R"(["sub/\u00fc.log", "\u00fc.log", "file", 0, false, 2, null, null, ""])",
    R"(["sub", "sub", "folder", 2, false, 1, 0, 3, ""])",
    R"([".", "data", "folder", 7, false, 0, 1, 2, ""])",
    R"([".hidden", ".hidden", "file", 0, true, 1, null, null, ""])",
    R"(["a.txt", "a.txt", "file", 5, false, 1, null, null, ""])"};

} // namespace ornivo::test
