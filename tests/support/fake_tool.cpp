// A stand-in for ffmpeg and ffprobe. It appends its argument list to the
// file named by FAKE_TOOL_LOG and answers as the FAKE_<TOOL>_* variables
// say, where <TOOL> is its own name in capitals without ".exe":
//   _STDOUT, _STDERR   text to write;   _EXIT      exit status;
//   _SLEEP_MS          delay first;     _DONE_FILE  a line appended after the delay;
//   _FAIL_IF_ARG, _FAIL_STDERR, _FAIL_EXIT
//   a different answer when one argument equals the given text.
// Keys that let a test wait for events instead of for time, in the order
// the tool acts on them, all before _SLEEP_MS:
//   _STARTED_FILE  its pid and a newline appended at start, in one write;
//   _READ_STDIN    a file that gets "eof" when standard input ends at once,
//                  else "data";
//   _WRITE_FILES   files, separated by '|', that get a few bytes each, as an
//                  unfinished output would ("@output": the last argument,
//                  "@outputs": every output of a cut, the first piece of
//                  every segment run);
//   _STDOUT_FIRST  text written on standard output at once, as ffmpeg's
//                  first "-progress" report of a run still going;
//   _WAIT_FOR_FILE waits, checking every 10 ms, until that file exists
//                  (with _WAIT_IF_ARG, only a run with that argument).
// Then, before _STDOUT and _STDERR:
//   _FLOOD_STDERR_BYTES  that many bytes (up to the end of the last line) of
//                        short lines on standard error, as a tool that
//                        prints without end would.
// A successful ffmpeg run writes its outputs as the real one would report
// them: the destination (the last argument; in a run of several cuts, each
// argument after "-reset_timestamps 1", with its statistics at "-loglevel
// verbose") gets a few bytes, "-progress
// pipe:1" gets a report of _WRITTEN_US microseconds (ten hours unless set:
// at least any planned piece), and a segment run with
// "-segment_list" writes one file per "-segment_times" entry plus one
// (else one) from its "-segment_start_number", each listed from its cut
// time to the next.
// What a successful run reports can be changed, as damaged media makes
// the real tool report it:
//   _MUXED_PACKETS   the packets of each output's closing statistics (5);
//   _SEGMENT_PIECES  the files each segment run writes and lists (more
//                    than its cuts: its last piece halved again and again);
//   _EMPTY_PIECES_OF the segment runs whose pattern holds this text list
//                    their pieces as ending where they begin.
//   _LIST_ALSO       a name each segment list gives after its own pieces,
//                    of a file the run did not write.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string tool_name(const char *argv0)
{
    std::string name = argv0;
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
        name.resize(name.size() - 4);
    for (char &c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

const char *setting(const std::string &tool, const char *key)
{
    return std::getenv(("FAKE_" + tool + "_" + key).c_str());
}

void record(int argc, char **argv)
{
    const char *log = std::getenv("FAKE_TOOL_LOG");
    if (!log)
        return;
    std::string entry = "CALL " + std::to_string(argc) + "\n";
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        entry += std::to_string(arg.size()) + ":" + arg + "\n";
    }
    // One write per call keeps concurrent calls from interleaving: a
    // stream would write a shared run's long entry a buffer at a time, and
    // two tools' halves would mix.
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, entry.data(), entry.size());
        ::close(fd);
    }
}

void append(const char *path, const std::string &text)
{
    if (std::FILE *file = std::fopen(path, "ab")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

bool exists(const char *path)
{
    if (std::FILE *file = std::fopen(path, "rb")) {
        std::fclose(file);
        return true;
    }
    return false;
}

const char *value_after(int argc, char **argv, const std::string &option)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] == option)
            return argv[i + 1];
    }
    return nullptr;
}

// The n-th file of a segment pattern: "%05d" or "%d" is the number, "%%" a
// percent sign.
std::string numbered(const std::string &pattern, long number)
{
    std::string result;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 2, "%%") == 0) {
            result += '%';
            ++i;
        } else if (pattern.compare(i, 4, "%05d") == 0) {
            char digits[32];
            std::snprintf(digits, sizeof digits, "%05ld", number);
            result += digits;
            i += 3;
        } else if (pattern.compare(i, 2, "%d") == 0) {
            result += std::to_string(number);
            ++i;
        } else {
            result += pattern[i];
        }
    }
    return result;
}

// The outputs of a cut, or of a run of several: every argument that is
// neither an option nor an option's value (each option here takes one,
// but for the four flags).
std::vector<std::string> cut_outputs(int argc, char **argv)
{
    std::vector<std::string> outputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-y" || arg == "-nostdin" || arg == "-hide_banner" || arg == "-copyts")
            continue;
        if (!arg.empty() && arg[0] == '-')
            ++i;
        else
            outputs.push_back(arg);
    }
    return outputs;
}

// The segment runs of a command, each as its list and its numbered
// pattern: the runner puts "-segment_list L -segment_list_type csv" right
// before each pattern ("-progress pipe:1" may come between).
std::vector<std::pair<std::string, std::string>> segment_outputs(int argc, char **argv)
{
    std::vector<std::pair<std::string, std::string>> runs;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) != "-segment_list")
            continue;
        int at = i + 2;
        while (at + 1 < argc && argv[at][0] == '-')
            at += 2;
        if (at < argc)
            runs.emplace_back(argv[i + 1], argv[at]);
    }
    return runs;
}

void write_outputs(int argc, char **argv)
{
    if (argc < 2)
        return;
    const std::string output = argv[argc - 1];
    const char *list = value_after(argc, argv, "-segment_list");
    if (!list) {
        // At "-loglevel verbose" each output gets ffmpeg's closing statistics.
        const std::vector<std::string> outputs = cut_outputs(argc, argv);
        const char *level = value_after(argc, argv, "-loglevel");
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            append(outputs[k].c_str(), "media");
            if (level && std::string(level) == "verbose") {
                const char *muxed = setting("FFMPEG", "MUXED_PACKETS");
                const long packets = muxed ? std::atol(muxed) : 5;
                std::fprintf(stderr, "Output file #%zu (%s):\n  Output stream #%zu:0 (audio): %ld packets muxed (%ld bytes); \n"
                                     "  Total: %ld packets (%ld bytes) muxed\n", k, outputs[k].c_str(), k, packets,
                             packets * 5, packets, packets * 5);
            }
        }
    } else {
        // Each piece is listed from its cut time to the next, as the real
        // muxer lists them; the last lasts a second.
        std::vector<double> cuts{0.0};
        if (const char *times = value_after(argc, argv, "-segment_times")) {
            for (const char *c = times; *c;) {
                char *end = nullptr;
                cuts.push_back(std::strtod(c, &end));
                c = *end == ',' ? end + 1 : end;
            }
        }
        // LIST_SHIFT moves every listed piece after the first by its seconds:
        // a muxer that cut away from the plan.
        const char *shift = setting("FFMPEG", "LIST_SHIFT");
        const double moved = shift ? std::strtod(shift, nullptr) : 0.0;
        for (std::size_t k = 1; k < cuts.size(); ++k)
            cuts[k] += moved;
        // The last piece of cut times ends where the run's "-to" ends it;
        // else it lasts a second.
        const char *to_time = value_after(argc, argv, "-to");
        const char *ss_time = value_after(argc, argv, "-ss");
        const double run_end = to_time && cuts.size() > 1
            ? std::strtod(to_time, nullptr) - (ss_time ? std::strtod(ss_time, nullptr) : 0.0)
            : cuts.back() + 1.0;
        auto count = static_cast<long>(cuts.size());
        if (const char *pieces = setting("FFMPEG", "SEGMENT_PIECES")) {
            // More pieces than cuts halve the last one, as a muxer cutting
            // where it was not asked to.
            count = std::atol(pieces);
            while (static_cast<long>(cuts.size()) < count)
                cuts.push_back((cuts.back() + run_end) / 2.0);
        }
        const char *start = value_after(argc, argv, "-segment_start_number");
        const long first = start ? std::atol(start) : 0;
        const char *empty_of = setting("FFMPEG", "EMPTY_PIECES_OF");
        // A run of several sources writes as many pieces for each.
        for (const auto &[each_list, pattern] : segment_outputs(argc, argv)) {
            const bool empty = empty_of && pattern.find(empty_of) != std::string::npos;
            for (long n = 0; n < count; ++n) {
                const std::string file = numbered(pattern, first + n);
                append(file.c_str(), "media");
                const std::string name = file.substr(file.find_last_of("/\\") + 1);
                const double from = cuts[static_cast<std::size_t>(n)];
                double to = n + 1 < count ? cuts[static_cast<std::size_t>(n) + 1] : run_end;
                if (!(to > from)) // a repeated cut time
                    to = from + 1.0;
                if (empty)
                    to = from;
                append(each_list.c_str(), name + "," + std::to_string(from) + "," + std::to_string(to) + "\n");
            }
            if (const char *also = setting("FFMPEG", "LIST_ALSO"))
                append(each_list.c_str(), std::string(also) + "," + std::to_string(run_end) + ","
                                              + std::to_string(run_end + 1.0) + "\n");
        }
    }
    if (const char *progress = value_after(argc, argv, "-progress"); progress && std::string(progress) == "pipe:1") {
        const char *written = setting("FFMPEG", "WRITTEN_US");
        std::printf("out_time_us=%s\nprogress=end\n", written ? written : "36000000000");
    }
}

// With _WAIT_IF_ARG, only a run that has that argument waits.
bool has_wait_arg(const std::string &tool, int argc, char **argv)
{
    const char *only = setting(tool, "WAIT_IF_ARG");
    if (!only)
        return true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == only)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    record(argc, argv);
    const std::string tool = tool_name(argv[0]);
    if (const char *started = setting(tool, "STARTED_FILE"))
        append(started, std::to_string(::getpid()) + "\n");
    if (const char *report = setting(tool, "READ_STDIN")) {
        // A terminal or a pipe nobody writes to would block here; the test
        // that sets this key expects the null device.
        char byte = 0;
        const bool eof = ::read(STDIN_FILENO, &byte, 1) <= 0;
        append(report, eof ? "eof" : "data");
    }
    if (const char *files = setting(tool, "WRITE_FILES")) {
        const std::string list = files;
        std::size_t begin = 0;
        while (begin <= list.size()) {
            std::size_t end = list.find('|', begin);
            if (end == std::string::npos)
                end = list.size();
            const std::string file = list.substr(begin, end - begin);
            if (file == "@output" && argc > 1) {
                append(argv[argc - 1], "partial");
            } else if (file == "@outputs") {
                const auto segments = segment_outputs(argc, argv);
                for (const auto &[list, pattern] : segments)
                    append(numbered(pattern, 1).c_str(), "partial");
                if (segments.empty()) {
                    for (const std::string &output : cut_outputs(argc, argv))
                        append(output.c_str(), "partial");
                }
            } else if (end > begin) {
                append(file.c_str(), "partial");
            }
            begin = end + 1;
        }
    }
    if (const char *first = setting(tool, "STDOUT_FIRST")) {
        std::fputs(first, stdout);
        std::fflush(stdout);
    }
    if (const char *wait_for = setting(tool, "WAIT_FOR_FILE"); wait_for && has_wait_arg(tool, argc, argv)) {
        while (!exists(wait_for))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (const char *sleep_ms = setting(tool, "SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep_ms)));
    if (const char *done = setting(tool, "DONE_FILE")) {
        if (std::FILE *file = std::fopen(done, "ab")) {
            std::fputs("done\n", file);
            std::fclose(file);
        }
    }

    if (const char *fail_arg = setting(tool, "FAIL_IF_ARG")) {
        for (int i = 1; i < argc; ++i) {
            if (std::string(argv[i]) == fail_arg) {
                if (const char *text = setting(tool, "FAIL_STDERR"))
                    std::fputs(text, stderr);
                const char *code = setting(tool, "FAIL_EXIT");
                return code ? std::atoi(code) : 1;
            }
        }
    }
    if (const char *flood = setting(tool, "FLOOD_STDERR_BYTES")) {
        const std::string line = "frame= flood flood flood flood flood flood flood flood flood\n";
        std::string chunk;
        while (chunk.size() < 65536)
            chunk += line;
        // Whole lines, the last one included.
        for (long long left = std::atoll(flood); left > 0;) {
            std::size_t size = chunk.size();
            if (left < static_cast<long long>(size))
                size = (static_cast<std::size_t>(left) + line.size() - 1) / line.size() * line.size();
            std::fwrite(chunk.data(), 1, size, stderr);
            left -= static_cast<long long>(size);
        }
        std::fflush(stderr);
    }
    if (const char *text = setting(tool, "STDOUT"))
        std::fputs(text, stdout);
    if (const char *text = setting(tool, "STDERR"))
        std::fputs(text, stderr);
    const char *code = setting(tool, "EXIT");
    const int status = code ? std::atoi(code) : 0;
    if (status == 0 && tool == "FFMPEG")
        write_outputs(argc, argv);
    return status;
}
