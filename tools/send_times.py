"""The motion library's send times, counted as they come: in bins of a tenth of a microsecond up
to 20 ms, with the exact least and largest, for the nearest-rank percentiles that the host
simulator's summary prints. Shared by drive-report.py and plot-drive.py, beside them."""

import array
import math

TIME_TOP_NS = 20_000_000  # send times are counted in tenths of a microsecond up to 20 ms


def tenths(ns):
    """The tenths of a microsecond that "%.1f" prints of ns / 1000, as the summary counts a
    send time."""
    return round(float(f"{ns / 1000.0:.1f}") * 10)


class SendTimes:
    """Send times in nanoseconds, added one at a time."""

    def __init__(self):
        self.bins = array.array("q", bytes(8 * (TIME_TOP_NS // 100 + 1)))
        self.count = self.below = 0
        self.least = self.largest = None

    def add(self, ns):
        self.count += 1
        self.least = ns if self.least is None else min(self.least, ns)
        self.largest = ns if self.largest is None else max(self.largest, ns)
        if ns < 0:
            self.below += 1
        elif ns <= TIME_TOP_NS:
            self.bins[tenths(ns)] += 1

    def _rank(self, p):
        return min(max(math.ceil(p / 100.0 * self.count), 1), self.count) - 1

    def percentile(self, p):
        """Nearest rank, in microseconds; None when it lies outside the bins, below 0 or past
        20 ms (the least and the largest are exact)."""
        index = self._rank(p)
        if index == 0:
            return self.least / 1000.0
        if index == self.count - 1:
            return self.largest / 1000.0
        if index < self.below:
            return None
        seen = self.below
        for place, count in enumerate(self.bins):
            seen += count
            if index < seen:
                return place / 10.0
        return None

    def percentile_text(self, p):
        """The percentile as the summary writes it: "2.1 µs", "below 0.0 µs", "over 20000.0 µs"."""
        value = self.percentile(p)
        if value is not None:
            return f"{value:.1f} µs"
        return "below 0.0 µs" if self._rank(p) < self.below else f"over {TIME_TOP_NS / 1000:.1f} µs"
