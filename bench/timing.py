"""What the benchmarks against remote peers share: the best of a few timed runs."""
import time


def best(work, rounds=3):
    """The shortest time of `rounds` runs of `work`, and the answer of the last."""
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        result = work()
        times.append(time.perf_counter() - start)
    return min(times), result
