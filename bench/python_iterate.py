#!/usr/bin/python3
"""The Python module's training loop against its own: iterate() called from a Python loop
against train(n), per iteration, from the same network state, in one run.

    /usr/bin/python3 bench/python_iterate.py [BUILD_DIR] [STEPS] [REPEATS]

BUILD_DIR holds python/korvel*.so (default build). Each variant runs STEPS iterations
(default 200) REPEATS times (default 5), interleaved; the table gives each one's fastest.
"""
import os
import sys
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
steps = int(sys.argv[2]) if len(sys.argv) > 2 else 200
repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 5
sys.path.insert(0, os.path.join(build, "python"))
import korvel  # noqa: E402


def train(network):
    network.train(steps)


def iterate(network):
    for _ in range(steps):
        network.present_random()
        network.iterate()


def iterate_with_view(network):
    # A view of the weights kept alive: every call brings the weights back to the arrays.
    weights = network.aff_left
    for _ in range(steps):
        network.present_random()
        network.iterate()
    del weights


variants = {"train(n)": train, "iterate() loop": iterate, "iterate() loop, view open": iterate_with_view}
best = {name: float("inf") for name in variants}
for _ in range(repeats):
    for name, run in variants.items():
        network = korvel.Network(seed=1)
        network.train(20)  # past the first packing
        start = time.perf_counter()
        run(network)
        best[name] = min(best[name], (time.perf_counter() - start) / steps)

base = best["train(n)"]
print(f"threads {korvel.Network(seed=1).threads}, {steps} iterations, fastest of {repeats}")
for name, seconds in best.items():
    print(f"{name:28s} {seconds * 1e3:7.2f} ms per iteration  {seconds / base:5.2f} x train(n)")
