#pragma once
// Reading ornivo-list's --json, --json-lines and --csv files back with Python's own modules (kept
// out of the test's source, whose raw strings its meta-object compiler cannot read).

namespace ornivo::test
{

// argv[1]: a folder holding r.json, r.jsonl and r.csv of the same walk. Fails unless all three
// are read strictly (JSON strings free of raw control bytes and DEL, CSV quoting exact) and give
// the same records. The files named ctl-XX-<character XX>.txt must each hold their character
// intact; they are told on one line as the codes found. Every other record is printed as a JSON
// array (ASCII-escaped) on a line.
inline constexpr const char* kRecordsScript = R"(
import csv, json, os, sys
d = sys.argv[1]
for f in ('/r.json', '/r.jsonl'):
    raw = open(d + f, 'rb').read()
    bad = sorted({b for b in raw if (b < 0x20 and b != 0x0a) or b == 0x7f})
    assert not bad, (f, 'raw bytes', bad)
    if f == '/r.jsonl':
        assert raw.endswith(b'\n') and b'\n\n' not in raw, 'one record a line'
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
rows = [norm(r) for r in csv.DictReader(open(d + '/r.csv', encoding='utf-8', newline=''),
                                        strict=True, quoting=csv.QUOTE_MINIMAL)]
assert doc == lines, (doc, lines)
assert doc == rows, (doc, rows)
codes = []
for r in doc:
    if r[1].startswith('ctl-'):
        c = int(r[1][4:6], 16)
        assert r[1] == 'ctl-%02x-%s.txt' % (c, chr(c)) and r[0] == 'sub/' + r[1], r
        codes.append(c)
    else:
        print(json.dumps(r, ensure_ascii=True))
print('control names:', ' '.join('%02x' % c for c in sorted(codes)))
)";

// The codes of the ctl-XX names OrnivoListTest adds to its tree: every control character, DEL,
// and the characters JSON or CSV quote.
inline constexpr int kControlNameCodes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                                            0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12,
                                            0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b,
                                            0x1c, 0x1d, 0x1e, 0x1f, 0x22, 0x2c, 0x5c, 0x7f};

// The records of OrnivoListTest's tree with its odd names, as kRecordsScript prints them.
inline constexpr const char* kExpectedRecords[] = {
    R"(["sub/q\"u,o\nte\ttab.txt", "q\"u,o\nte\ttab.txt", "file", 2, false, 2, null, null, ""])",
    R"(["sub/\ufffd\ufffdbad", "\ufffd\ufffdbad", "file", 0, false, 2, null, null, "fffe626164"])",
    R"(["sub/\u00fc.log", "\u00fc.log", "file", 0, false, 2, null, null, ""])",
    R"(["sub", "sub", "folder", 2, false, 1, 0, 38, ""])",
    R"([".", "data", "folder", 7, false, 0, 1, 2, ""])",
    R"([".hidden", ".hidden", "file", 0, true, 1, null, null, ""])",
    R"(["a.txt", "a.txt", "file", 5, false, 1, null, null, ""])"};

} // namespace ornivo::test
