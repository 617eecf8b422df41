/*
 * Implements the helpers that give the update tests real files, keys, certificates, archives, a
 * server and a size-limited disk. External tools run through one spawn function: run_command
 * collects their output and waits for them, and check turns a failed status into an exception, so
 * a broken setup stops the test early. The server uses the same spawn but stays alive until its
 * object is destroyed. Folders, mounts and the server process are released by destructors, so the
 * order in which a test declares them decides the order of clean-up.
 */
#include "test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "update/privileged_install.h"

extern char** environ;

namespace tarnwick::update::testing {
namespace {

// Starts argv[0] as a path, without searching PATH, and does not wait: the caller must reap the
// returned process. Output and errors both go to out_fd, which stays open in the caller.
pid_t spawn(const std::vector<std::string>& argv, int out_fd, const fs::path& input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                     input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    // The copies made on descriptors 1 and 2 survive the exec, while the pipe's own close-on-exec
    // ends do not leak into the child.
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDERR_FILENO);
    std::vector<char*> args;
    args.reserve(argv.size());
    for (const std::string& arg : argv) {
        // posix_spawn wants non-const pointers. They point into argv's strings, which outlive the
        // call.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    // The error is the return value, not errno.
    const int error = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    return pid;
}

void check(const CommandResult& result, const std::string& what) {
    if (result.status != 0) {
        throw std::runtime_error(what + " failed: " + result.output);
    }
}

}  // namespace

// Blocks until the command has closed its output and ended, with no time limit. A failing command
// is reported in the status; only a pipe or start failure throws.
CommandResult run_command(const std::vector<std::string>& argv, const fs::path& input) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    const pid_t pid = spawn(argv, fds[1], input);
    // The parent must drop its write end, or the read loop below would never see the end of the
    // output.
    close(fds[1]);
    CommandResult result;
    char buffer[4096];
    // Reads everything before waiting for the process: a command that prints more than the pipe
    // holds would otherwise block on writing while the parent blocks in waitpid.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The directory iterator gives no fixed order, so sorting makes the result comparable with a
    // literal list.
    std::ranges::sort(names);
    return names;
}

// Answers an empty string when the file cannot be opened, so a missing file looks like an empty
// one.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    const std::string text = read_text(path);
    return {text.begin(), text.end()};
}

std::string base64(std::string_view bytes) {
    // The length includes a terminating NUL: 3 bytes need 4 characters plus 1, so 5 are allocated
    // and 4 remain after the resize.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& parent) {
    // mkdtemp replaces the X's in place, so the pattern must be a writable string, which then
    // holds the real path.
    std::string pattern = (parent / "tarnwick-update-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // Errors are collected and dropped, because clean-up runs in a destructor and must not throw.
    std::error_code ignored;
    // Tests may leave folders without write permission; give them back before removing.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so without the symlink test a link to a folder would change
        // permissions outside this tree. The change comes before the iterator steps on, so that it
        // can then open the folder and descend.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

SmallDisk::SmallDisk(fs::path folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "mode=0755") != 0) {
        // An empty why_not_ means mounted, so this text is also the flag that mounted() reads.
        why_not_ = std::string("cannot mount a file system here: ") + std::strerror(errno);
    }
}

SmallDisk::~SmallDisk() {
    // When the mount failed there is nothing of this object's to unmount. The detaching unmount
    // succeeds even while files are still open, and the folder itself stays.
    if (mounted()) {
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
}

bool SmallDisk::leave_room(std::uintmax_t bytes) {
    struct statvfs disk {};
    if (!mounted() || ::statvfs(folder_.c_str(), &disk) != 0) {
        return false;
    }
    // Total less free blocks, in bytes. With 3 blocks of 4096 in use, 12288 bytes are taken, and
    // leave_room(8192) sets the size to 20480.
    const std::uintmax_t used = (disk.f_blocks - disk.f_bfree) * disk.f_frsize;
    const std::string size = "size=" + std::to_string(used + bytes) + ",mode=0755";
    // A remount changes the limit and keeps the files; a fresh mount would hide them under an
    // empty disk.
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, size.c_str()) == 0;
}

MinisignKey::MinisignKey(const fs::path& folder)
    : public_key_(folder / "test.pub"), secret_key_(folder / "test.key") {
    // -W makes a key without a password, so signing never has to prompt; standard input is
    // /dev/null here.
    check(run_command({TARNWICK_MINISIGN, "-G", "-W", "-p", public_key_.string(), "-s",
                       secret_key_.string()}),
          "minisign -G");
}

fs::path private_temp_root(const fs::path& build_tree) {
    // Asks the installer's own check about a "bundle" path below the folder, so the tests follow
    // the same rule as the helper.
    if (check_bundle_parents(build_tree / "bundle")) {
        return build_tree;
    }
    const fs::path run{"/run/tarnwick-hq-tests"};
    // Failures need no handling, because the check at the end decides whether the folder is
    // usable. Without rights to /run the build tree is returned after all, even though it did not
    // pass.
    std::error_code ignored;
    fs::create_directories(run, ignored);
    fs::permissions(run, fs::perms::owner_all, ignored);
    return check_bundle_parents(run / "bundle") ? run : build_tree;
}

MinisignKey::MinisignKey(fs::path public_key, fs::path secret_key)
    : public_key_(std::move(public_key)), secret_key_(std::move(secret_key)) {}

// Encodes the whole key file, not just the key line in it.
std::string MinisignKey::public_key_base64() const { return base64(read_text(public_key_)); }

std::string MinisignKey::sign(const fs::path& file, const std::string& trusted_comment,
                              bool legacy) const {
    std::vector<std::string> argv = {
        TARNWICK_MINISIGN, "-S", "-s",           secret_key_.string(), "-m",
        file.string(),     "-t", trusted_comment};
    // Added only on request, as the prehashed form is the default the tests sign with.
    if (legacy) {
        argv.emplace_back("-l");
    }
    check(run_command(argv), "minisign -S");
    // The tool writes the signature beside the file, so that folder must be writable.
    return base64(read_text(file.string() + ".minisig"));
}

// The steps depend on each other: the authority's key and certificate and the server's request
// must exist before the last command signs the one with the other. The authority's key stays in
// the folder as ca.key.
TestCertificates::TestCertificates(const fs::path& folder)
    : ca_certificate(folder / "ca.pem"),
      server_certificate(folder / "server.pem"),
      server_key(folder / "server.key") {
    const std::string ca_key = (folder / "ca.key").string();
    const std::string request = (folder / "server.csr").string();
    const std::string extensions = (folder / "server.ext").string();
    // Passed at the signing step, since openssl x509 does not take extensions over from a request
    // by default. Clients connect by address, so the certificate must name the IP as a subject
    // alternative name.
    write_text(extensions,
               "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n"
               "extendedKeyUsage=serverAuth\n");
    check(run_command({TARNWICK_OPENSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                       "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                       "/CN=Tarnwick update test CA", "-keyout", ca_key, "-out",
                       ca_certificate.string()}),
          "openssl CA");
    check(run_command({TARNWICK_OPENSSL, "req", "-new", "-newkey", "ec", "-pkeyopt",
                       "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
                       "-keyout", server_key.string(), "-out", request}),
          "openssl request");
    check(run_command({TARNWICK_OPENSSL, "x509", "-req", "-in", request, "-CA",
                       ca_certificate.string(), "-CAkey", ca_key, "-CAcreateserial", "-days", "2",
                       "-extfile", extensions, "-out", server_certificate.string()}),
          "openssl sign");
}

TestCertificates TestCertificates::self_signed(const fs::path& folder) {
    TestCertificates made;
    made.server_certificate = folder / "self-signed.pem";
    made.server_key = folder / "self-signed.key";
    // Both paths name one file, so a client given ca_certificate trusts exactly this server
    // certificate.
    made.ca_certificate = made.server_certificate;
    check(run_command({TARNWICK_OPENSSL,
                       "req",
                       "-x509",
                       "-newkey",
                       "ec",
                       "-pkeyopt",
                       "ec_paramgen_curve:prime256v1",
                       "-nodes",
                       "-days",
                       "2",
                       "-subj",
                       "/CN=127.0.0.1",
                       "-addext",
                       "subjectAltName=IP:127.0.0.1",
                       "-addext",
                       "basicConstraints=critical,CA:FALSE",
                       "-addext",
                       "keyUsage=critical,digitalSignature",
                       "-addext",
                       "extendedKeyUsage=serverAuth",
                       "-keyout",
                       made.server_key.string(),
                       "-out",
                       made.server_certificate.string()}),
          "openssl self-signed");
    return made;
}

// Returns once the fixture has printed its port, so url() is valid as soon as the object exists.
HttpsServer::HttpsServer(const TestCertificates& certificates, const fs::path& root) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    pid_ =
        spawn({TARNWICK_PYTHON3, TARNWICK_HTTPS_FIXTURE, certificates.server_certificate.string(),
               certificates.server_key.string(), root.string()},
              fds[1], {});
    // With the parent's write end closed, a fixture that dies early ends the loop below instead of
    // hanging it.
    close(fds[1]);
    std::string line;
    char c = 0;
    // Reads byte by byte up to the first newline, which the fixture must flush while it keeps
    // running.
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    close(fds[0]);
    port_ = static_cast<int>(std::strtol(line.c_str(), nullptr, 10));
    // An empty line or text that is not a number becomes 0. Standard error shares the pipe, so the
    // message shows the first line of a start failure.
    if (port_ <= 0) {
        throw std::runtime_error("https fixture did not start: " + line);
    }
}

HttpsServer::~HttpsServer() {
    kill(pid_, SIGKILL);
    // Reaps the killed child, so no zombie remains and the port is released before the test goes
    // on.
    waitpid(pid_, nullptr, 0);
}

std::string HttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// Builds the archive in memory and writes the entries in the given order, with paths and link
// targets exactly as passed, so tests can also describe archives an installer should refuse.
std::vector<std::uint8_t> make_tar_gz(const std::vector<ArchiveEntry>& entries) {
    std::vector<std::uint8_t> out;
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                   archive_write_free);
    archive_write_set_format_pax_restricted(writer.get());
    archive_write_add_filter_gzip(writer.get());
    // Has no captures, so it converts to the C callback libarchive expects; the vector arrives
    // through the data pointer instead. Answering the full size reports all bytes as taken.
    auto append = [](archive*, void* data, const void* bytes, size_t size) -> la_ssize_t {
        auto* sink = static_cast<std::vector<std::uint8_t>*>(data);
        const auto* begin = static_cast<const std::uint8_t*>(bytes);
        sink->insert(sink->end(), begin, begin + size);
        return static_cast<la_ssize_t>(size);
    };
    archive_write_open(writer.get(), &out, nullptr, append, nullptr);
    for (const ArchiveEntry& item : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.path.c_str());
        archive_entry_set_perm(entry.get(), item.mode);
        // A fixed time keeps the entries independent of when the test runs.
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        switch (item.kind) {
            case ArchiveEntry::Kind::kFile:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                // The header is written before the data and carries the size, so it must be known
                // here.
                archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.content.size()));
                break;
            case ArchiveEntry::Kind::kDirectory:
                archive_entry_set_filetype(entry.get(), AE_IFDIR);
                break;
            case ArchiveEntry::Kind::kSymlink:
                archive_entry_set_filetype(entry.get(), AE_IFLNK);
                archive_entry_set_symlink(entry.get(), item.content.c_str());
                break;
            case ArchiveEntry::Kind::kHardlink:
                // A hard link is a regular entry with a link target; it carries no data of its
                // own.
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_hardlink(entry.get(), item.content.c_str());
                break;
            case ArchiveEntry::Kind::kFifo:
                archive_entry_set_filetype(entry.get(), AE_IFIFO);
                break;
            case ArchiveEntry::Kind::kCharDevice:
                archive_entry_set_filetype(entry.get(), AE_IFCHR);
                // The numbers are only recorded in the header. No device node is created, so this
                // needs no root.
                archive_entry_set_rdev(entry.get(), makedev(1, 3));
                break;
            case ArchiveEntry::Kind::kBlockDevice:
                archive_entry_set_filetype(entry.get(), AE_IFBLK);
                archive_entry_set_rdev(entry.get(), makedev(7, 0));
                break;
        }
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) {
            throw std::runtime_error(archive_error_string(writer.get()));
        }
        // For links, content is the target and already in the header, so only files with content
        // write data.
        if (item.kind == ArchiveEntry::Kind::kFile && !item.content.empty()) {
            archive_write_data(writer.get(), item.content.data(), item.content.size());
        }
    }
    // Closing flushes the archive's end and the gzip trailer into the vector. Leaving that to the
    // deleter would be too late, as it runs after the return value is made.
    archive_write_close(writer.get());
    return out;
}

ArchiveEntry program_entry(const std::string& top, const std::string& version) {
    return {top + "/bin/tarnwick-hq", ArchiveEntry::Kind::kFile,
            "#!/bin/sh\necho " + version + "\n", 0755};
}

// Folders come before what they contain, and bin/hq links to its neighbour by a relative name, so
// the bundle works wherever it is unpacked.
std::vector<ArchiveEntry> bundle_entries(const std::string& top, const std::string& version,
                                         const std::string& program) {
    ArchiveEntry program_file = program_entry(top, version);
    if (!program.empty()) {
        program_file.content = program;
    }
    return {
        {top + "/", ArchiveEntry::Kind::kDirectory, "", 0755},
        {top + "/bin/", ArchiveEntry::Kind::kDirectory, "", 0755},
        program_file,
        {top + "/share/", ArchiveEntry::Kind::kDirectory, "", 0755},
        {top + "/share/notes.txt", ArchiveEntry::Kind::kFile, "release " + version, 0644},
        {top + "/bin/hq", ArchiveEntry::Kind::kSymlink, "tarnwick-hq", 0777},
    };
}

// The returned function holds a pointer to this queue, so the queue must outlive everyone who may
// still post.
std::function<void(std::function<void()>)> UiQueue::poster() {
    return [this](std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        ready_.notify_all();
    };
}

// The condition is checked on the calling thread before each task, without the lock. Only a posted
// task wakes the wait, so a change made without posting is noticed at the limit at the latest.
bool UiQueue::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            if (!ready_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) {
                // Time ran out with an empty queue; a last look catches a condition that came true
                // during the wait.
                return done();
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs after the lock is released, so a task may post further tasks without blocking on
        // the same mutex.
        task();
    }
    return true;
}

}  // namespace tarnwick::update::testing
