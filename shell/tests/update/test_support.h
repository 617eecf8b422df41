// Real components for the update tests: temporary folders, a throwaway minisign key made with the
// minisign tool, a test certificate authority made with openssl, a loopback HTTPS server, gzip
// tar archives written with libarchive, and a stand-in UI queue. Everything runs on the test's
// thread except the server, which is a child process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick::update::testing {

namespace fs = std::filesystem;

struct CommandResult {
    int status = -1;     // exit status, or -1 when the command did not exit normally
    std::string output;  // standard output and standard error together
};

// `input` is the command's standard input; none: /dev/null.
CommandResult run_command(const std::vector<std::string>& argv, const fs::path& input = {});
std::string read_text(const fs::path& path);
void write_text(const fs::path& path, std::string_view text);
std::vector<std::uint8_t> read_bytes(const fs::path& path);
// The names in a folder, sorted.
std::vector<std::string> listing(const fs::path& folder);
std::string base64(std::string_view bytes);

class TempDir {
  public:
    TempDir();
    explicit TempDir(const fs::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

// A folder for bundles the installer helper accepts: below folders that nobody but the
// administrator can change. The build tree usually is such a place; a checkout under a shared
// folder such as /tmp is not, and there a folder of the administrator's own under /run stands in.
fs::path private_temp_root(const fs::path& build_tree);

// A small disk at `folder` (made when missing): a tmpfs mounted over it, whose size can be set to
// what it holds plus a little, as a disk all but full. Unmounted when destroyed; mounting needs
// root, so a test says why it cannot run without it.
class SmallDisk {
  public:
    explicit SmallDisk(fs::path folder);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return why_not_.empty(); }
    const std::string& why_not() const { return why_not_; }
    // Room for `bytes` more than the files on it take now, in whole pages.
    bool leave_room(std::uintmax_t bytes);
    // Room for far more than any test writes.
    bool make_room() { return leave_room(std::uintmax_t{256} << 20); }

  private:
    fs::path folder_;
    std::string why_not_;
};

// A minisign key pair without a password, made by the minisign tool.
class MinisignKey {
  public:
    explicit MinisignKey(const fs::path& folder);
    // A key pair made before, such as the one compiled into the test installer helper.
    MinisignKey(fs::path public_key, fs::path secret_key);
    // Base64 of the public key file, as the shell is configured with it.
    std::string public_key_base64() const;
    const fs::path& public_key_file() const { return public_key_; }
    // Signs `file` into `file`.minisig and answers Base64 of the signature text, as manifests
    // carry it. `legacy` makes an "Ed" signature over the whole file instead of the prehashed one.
    std::string sign(const fs::path& file, const std::string& trusted_comment,
                     bool legacy = false) const;

  private:
    fs::path public_key_;
    fs::path secret_key_;
};

// A certificate authority and a server certificate for 127.0.0.1 (and no host name).
struct TestCertificates {
    explicit TestCertificates(const fs::path& folder);
    // A self-signed server certificate for 127.0.0.1 and no authority, as the demo server has;
    // `ca_certificate` is then the server certificate itself.
    static TestCertificates self_signed(const fs::path& folder);
    fs::path ca_certificate;
    fs::path server_certificate;
    fs::path server_key;

  private:
    TestCertificates() = default;
};

// https_fixture.py serving `root` on a free loopback port; stopped when destroyed.
class HttpsServer {
  public:
    HttpsServer(const TestCertificates& certificates, const fs::path& root);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;
    std::string url(const std::string& path) const;
    int port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

struct ArchiveEntry {
    enum class Kind { kFile, kDirectory, kSymlink, kHardlink, kFifo, kCharDevice, kBlockDevice };
    ArchiveEntry(std::string path, Kind kind = Kind::kFile, std::string content = {},
                 int mode = 0644)
        : path(std::move(path)), kind(kind), content(std::move(content)), mode(mode) {}
    std::string path;
    Kind kind = Kind::kFile;
    std::string content;  // file content, or the link target
    int mode = 0644;
};

std::vector<std::uint8_t> make_tar_gz(const std::vector<ArchiveEntry>& entries);

// A bundle folder `<folder>/bin/tarnwick-hq` whose program prints `version`.
ArchiveEntry program_entry(const std::string& top, const std::string& version);
// `program`: the program's text instead, for a release whose program misbehaves.
std::vector<ArchiveEntry> bundle_entries(const std::string& top, const std::string& version,
                                         const std::string& program = {});

// Stands in for the UI thread: tasks posted from any thread run on the thread that pumps.
class UiQueue {
  public:
    std::function<void(std::function<void()>)> poster();
    // Runs posted tasks until `done` holds or the limit passes; answers whether it held.
    bool pump_until(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(60));
    std::thread::id thread() const { return thread_; }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    std::thread::id thread_ = std::this_thread::get_id();
};

}  // namespace tarnwick::update::testing
