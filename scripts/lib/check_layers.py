#!/usr/bin/env python3
"""Checks the module's layering from its include lines.

src/app has four layers at the bottom (base < platform < cloud < ui) and feature folders above them
in one order (FEATURES, bottom to top), with app/ on top. A file may include files of its own layer
or feature, of the layers, and of the features below its own; a layer never includes a feature or
app/. So of two features at most one uses the other, directly or through others. Components (a
header and its .cpp together) must not include each other in a loop. Prints every breach and exits
1 when there is one.

Usage: check_layers.py [ROOT]   (ROOT defaults to the module's src/app)
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'src', 'app')
LAYERS = ['base', 'platform', 'cloud', 'ui']
# The feature folders, bottom to top: each may use the ones above it in this list, never one below.
FEATURES = [
    # users, clinics and their access, actors, the user's settings, and the health form records
    # that the user document carries
    'accounts',
    # health-declaration forms: the builder, translations, QR codes, the forms page
    'forms',
    # scanned documents
    'scans',
    # visit audits (the auditor's interface, results, their store and cloud copies) and the
    # compliance checklist and report
    'audits',
    # the microphone, live transcription, speaker identification and the voice profile, the
    # corrections dictionary, note signatures
    'recording',
    # the dental chart: teeth, findings, chart marks in transcripts, dictation into the chart
    'odontogram',
    # the day's bookings, patients, the outside journal system's links and deliveries
    'schedule',
    # the device's jobs: the local recording service, the pipeline that corrects, marks, writes the
    # note and audits, the job store, the language model, uploads of local recordings, training
    'jobs',
    # the recordings list and detail pages, upload sync
    'recordings',
    # the patients page
    'patients',
    # the analytics dashboard and the report agent
    'analytics',
    # the guided tour and the first-run setup guide
    'onboarding',
    # the settings page
    'settings',
    # the main window: frame, navigation, Home
    'shell',
]
TOP = 'app'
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
    if src_top == TOP or src_top == '':
        return True
    if inc_top == TOP:
        return False
    if inc_top in FEATURES and inc_top != src_top:
        return src_top in FEATURES and FEATURES.index(inc_top) < FEATURES.index(src_top)
    return True


def breach(f, inc, inc_top):
    """The line that reports an include that `allowed` refuses."""
    src_top = top(f)
    if src_top in FEATURES and inc_top in FEATURES:
        return f'{f}: "{inc}" points up the order of features ({src_top} is below {inc_top})'
    return f'{f}: "{inc}" points up ({src_top} may not include {inc_top})'


def check(root):
    """The breaches found under `root`, one line each."""
    files = []
    for dirpath, _, names in os.walk(root):
        for n in names:
            if n.endswith(('.h', '.cpp')):
                files.append(os.path.relpath(os.path.join(dirpath, n), root).replace(os.sep, '/'))
    known = set(files)
    problems = []
    for f in files:
        if '/' in f and top(f) not in LAYERS and top(f) not in FEATURES and top(f) != TOP:
            problems.append(f'{f}: the folder {top(f)} is no layer and has no place in FEATURES')
    graph = {}
    for f in sorted(files):
        text = open(os.path.join(root, f), encoding='utf-8').read()
        comp = f.rsplit('.', 1)[0]
        graph.setdefault(comp, set())
        for inc in INCLUDE.findall(text):
            if inc in GENERATED:
                layer = GENERATED[inc]
                if not allowed(top(f), layer):
                    problems.append(breach(f, inc, layer))
                continue
            if not allowed(top(f), top(inc)):
                problems.append(breach(f, inc, top(inc)))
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
    return problems, len(files)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else ROOT
    problems, count = check(root)
    for p in problems:
        print('layers: ' + p)
    if problems:
        return 1
    print(f'layers: {count} files, no include pointing up the layers or the order of features, no include loop')
    return 0


if __name__ == '__main__':
    sys.exit(main())
