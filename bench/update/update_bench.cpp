// The update component against the reference tools on the same files: verifying a package
// (SignatureCheck fed in download-sized chunks, against minisign -V) and unpacking a bundle
// (unpack_bundle, against tar -xzf). Prints the median of each, the ratio and each side's range.
//   update_bench [megabytes] [rounds, at least 5; default 7]
#include <fcntl.h>
#include <spawn.h>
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
};

Timing summarise(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

double time_ms(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The two sides take turns inside each round, and which goes first alternates, so a change in
// the machine's load during the run (other builds, the page cache) falls on both alike instead
// of on whichever ran in that stretch.
Comparison compare(int rounds, const std::function<void()>& prepare,
                   const std::function<void()>& ours, const std::function<void()>& reference) {
    std::vector<double> ours_times;
    std::vector<double> reference_times;
    for (int i = 0; i < rounds; ++i) {
        const bool ours_first = i % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool ours_turn = (turn == 0) == ours_first;
            prepare();
            (ours_turn ? ours_times : reference_times)
                .push_back(time_ms(ours_turn ? ours : reference));
        }
    }
    return {summarise(std::move(ours_times)), summarise(std::move(reference_times))};
}

void print_row(const char* what, const Comparison& c, const std::string& note) {
    std::printf("%-8s %10.1f %10.1f %7.2f   %7.1f-%-7.1f %7.1f-%-7.1f  %s\n", what, c.ours.median,
                c.reference.median, c.ours.median / c.reference.median, c.ours.low, c.ours.high,
                c.reference.low, c.reference.high, note.c_str());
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

    const fs::path out = dir / "out";
    const Comparison unpack = compare(
        rounds,
        [&] {
            fs::remove_all(out);
            fs::create_directory(out);
        },
        [&] {
            const std::string bytes = read_file(tarball);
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
    print_row("verify", verify, "ms, against minisign -V");
    char gzip_size[32];
    std::snprintf(gzip_size, sizeof gzip_size, "%.1f",
                  static_cast<double>(fs::file_size(tarball)) / (1 << 20));
    print_row("unpack", unpack, std::string("ms, against tar -xzf (") + gzip_size + " MB gzip)");
    fs::remove_all(dir);
    return 0;
}
