#!/usr/bin/env python3
"""Fails on a skipped test case that is not on the allow-list, and on a test that cannot show
a skip at all (no SKIP_RETURN_CODE: its skips would read as passes).

  check-skips.py BUILD_DIR JUNIT_XML ALLOW_LIST

JUNIT_XML is what `ctest --output-junit` wrote. A skipped ctest test names its skipped cases in
its output (GoogleTest "[  SKIPPED ] Suite.Case", Qt Test "SKIP   : Class::case()"); a script
that skipped as a whole is named by its ctest name. The allow-list holds one name a line;
'#' starts a comment (say there why the skip is expected).
"""
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

CASE = re.compile(r'^(?:\[  SKIPPED \] ([A-Za-z_][\w/]*\.[\w/]+)|SKIP   : ([\w:]+)\()', re.M)


def skipped_cases(junit):
    found = set()
    for case in ET.parse(junit).getroot().iter('testcase'):
        if case.get('status') != 'notrun' or case.find('skipped') is None:
            continue
        out = case.findtext('system-out') or ''
        names = {a or b for a, b in CASE.findall(out)}
        found |= names or {case.get('name')}
    return found


def tests_without_skip_code(build):
    listing = subprocess.run(['ctest', '--show-only=json-v1'], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    missing = []
    for test in json.loads(listing)['tests']:
        props = {p['name'] for p in test.get('properties', [])}
        if 'SKIP_RETURN_CODE' not in props:
            missing.append(test['name'])
    return missing


def main():
    build, junit, allow_list = sys.argv[1:4]
    allowed = set()
    with open(allow_list, encoding='utf-8') as f:
        for line in f:
            name = line.split('#', 1)[0].strip()
            if name:
                allowed.add(name)
    status = 0
    for name in sorted(tests_without_skip_code(build)):
        print(f'check-skips: {name} has no SKIP_RETURN_CODE: a skip there would read as a pass')
        status = 1
    skipped = skipped_cases(junit)
    for name in sorted(skipped - allowed):
        print(f'check-skips: {name} was skipped and is not on {allow_list}')
        status = 1
    for name in sorted(skipped & allowed):
        print(f'check-skips: skipped as allowed: {name}')
    return status


if __name__ == '__main__':
    sys.exit(main())
