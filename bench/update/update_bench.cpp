// The update component against the reference tools on the same files: verifying a package
// (SignatureCheck fed in download-sized chunks, against minisign -V) and unpacking a bundle
// (unpack_bundle, against tar -xzf). Prints the median of each, the ratio and each side's range,
// in elapsed time and in processor time (user + sys, the reference's child processes included).
//   update_bench [megabytes] [rounds, at least 5; default 7]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "update/minisign.h"
#include "update/package_unpack.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tarnwick::update::SignatureCheck;

constexpr int kMinRounds = 5;

void run(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " failed");
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string base64_of(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

struct Timing {
    double median = 0;
    double low = 0;
    double high = 0;
};

struct Comparison {
    Timing ours;
    Timing reference;
    Timing ours_cpu;
    Timing reference_cpu;
};

Timing summarise(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

struct Sample {
    double elapsed_ms = 0;
    double cpu_ms = 0;
};

// User + sys of this process and of the children it has waited for: the updater's side runs
// here, the reference in a child (tar's gzip in a grandchild, which tar waits for).
double cpu_ms() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        for (const timeval& t : {usage.ru_utime, usage.ru_stime}) {
            total += static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
        }
    }
    return total;
}

Sample measure(const std::function<void()>& work) {
    const double cpu_start = cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(end - start).count(), cpu_ms() - cpu_start};
}

// The two sides take turns inside each round, and which goes first alternates, so a change in
// the machine's load during the run (other builds, the page cache) falls on both alike instead
// of on whichever ran in that stretch. On a loaded machine the elapsed time also counts the
// waits for a processor, which the processor time leaves out.
Comparison compare(int rounds, const std::function<void()>& prepare,
                   const std::function<void()>& ours, const std::function<void()>& reference) {
    std::vector<double> times[2];
    std::vector<double> cpu_times[2];
    for (int i = 0; i < rounds; ++i) {
        const bool ours_first = i % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool ours_turn = (turn == 0) == ours_first;
            prepare();
            const Sample sample = measure(ours_turn ? ours : reference);
            times[ours_turn ? 0 : 1].push_back(sample.elapsed_ms);
            cpu_times[ours_turn ? 0 : 1].push_back(sample.cpu_ms);
        }
    }
    return {summarise(std::move(times[0])), summarise(std::move(times[1])),
            summarise(std::move(cpu_times[0])), summarise(std::move(cpu_times[1]))};
}

void print_row(const char* what, const Timing& ours, const Timing& reference,
               const std::string& note) {
    std::printf("%-8s %10.1f %10.1f %7.2f   %7.1f-%-7.1f %7.1f-%-7.1f  %s\n", what, ours.median,
                reference.median, ours.median / reference.median, ours.low, ours.high,
                reference.low, reference.high, note.c_str());
}

// Half random bytes, half repeated text: a package that compresses about as a program does.
void write_content(const fs::path& path, std::size_t size, std::mt19937_64& random) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size / 2; i += 8) {
        const std::uint64_t value = random();
        std::copy_n(reinterpret_cast<const char*>(&value), std::min<std::size_t>(8, size / 2 - i),
                    data.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const std::string text = "Tarnwick HQ bundle content, repeated to compress. ";
    for (std::size_t i = size / 2; i < size; ++i) data[i] = text[i % text.size()];
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    const int rounds = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 7;
    // Fewer rounds let one slow run decide the median: at 3 the ratios swung by a fifth.
    if (rounds < kMinRounds || megabytes == 0) {
        std::fprintf(stderr, "usage: update_bench [megabytes > 0] [rounds >= %d]\n", kMinRounds);
        return 2;
    }
    std::string pattern = (fs::temp_directory_path() / "tarnwick-update-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path dir = pattern;
    std::mt19937_64 random(7);

    // A package of the given size: a signed file for verification, a bundle tarball to unpack.
    const fs::path package = dir / "package.bin";
    write_content(package, megabytes << 20, random);
    run({TARNWICK_MINISIGN, "-G", "-W", "-p", (dir / "key.pub").string(), "-s",
         (dir / "key.sec").string()});
    run({TARNWICK_MINISIGN, "-S", "-s", (dir / "key.sec").string(), "-m", package.string(), "-t",
         "version:1.0.1"});
    const fs::path bundle = dir / "tarnwick-hq";
    fs::create_directories(bundle / "bin");
    fs::create_directories(bundle / "share");
    write_content(bundle / "bin" / "tarnwick-hq", (megabytes << 20) / 2, random);
    for (std::size_t i = 0; i < megabytes / 2; ++i) {
        write_content(bundle / "share" / ("part-" + std::to_string(i)), 1 << 20, random);
    }
    const fs::path tarball = dir / "bundle.tar.gz";
    run({TARNWICK_TAR, "-czf", tarball.string(), "-C", dir.string(), "tarnwick-hq"});

    const std::string public_key = base64_of(read_file(dir / "key.pub"));
    const std::string signature = base64_of(read_file(package.string() + ".minisig"));
    const auto key = tarnwick::update::parse_minisign_public_key(public_key);
    // The files just written are still dirty in the page cache; left so, the kernel writes them
    // back whenever they expire, in the middle of some turn of either side.
    sync();

    const Comparison verify = compare(
        rounds, [] {},
        [&] {
            auto sig = tarnwick::update::parse_minisign_signature(signature);
            SignatureCheck check(key.value(), std::move(sig.value()));
            std::ifstream in(package, std::ios::binary);
            std::vector<std::uint8_t> chunk(16 * 1024);  // curl's largest write
            while (in) {
                in.read(reinterpret_cast<char*>(chunk.data()),
                        static_cast<std::streamsize>(chunk.size()));
                check.update({chunk.data(), static_cast<std::size_t>(in.gcount())});
            }
            if (!check.finish({}).ok()) throw std::runtime_error("verification failed");
        },
        [&] {
            run({TARNWICK_MINISIGN, "-V", "-q", "-p", (dir / "key.pub").string(), "-m",
                 package.string()});
        });

    // The updater unpacks the bytes it downloaded and verified, already in its memory; each of
    // its turns reads them from the page cache, as tar does, into one buffer made before the
    // rounds. A string grown byte by byte in every turn would put the faulting-in of about
    // 100 MB of new pages into the updater's time (28,000 faults against tar's 300), a cost that
    // has nothing to do with unpacking and swings with the machine's load.
    const fs::path out = dir / "out";
    std::vector<char> bytes(fs::file_size(tarball));
    const Comparison unpack = compare(
        rounds,
        [&] {
            fs::remove_all(out);
            fs::create_directory(out);
        },
        [&] {
            std::ifstream in(tarball, std::ios::binary);
            if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
                throw std::runtime_error("cannot read " + tarball.string());
            const auto done = tarnwick::update::unpack_bundle(
                {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, out);
            if (!done.ok()) throw std::runtime_error(done.error());
        },
        [&] {
            run({TARNWICK_TAR, "-xzf", tarball.string(), "-C", out.string()});
        });

    std::printf("update benchmark: %zu MB, median of %d rounds, the two sides taking turns\n",
                megabytes, rounds);
    std::printf("%-8s %10s %10s %7s   %-15s %-15s\n", "", "updater", "reference", "ratio",
                "updater range", "reference range");
    print_row("verify", verify.ours, verify.reference, "ms, against minisign -V");
    char gzip_size[32];
    std::snprintf(gzip_size, sizeof gzip_size, "%.1f",
                  static_cast<double>(fs::file_size(tarball)) / (1 << 20));
    const std::string unpack_note = std::string("against tar -xzf (") + gzip_size + " MB gzip)";
    print_row("unpack", unpack.ours, unpack.reference, "ms, " + unpack_note);
    std::printf("processor time (user + sys), the same rounds:\n");
    print_row("verify", verify.ours_cpu, verify.reference_cpu, "ms, against minisign -V");
    print_row("unpack", unpack.ours_cpu, unpack.reference_cpu, "ms, " + unpack_note);
    std::printf("unpacking: %.2f× tar -xzf (%.1f against %.1f ms) (goal ≤ 1.00×)\n",
                unpack.ours.median / unpack.reference.median, unpack.ours.median,
                unpack.reference.median);
    fs::remove_all(dir);
    return 0;
}
