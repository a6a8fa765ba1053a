#!/usr/bin/env python3
"""Checks the module's layering from its include lines.

src/app has four layers at the bottom (base < platform < cloud < ui) and feature folders above them
(accounts, recording, ..., app on top). A file may include files of its own layer and of the layers
below it; a layer never includes a feature or app/, and no feature includes app/. Components (a
header and its .cpp together) must not include each other in a loop. Prints every breach and exits
1 when there is one.
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'src', 'app')
LAYERS = ['base', 'platform', 'cloud', 'ui']
# What each layer may include, besides itself and the layers below it.
EXTRA = {'platform': {'engine'}, 'cloud': {'engine'}, 'ui': {'engine'}}
# Generated headers of build settings and the layer or feature each belongs to.
GENERATED = {'cloud_project_config.h': 'cloud', 'language_model_config.h': 'platform',
             'model_sources_config.h': 'recording'}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def top(path):
    return path.split('/', 1)[0] if '/' in path else ''


def allowed(src_top, inc_top):
    if src_top in LAYERS:
        rank = LAYERS.index(src_top)
        return inc_top in LAYERS[:rank + 1] or inc_top in EXTRA.get(src_top, set())
    if src_top == 'app' or src_top == '':
        return True
    return inc_top != 'app'


def main():
    files = []
    for dirpath, _, names in os.walk(ROOT):
        for n in names:
            if n.endswith(('.h', '.cpp')):
                files.append(os.path.relpath(os.path.join(dirpath, n), ROOT).replace(os.sep, '/'))
    known = set(files)
    problems = []
    graph = {}
    for f in sorted(files):
        text = open(os.path.join(ROOT, f), encoding='utf-8').read()
        comp = f.rsplit('.', 1)[0]
        graph.setdefault(comp, set())
        for inc in INCLUDE.findall(text):
            if inc in GENERATED:
                layer = GENERATED[inc]
                if not allowed(top(f), layer):
                    problems.append(f'{f}: "{inc}" points up ({top(f)} may not include {layer})')
                continue
            if not allowed(top(f), top(inc)):
                problems.append(f'{f}: "{inc}" points up ({top(f)} may not include {top(inc)})')
            if inc in known:
                dep = inc.rsplit('.', 1)[0]
                if dep != comp:
                    graph[comp].add(dep)
            elif '/' not in inc:
                problems.append(f'{f}: "{inc}" is not a path from src/app')
    # Loops between components (Tarjan's strongly connected components).
    index, low, stack, on, loops = {}, {}, [], set(), []
    counter = [0]
    sys.setrecursionlimit(10000)

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in graph.get(v, ()):
            if w not in graph:
                continue
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            scc = []
            while True:
                w = stack.pop()
                on.discard(w)
                scc.append(w)
                if w == v:
                    break
            if len(scc) > 1:
                loops.append(sorted(scc))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    for loop in loops:
        problems.append('include loop: ' + ' <-> '.join(loop))
    for p in problems:
        print('layers: ' + p)
    if problems:
        return 1
    print(f'layers: {len(files)} files, no include pointing up, no include loop')
    return 0


if __name__ == '__main__':
    sys.exit(main())
