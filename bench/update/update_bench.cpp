// The update component against the reference tools on the same files: verifying a package
// (SignatureCheck fed in download-sized chunks, against minisign -V) and unpacking a bundle
// (unpack_bundle, against tar -xzf). Prints the median of each and the ratio.
//   update_bench [megabytes] [rounds]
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

double median_ms(int rounds, const std::function<void()>& prepare,
                 const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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
    const int rounds = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 5;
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

    const double ours_verify = median_ms(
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
        });
    const double minisign_verify = median_ms(
        rounds, [] {},
        [&] {
            run({TARNWICK_MINISIGN, "-V", "-q", "-p", (dir / "key.pub").string(), "-m",
                 package.string()});
        });

    const fs::path out = dir / "out";
    auto fresh = [&] {
        fs::remove_all(out);
        fs::create_directory(out);
    };
    const double ours_unpack = median_ms(rounds, fresh, [&] {
        const std::string bytes = read_file(tarball);
        const auto done = tarnwick::update::unpack_bundle(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, out);
        if (!done.ok()) throw std::runtime_error(done.error());
    });
    const double tar_unpack = median_ms(rounds, fresh, [&] {
        run({TARNWICK_TAR, "-xzf", tarball.string(), "-C", out.string()});
    });

    std::printf("update benchmark: %zu MB, median of %d rounds\n", megabytes, rounds);
    std::printf("%-10s %14s %14s %8s\n", "", "updater (ms)", "reference (ms)", "ratio");
    std::printf("%-10s %14.1f %14.1f %8.2f   (minisign -V)\n", "verify", ours_verify,
                minisign_verify, ours_verify / minisign_verify);
    std::printf("%-10s %14.1f %14.1f %8.2f   (tar -xzf, %.1f MB gzip)\n", "unpack", ours_unpack,
                tar_unpack, ours_unpack / tar_unpack,
                static_cast<double>(fs::file_size(tarball)) / (1 << 20));
    fs::remove_all(dir);
    return 0;
}
