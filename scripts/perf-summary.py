"""Summarises `perf script -F ip,sym,dso` output of a run of the library.

Prints the top entries by self time (the sampled function; its library in
brackets when it is not libKelvro) and by own-code time (the innermost
libKelvro frame of the sample, so that the work libc and the kernel do for
the library's code counts for that code).
    python3 scripts/perf-summary.py PERF_SCRIPT_OUTPUT [N]
"""
import collections
import re
import sys


def main():
    self_time = collections.Counter()
    own_time = collections.Counter()
    total = 0
    stack = []

    def flush():
        nonlocal total
        if not stack:
            return
        total += 1
        leaf, leaf_dso = stack[0]
        suffix = '' if 'libKelvro' in leaf_dso else '  [' + leaf_dso.split('/')[-1] + ']'
        self_time[leaf + suffix] += 1
        own = next((sym for sym, dso in stack if 'libKelvro' in dso), None)
        own_time[own or '(outside libKelvro: ' + leaf + suffix + ')'] += 1

    with open(sys.argv[1], errors='replace') as lines:
        for line in lines:
            line = line.rstrip('\n')
            if not line.strip():
                flush()
                stack = []
                continue
            frame = re.match(r'\s+[0-9a-f]+\s+(.*?)\s+\((.*)\)$', line)
            if frame:
                stack.append((re.sub(r'\+0x[0-9a-f]+$', '', frame.group(1)), frame.group(2)))
    flush()
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    print(f'samples: {total}')
    print(f'\nTop {n} by self time (the sampled function; [library] when not libKelvro):')
    for name, count in self_time.most_common(n):
        print(f'{100 * count / max(total, 1):6.2f}%  {name}')
    print(f'\nTop {n} by own-code time (innermost libKelvro frame, with the libc and kernel work'
          ' it calls):')
    for name, count in own_time.most_common(n):
        print(f'{100 * count / max(total, 1):6.2f}%  {name}')


main()
