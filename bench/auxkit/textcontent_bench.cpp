// GetTextContent in line mode reads blocks and stops at the limits; the
// classic way reads one byte per read() call. Both over the default limits of
// the wizard (10000 bytes, 1000 lines) on a 20 KB text file of 80-column lines.
#include "auxkit/auxkit.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A temporary text file, removed when the benchmark ends.
struct SampleFile
{
    SampleFile()
    {
        char pattern[] = "/tmp/kodal-bench-XXXXXX";
        const int fd = ::mkstemp(pattern);
        if (fd >= 0)
            ::close(fd);
        path = pattern;
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 256; ++i)
            out << std::string(79, static_cast<char>('a' + i % 26)) << '\n';
    }
    ~SampleFile() { std::remove(path.c_str()); }
    std::string path;
};

std::string sampleFile()
{
    static const SampleFile file;
    return file.path;
}

// The reference: count bytes one read() at a time, rewind, read them again.
std::string byteAtATime(const std::string& path, long long maxBytes, long long maxLines)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return {};
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    long long pos = 0;
    long long lines = 0;
    char c;
    while (pos < size && lines < maxLines && pos < maxBytes && ::read(fd, &c, 1) == 1) {
        ++pos;
        if (c == '\n')
            ++lines;
    }
    std::string out(static_cast<std::size_t>(pos), '\0');
    ::lseek(fd, 0, SEEK_SET);
    const ssize_t n = ::read(fd, out.data(), out.size());
    ::close(fd);
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

void BM_GetTextContent(benchmark::State& state)
{
    const std::string path = sampleFile();
    std::string content;
    for (auto _ : state) {
        GetTextContent(path, &content, 10000, 1000);
        benchmark::DoNotOptimize(content.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_GetTextContent);

void BM_ByteAtATime(benchmark::State& state)
{
    const std::string path = sampleFile();
    for (auto _ : state) {
        std::string content = byteAtATime(path, 10000, 1000);
        benchmark::DoNotOptimize(content.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_ByteAtATime);

// Classification speed of the symbol filter over a 10000-byte description.
void BM_CountLetters(benchmark::State& state)
{
    std::string text;
    const char* line =
        state.range(0) ? "Описание диска, трек 01 — «Песня»\n" : "Disk description, track 01\n";
    while (text.size() < 10000)
        text += line;
    for (auto _ : state)
        benchmark::DoNotOptimize(CountLetters(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CountLetters)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
