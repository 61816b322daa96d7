// The cost of reading a capture once, as a floor for the simulator's replay of it: one buffered
// read of the file, each row split at its commas with quoted text kept whole, every unquoted
// field through std::from_chars, nothing allocated per row. bench/callgrind.sh sets the replay's
// instructions per frame beside this program's per row.
//
//   orrindale_one_pass_reader FILE
//
// Prints the rows read (comment lines apart), the fields that were numbers and a sum of them, so
// that nothing of the reading can be left out.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Totals {
    unsigned long long rows = 0, comments = 0, numbers = 0, texts = 0;
    double sum = 0.0;
};

// One line, without its line feed: split at its commas, a field in quotes taken whole ("" inside
// it stands for one quote), every other field read as a number where it is one.
void ReadLine(const char* line, const char* end, Totals& totals) {
    if (line != end && *line == '#') {
        ++totals.comments;
        return;
    }
    ++totals.rows;
    const char* p = line;
    for (;;) {
        const char* field = p;
        if (p != end && *p == '"') {
            for (++p; p != end; ++p) {
                if (*p != '"') continue;
                if (p + 1 != end && p[1] == '"') {
                    ++p;
                    continue;
                }
                ++p;
                break;
            }
            ++totals.texts;
        }
        const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)));
        const char* stop = comma != nullptr ? comma : end;
        if (field == p) {
            double value = 0.0;
            const std::from_chars_result read = std::from_chars(field, stop, value);
            if (read.ec == std::errc() && read.ptr == stop) {
                ++totals.numbers;
                totals.sum += value;
            } else if (field != stop) {
                ++totals.texts;
            }
        }
        if (comma == nullptr) return;
        p = comma + 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orrindale_one_pass_reader FILE\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    // One buffer for the whole reading; a line cut at its end is moved to its start.
    std::vector<char> buffer(1 << 20);
    std::size_t held = 0;
    Totals totals;
    for (;;) {
        const std::size_t got = std::fread(buffer.data() + held, 1, buffer.size() - held, file);
        const std::size_t filled = held + got;
        const char* line = buffer.data();
        const char* end = buffer.data() + filled;
        for (;;) {
            const char* feed = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
            if (feed == nullptr) break;
            ReadLine(line, feed > line && feed[-1] == '\r' ? feed - 1 : feed, totals);
            line = feed + 1;
        }
        held = static_cast<std::size_t>(end - line);
        if (got == 0) {
            if (held != 0) ReadLine(line, end, totals);
            break;
        }
        std::memmove(buffer.data(), line, held);
        if (held == buffer.size()) buffer.resize(2 * buffer.size());  // a line longer than it
    }
    std::fclose(file);
    std::printf("rows %llu, comments %llu, numbers %llu (sum %.17g), texts %llu\n", totals.rows,
                totals.comments, totals.numbers, totals.sum, totals.texts);
    return 0;
}
