"""The best wall time of a few runs of one piece of work, for the benchmarks that time a call of
ours against a peer's in the same process."""
import time


def best(work, rounds=3):
    """The shortest time of `rounds` runs of `work`, and the last run's result."""
    times, result = [], None
    for _ in range(rounds):
        start = time.perf_counter()
        result = work()
        times.append(time.perf_counter() - start)
    return min(times), result
