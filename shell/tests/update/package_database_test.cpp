// The installer helper over a copy the Debian package installed, with the real dpkg in a throwaway
// root (dpkg --root): the package database, the installed files and dpkg's own verification are
// what the tests look at. dpkg installs only as root.
#include "update/package_database.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <iostream>

#include "test_support.h"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;

using testing::listing;
using namespace std::chrono_literals;

// The dpkg -i that a helper started in `root`, found while it runs, or -1.
pid_t running_dpkg_install(const fs::path& root) {
    const std::string wanted =
        std::string("/usr/bin/dpkg") + '\0' + "--root=" + root.string() + '\0' + "-i" + '\0';
    for (const auto deadline = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(2ms)) {
        std::error_code ec;
        for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
            if (testing::read_text(it->path() / "cmdline").starts_with(wanted)) {
                return static_cast<pid_t>(std::stol(it->path().filename().string()));
            }
        }
    }
    return -1;
}

// The write end of the named pipe `gate` once a reader has it open, or -1.
int gate_with_reader(const fs::path& gate) {
    for (const auto deadline = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(2ms)) {
        const int fd = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            return fd;
        }
    }
    return -1;
}

// Waits until nobody holds the update lock of `folder` (dpkg keeps it while it runs).
bool lock_released(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const auto deadline = std::chrono::steady_clock::now() + 120s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::close(fd);
            return true;
        }
    }
    ::close(fd);
    return false;
}

struct Deb {
    fs::path file;
    std::string signature;
};

class PackagedCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "dpkg installs only as root";
        }
        make_database(root());
        const auto installed = dpkg({"-i", build_deb("tarnwick-hq", "1.0.0").string()});
        ASSERT_EQ(installed.status, 0) << installed.output;
    }

    fs::path root() const { return dir_ / "root"; }
    fs::path bundle() const { return root() / "opt" / "tarnwick-hq"; }
    fs::path helper() const { return bundle() / "bin" / "tarnwick-hq-swap"; }

    static void make_database(const fs::path& root) {
        fs::create_directories(root / "var/lib/dpkg/info");
        fs::create_directories(root / "var/lib/dpkg/updates");
        testing::write_text(root / "var/lib/dpkg/status", "");
    }

    // The package's shape: the bundle in /opt/tarnwick-hq/bin/ with the program and a copy of the
    // test helper, and the md5sums dpkg --verify checks against.
    struct DebShape {
        std::string control_version;  // empty: the version
        std::string depends;          // a Depends field, or none
        std::size_t large_file = 0;   // bytes of a file of zeros beside the program, or none
        std::string preinst;          // a maintainer script run before the unpack, or none
        std::string postrm;           // the script dpkg's clean-up runs when the preinst failed
        std::string program;          // the program's text; empty: one that prints the version
        static DebShape large(std::size_t bytes) {
            DebShape shape;
            shape.large_file = bytes;
            return shape;
        }
        static DebShape depending(std::string on) {
            DebShape shape;
            shape.depends = std::move(on);
            return shape;
        }
        // dpkg runs it chrooted into the dpkg root: see give_root_a_shell.
        static DebShape with_preinst(std::string script) {
            DebShape shape;
            shape.preinst = std::move(script);
            return shape;
        }
    };

    // dpkg runs maintainer scripts chrooted into its root, so that root needs a /bin/sh: the
    // system's, with the libraries it loads.
    static void give_root_a_shell(const fs::path& root) {
        const auto libraries =
            testing::run_command({"/bin/sh", "-c", "ldd /bin/sh | grep -o '/[^ ]*'"});
        ASSERT_EQ(libraries.status, 0) << libraries.output;
        std::vector<std::string> files = {"/bin/sh"};
        for (std::size_t at = 0, end; at < libraries.output.size(); at = end + 1) {
            end = libraries.output.find('\n', at);
            if (end == std::string::npos) end = libraries.output.size();
            if (end > at) files.push_back(libraries.output.substr(at, end - at));
        }
        for (const std::string& file : files) {
            const fs::path target = root / fs::path(file).relative_path();
            fs::create_directories(target.parent_path());
            fs::copy_file(fs::canonical(file), target, fs::copy_options::overwrite_existing);
        }
    }
    fs::path build_deb(const std::string& package, const std::string& version,
                       const std::string& control_version = "") {
        DebShape shape;
        shape.control_version = control_version;
        return build_deb(package, version, shape);
    }
    fs::path build_deb(const std::string& package, const std::string& version,
                       const DebShape& shape) {
        const std::string& control_version = shape.control_version;
        const fs::path tree = dir_ / ("tree-" + std::to_string(++debs_));
        const fs::path bin = tree / "opt/tarnwick-hq/bin";
        fs::create_directories(bin);
        fs::create_directories(tree / "DEBIAN");
        testing::write_text(bin / "tarnwick-hq", shape.program.empty()
                                                     ? "#!/bin/sh\necho " + version + "\n"
                                                     : shape.program);
        fs::copy_file(TARNWICK_SWAP_HELPER, bin / "tarnwick-hq-swap");
        for (const char* name : {"tarnwick-hq", "tarnwick-hq-swap"}) {
            fs::permissions(bin / name, static_cast<fs::perms>(0755));
        }
        if (shape.large_file > 0) {
            testing::write_text(bin / "data", std::string(shape.large_file, '\0'));
        }
        for (const auto& [script, text] :
             {std::pair{"preinst", shape.preinst}, std::pair{"postrm", shape.postrm}}) {
            if (!text.empty()) {
                testing::write_text(tree / "DEBIAN" / script, text);
                fs::permissions(tree / "DEBIAN" / script, static_cast<fs::perms>(0755));
            }
        }
        testing::write_text(tree / "DEBIAN/control",
                            "Package: " + package + "\nVersion: " +
                                (control_version.empty() ? version : control_version) +
                                "\nArchitecture: all\nMaintainer: Tests <t@tarnwick.example>\n" +
                                (shape.depends.empty() ? "" : "Depends: " + shape.depends + "\n") +
                                "Description: test package\n");
        const auto sums = testing::run_command(
            {"/bin/sh", "-c", "cd \"$0\" && md5sum opt/tarnwick-hq/bin/*", tree.string()});
        EXPECT_EQ(sums.status, 0) << sums.output;
        testing::write_text(tree / "DEBIAN/md5sums", sums.output);
        const fs::path deb =
            dir_ / (package + "_" + version + "-" + std::to_string(debs_) + ".deb");
        const auto built = testing::run_command({"/usr/bin/dpkg-deb", "--root-owner-group",
                                                 "-Zgzip", "-b", tree.string(), deb.string()});
        EXPECT_EQ(built.status, 0) << built.output;
        return deb;
    }

    Deb sign(const fs::path& file, const std::string& signed_version,
             const std::string& platform = "linux-x86_64-deb") {
        return sign(file, signed_version, key_, platform);
    }
    static Deb sign(const fs::path& file, const std::string& signed_version,
                    const testing::MinisignKey& key,
                    const std::string& platform = "linux-x86_64-deb") {
        return {file, key.sign(file, "timestamp:1\tversion:" + signed_version +
                                         "\tplatform:" + platform)};
    }

    testing::CommandResult dpkg(std::vector<std::string> args, const fs::path& at = {}) const {
        args.insert(args.begin(),
                    {"/usr/bin/dpkg", "--root=" + (at.empty() ? root() : at).string()});
        return testing::run_command(args);
    }

    // The helper as pkexec starts it, from the installed bundle, told only of its dpkg root.
    // `caller`: what it is started through, which hands it its process state.
    testing::CommandResult run_helper(const std::string& version, const Deb& package,
                                      const fs::path& at = {},
                                      std::vector<std::string> caller = {}) const {
        const fs::path dpkg_root = at.empty() ? root() : at;
        // As the program names it: the bundle it found its own program in.
        const fs::path bundle = fs::canonical(dpkg_root / "opt/tarnwick-hq");
        caller.insert(caller.end(),
                      {"/usr/bin/env", "TARNWICK_TEST_DPKG_ROOT=" + dpkg_root.string(),
                       (bundle / "bin/tarnwick-hq-swap").string(), bundle.string(), version,
                       package.signature});
        return testing::run_command(caller, package.file);
    }

    std::string version_and_state() const {
        const auto query =
            testing::run_command({"/usr/bin/dpkg-query", "--root=" + root().string(), "-W",
                                  "-f=${Version} ${db:Status-Abbrev}", "tarnwick-hq"});
        return query.output;
    }
    std::string installed_program() const {
        return testing::read_text(bundle() / "bin" / "tarnwick-hq");
    }

    testing::TempDir dir_{testing::private_temp_root(TARNWICK_PRIVATE_TEMP)};
    testing::MinisignKey key_{TARNWICK_HELPER_PUBLIC_KEY, TARNWICK_HELPER_SECRET_KEY};
    int debs_ = 0;
};

TEST_F(PackagedCopy, TheUpdateIsInstalledThroughDpkgAndTheDatabaseStaysTrue) {
    ASSERT_EQ(version_and_state(), "1.0.0 ii ");
    const auto owner = owning_package(bundle() / "bin" / "tarnwick-hq", PackageDatabase{root()});
    ASSERT_TRUE(owner.ok()) << owner.error();
    EXPECT_EQ(*owner, std::optional<std::string>("tarnwick-hq"));

    const auto run = run_helper("1.0.1", sign(build_deb("tarnwick-hq", "1.0.1"), "1.0.1"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(version_and_state(), "1.0.1 ii ");
    EXPECT_EQ(installed_program(), "#!/bin/sh\necho 1.0.1\n");
    const auto verified = dpkg({"--verify", "tarnwick-hq"});
    EXPECT_EQ(verified.status, 0);
    EXPECT_EQ(verified.output, "");
    // The staging folder the .deb was installed from is gone.
    EXPECT_EQ(listing(root() / "opt"), std::vector<std::string>{"tarnwick-hq"});
}

TEST_F(PackagedCopy, TheHelperRefusesWhatItCannotTrustAndDpkgIsNotRun) {
    const testing::MinisignKey stranger(dir_.path());
    const fs::path good = build_deb("tarnwick-hq", "1.0.1");
    Deb altered = sign(good, "1.0.1");
    altered.file = dir_ / "altered.deb";
    testing::write_text(altered.file, testing::read_text(good) + "tail");
    const auto tarball = testing::make_tar_gz(testing::bundle_entries("tarnwick-hq", "1.0.1"));
    testing::write_text(dir_ / "bundle.tar.gz", std::string(tarball.begin(), tarball.end()));
    struct Case {
        const char* name;
        std::string version;
        Deb package;
        std::string failure;  // empty: the signature check's own text
    };
    const std::vector<Case> cases = {
        {"signed with another key", "1.0.1", sign(good, "1.0.1", stranger), ""},
        {"changed after signing", "1.0.1", altered, ""},
        {"signed for another version", "1.0.2", sign(good, "1.0.1"), ""},
        {"signed for another architecture", "1.0.1", sign(good, "1.0.1", "linux-aarch64-deb"),
         "The package is signed for linux-aarch64-deb, not for linux-x86_64-deb"},
        {"signed as a bundle", "1.0.1", sign(good, "1.0.1", "linux-x86_64-app"),
         "The package is signed for linux-x86_64-app, not for linux-x86_64-deb"},
        {"another package", "1.0.1", sign(build_deb("other-app", "1.0.1"), "1.0.1"),
         "The update package holds the package \"other-app\", not tarnwick-hq"},
        {"another version inside than signed", "1.0.1",
         sign(build_deb("tarnwick-hq", "1.0.1", "1.0.2"), "1.0.1"),
         "The update package holds version \"1.0.2\" of tarnwick-hq, not the announced 1.0.1"},
        {"the installed version", "1.0.0", sign(build_deb("tarnwick-hq", "1.0.0"), "1.0.0"),
         "The update package holds version 1.0.0, which is not newer than the installed 1.0.0"},
        {"an older version", "0.9.0", sign(build_deb("tarnwick-hq", "0.9.0"), "0.9.0"),
         "The update package holds version 0.9.0, which is not newer than the installed 1.0.0"},
        {"a bundle instead of the package", "1.0.1", sign(dir_ / "bundle.tar.gz", "1.0.1"),
         "The update package is not a Debian package: "},
    };
    for (const Case& c : cases) {
        const auto run = run_helper(c.version, c.package);
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.output;
        EXPECT_TRUE(run.output.starts_with(c.failure)) << c.name << ": " << run.output;
        EXPECT_EQ(version_and_state(), "1.0.0 ii ") << c.name;
        EXPECT_EQ(installed_program(), "#!/bin/sh\necho 1.0.0\n") << c.name;
        EXPECT_EQ(dpkg({"--verify", "tarnwick-hq"}).output, "") << c.name;
        EXPECT_EQ(listing(root() / "opt"), std::vector<std::string>{"tarnwick-hq"}) << c.name;
    }
}

// Who owns the bundle is dpkg's answer for the exact path: another package's bundle is not
// replaced, and a bundle no package owns is swapped as before, so a .deb is no bundle for it.
TEST_F(PackagedCopy, TheOwnerDecidesHowTheBundleIsReplaced) {
    const Deb update = sign(build_deb("tarnwick-hq", "1.0.1"), "1.0.1");

    const fs::path foreign = dir_ / "foreign";
    make_database(foreign);
    ASSERT_EQ(dpkg({"-i", build_deb("other-app", "1.0.0").string()}, foreign).status, 0);
    const auto refused = run_helper("1.0.1", update, foreign);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "The bundle " + (foreign / "opt/tarnwick-hq").string() +
                                  " was installed by the package other-app, which the update "
                                  "does not replace\n");
    EXPECT_EQ(testing::read_text(foreign / "opt/tarnwick-hq/bin/tarnwick-hq"),
              "#!/bin/sh\necho 1.0.0\n");

    const fs::path unlisted = dir_ / "unlisted";
    make_database(unlisted);
    fs::create_directories(unlisted / "opt");
    fs::copy(bundle(), unlisted / "opt/tarnwick-hq", fs::copy_options::recursive);
    const auto owner =
        owning_package(unlisted / "opt/tarnwick-hq/bin/tarnwick-hq", PackageDatabase{unlisted});
    ASSERT_TRUE(owner.ok()) << owner.error();
    EXPECT_EQ(*owner, std::nullopt);
    const auto swapped = run_helper("1.0.1", update, unlisted);
    EXPECT_EQ(swapped.status, 1);
    EXPECT_TRUE(swapped.output.starts_with(
        "The package is signed for linux-x86_64-deb, not for linux-x86_64-app"))
        << swapped.output;
    EXPECT_EQ(testing::read_text(unlisted / "opt/tarnwick-hq/bin/tarnwick-hq"),
              "#!/bin/sh\necho 1.0.0\n");
    EXPECT_EQ(listing(unlisted / "opt"), std::vector<std::string>{"tarnwick-hq"});
}

// Whoever runs pkexec hands the helper, and so dpkg, its limits and signal state: each of these
// once left dpkg's database half way or reported a failed install as done.
TEST_F(PackagedCopy, HostileCallerStatesNeitherBreakDpkgNorHideItsFailure) {
    // Root under pkexec lifts the limit; where even root may not (a container without
    // CAP_SYS_RESOURCE), the helper refuses before it changes anything.
    const std::string status = testing::read_text("/proc/self/status");
    const bool lifts =
        (std::stoull(status.substr(status.find("CapEff:\t") + 8, 16), nullptr, 16) >> 24 & 1) != 0;
    struct Case {
        const char* name;
        std::vector<std::string> caller;
        DebShape shape;
        int status;
        std::string state;   // dpkg's version and state afterwards
        std::string output;  // the start of the failure text
    };
    const std::string configure_hint =
        "dpkg left tarnwick-hq unpacked but not configured; once "
        "the cause above is fixed, run: sudo dpkg --root=" +
        root().string() + " --configure tarnwick-hq";
    const std::vector<Case> cases = {
        {"a file-size limit between the package's size and its largest file",
         {"/usr/bin/prlimit", "--fsize=1048576", "--"},
         DebShape::large(std::size_t{4} << 20),
         lifts ? 0 : 1,
         lifts ? "1.0.1 ii " : "1.0.0 ii ",
         lifts ? "" : "The installer helper was started under a limit on file sizes"},
        {"every signal blocked",
         {"/usr/bin/env", "--block-signal"},
         DebShape(),
         0,
         "1.0.1 ii ",
         ""},
        {"SIGCHLD ignored, and dpkg fails on a missing dependency",
         {"/usr/bin/env", "--ignore-signal=CHLD"},
         DebShape::depending("tarnwick-hq-missing-dependency"),
         1,
         "1.0.1 iU ",
         "dpkg could not install the update: "},
    };
    for (const Case& c : cases) {
        // Every row starts from 1.0.0 installed anew.
        fs::remove_all(root());
        make_database(root());
        ASSERT_EQ(dpkg({"-i", build_deb("tarnwick-hq", "1.0.0").string()}).status, 0) << c.name;
        const auto run = run_helper(
            "1.0.1", sign(build_deb("tarnwick-hq", "1.0.1", c.shape), "1.0.1"), {}, c.caller);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.output;
        EXPECT_EQ(version_and_state(), c.state) << c.name;
        EXPECT_TRUE(run.output.starts_with(c.output)) << c.name << ": " << run.output;
        if (c.state == "1.0.1 iU ") {
            EXPECT_NE(run.output.find(configure_hint), std::string::npos) << c.name << run.output;
        } else {
            EXPECT_EQ(dpkg({"--verify", "tarnwick-hq"}).output, "") << c.name;
        }
        EXPECT_EQ(listing(root() / "opt"), std::vector<std::string>{"tarnwick-hq"}) << c.name;
    }
}

// An administrator moved /opt to a bigger disk and left a link: the program finds itself under
// the link's target, a path dpkg never recorded. The copy is still the package's.
TEST_F(PackagedCopy, APackagedCopyFoundThroughALinkedOptIsStillUpdatedThroughDpkg) {
    fs::create_directories(root() / "disk");
    fs::rename(root() / "opt", root() / "disk/opt");
    fs::create_directory_symlink(root() / "disk/opt", root() / "opt");
    const fs::path found = fs::canonical(root() / "opt/tarnwick-hq/bin/tarnwick-hq");
    ASSERT_EQ(found, root() / "disk/opt/tarnwick-hq/bin/tarnwick-hq");
    const auto owner = owning_package(found, PackageDatabase{root()});
    ASSERT_TRUE(owner.ok()) << owner.error();
    EXPECT_EQ(*owner, std::optional<std::string>("tarnwick-hq"));

    const auto run = run_helper("1.0.1", sign(build_deb("tarnwick-hq", "1.0.1"), "1.0.1"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(version_and_state(), "1.0.1 ii ");
    EXPECT_EQ(dpkg({"--verify", "tarnwick-hq"}).output, "");
    EXPECT_EQ(listing(root() / "disk/opt"), std::vector<std::string>{"tarnwick-hq"});
}

// An install stopped half way through dpkg: the helper killed (its caller gone, a ^C, the time
// limit of whoever ran it) or dpkg itself killed. Afterwards dpkg's database names one version,
// installed whole, and the next update succeeds.
TEST_F(PackagedCopy, AnInstallStoppedDuringDpkgLeavesTheDatabaseWhole) {
    struct Case {
        const char* name;
        bool kill_helper;  // otherwise dpkg
    };
    const std::vector<Case> cases = {{"the helper killed while dpkg runs", true},
                                     {"dpkg killed while it installs", false}};
    for (const Case& c : cases) {
        fs::remove_all(root());
        make_database(root());
        give_root_a_shell(root());
        ASSERT_EQ(dpkg({"-i", build_deb("tarnwick-hq", "1.0.0").string()}).status, 0) << c.name;
        // dpkg has marked the package half-installed when it runs the new preinst, which waits
        // here until the kill is done: dpkg is surely still at work when it is stopped. Once the
        // pipe is gone, a second run of the script (dpkg's repair) goes straight through.
        const fs::path gate = root() / "gate";
        ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0) << c.name;
        const Deb update =
            sign(build_deb("tarnwick-hq", "1.0.1",
                           DebShape::with_preinst(
                               "#!/bin/sh\nif [ -p /gate ]; then read line </gate; fi\nexit 0\n")),
                 "1.0.1");
        const fs::path bundle = root() / "opt/tarnwick-hq";
        std::vector<std::string> args = {"/usr/bin/env",
                                         "TARNWICK_TEST_DPKG_ROOT=" + root().string(),
                                         (bundle / "bin/tarnwick-hq-swap").string(),
                                         bundle.string(),
                                         "1.0.1",
                                         update.signature};
        std::vector<char*> raw;
        for (std::string& arg : args) {
            raw.push_back(arg.data());
        }
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, update.file.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t helper_pid = 0;
        ASSERT_EQ(::posix_spawn(&helper_pid, raw.front(), &actions, nullptr, raw.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        const pid_t dpkg_pid = running_dpkg_install(root());
        ASSERT_GT(dpkg_pid, 0) << c.name;
        // The script is waiting once the pipe has a reader; the kill lands while it reads, and
        // closing the pipe, unlinked first so that no later run waits, lets it end.
        const int open_gate = gate_with_reader(gate);
        ASSERT_GE(open_gate, 0) << c.name;
        ::kill(c.kill_helper ? helper_pid : dpkg_pid, SIGKILL);
        fs::remove(gate);
        ::close(open_gate);
        int status = 0;
        ::waitpid(helper_pid, &status, 0);
        if (c.kill_helper) {
            EXPECT_TRUE(WIFSIGNALED(status)) << c.name;
            // dpkg goes on to its end, holding the update lock until then.
            ASSERT_TRUE(lock_released(root() / "opt")) << c.name;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        }
        EXPECT_EQ(version_and_state(), "1.0.1 ii ") << c.name;
        EXPECT_EQ(dpkg({"--verify", "tarnwick-hq"}).output, "") << c.name;
        EXPECT_EQ(installed_program(), "#!/bin/sh\necho 1.0.1\n") << c.name;

        const auto next = run_helper("1.0.2", sign(build_deb("tarnwick-hq", "1.0.2"), "1.0.2"));
        EXPECT_EQ(next.status, 0) << c.name << ": " << next.output;
        EXPECT_EQ(version_and_state(), "1.0.2 ii ") << c.name;
        EXPECT_EQ(listing(root() / "opt"), std::vector<std::string>{"tarnwick-hq"}) << c.name;
    }
}

// dpkg cannot finish the install (the disk fills while it unpacks; the new package's scripts fail,
// and so does dpkg's clean-up after them), or the new program does not start here. Afterwards
// dpkg's database names one version installed whole, at most after the one command the failure
// text names, run once the cause is fixed; the program reports that version, and the next update
// installs. A package dpkg left half-installed is kept where that command finds it.
TEST_F(PackagedCopy, AnInstallThatCannotFinishEndsWithOneVersionAfterAtMostTheNamedRepair) {
    struct Row {
        const char* step;
        const char* fault;
        DebShape shape;
        std::string failure;  // the start of the helper's failure text
        std::string state;    // dpkg's version and state once the helper has given up
        bool repair;          // the text names a command that repairs dpkg's database
        std::string after;    // dpkg's version and state in the end
    };
    // Waits for the test while the pipe is there: the disk fills while dpkg is at work.
    DebShape gated = DebShape::large(std::size_t{2} << 20);
    gated.preinst = "#!/bin/sh\nif [ -p /gate ]; then read line </gate; fi\nexit 0\n";
    // Fails while /broken is there, as a script can on a machine it did not expect.
    const std::string failing =
        "#!/bin/sh\nif [ -e /broken ]; then echo \"$0 $1: broken\" >&2; exit 1; fi\nexit 0\n";
    DebShape broken_scripts;
    broken_scripts.preinst = failing;
    broken_scripts.postrm = failing;
    DebShape unloadable;
    unloadable.program =
        "#!/bin/sh\necho 'tarnwick-hq: error while loading shared libraries: "
        "libwebkit2gtk-4.1.so.0: cannot open shared object file' >&2\nexit 127\n";
    const std::vector<Row> rows = {
        {"dpkg -i", "disk full while dpkg unpacks", gated,
         "dpkg could not install the update: ", "1.0.0 ii ", false, "1.0.0 ii "},
        {"dpkg -i", "the scripts and dpkg's clean-up fail: half-installed", broken_scripts,
         "dpkg could not install the update: ", "1.0.0 iHR", true, "1.0.1 ii "},
        {"restart", "the new program fails its start-up check", unloadable,
         "The new version failed its start-up check, so it was not installed and the installed "
         "version was kept: tarnwick-hq --version ended with status 127: ",
         "1.0.0 ii ", false, "1.0.0 ii "},
    };
    const fs::path gate = root() / "gate";
    const fs::path kept = root() / "opt/.tarnwick-hq.repair/update.deb";
    for (const Row& row : rows) {
        const std::string name = std::string(row.step) + ": " + row.fault;
        fs::remove_all(root());
        make_database(root());
        give_root_a_shell(root());
        std::optional<testing::SmallDisk> disk;
        if (!row.shape.preinst.empty() && row.shape.large_file > 0) {
            disk.emplace(root() / "opt");
            if (!disk->mounted()) {
                std::cout << "[ SKIPPED  ] " << name << ": " << disk->why_not() << "\n";
                continue;
            }
            ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0) << name;
        }
        ASSERT_EQ(dpkg({"-i", build_deb("tarnwick-hq", "1.0.0").string()}).status, 0) << name;
        if (!row.shape.postrm.empty()) {
            testing::write_text(root() / "broken", "");
        }
        const Deb update = sign(build_deb("tarnwick-hq", "1.0.1", row.shape), "1.0.1");

        auto running = std::async(std::launch::async, [&] { return run_helper("1.0.1", update); });
        if (disk) {
            const int open_gate = gate_with_reader(gate);
            ASSERT_GE(open_gate, 0) << name;
            EXPECT_TRUE(disk->leave_room(4096)) << name;
            fs::remove(gate);
            ::close(open_gate);
        }
        const auto run = running.get();
        EXPECT_EQ(run.status, 1) << name << ": " << run.output;
        EXPECT_TRUE(run.output.starts_with(row.failure)) << name << ": " << run.output;
        if (disk) {
            EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
        }
        EXPECT_EQ(version_and_state(), row.state) << name;

        const std::size_t named = run.output.find("run: sudo ");
        EXPECT_EQ(named != std::string::npos, row.repair) << name << ": " << run.output;
        if (named != std::string::npos) {
            const std::string command =
                run.output.substr(named + 10, run.output.find('\n', named) - named - 10);
            EXPECT_EQ(command, "dpkg --root=" + root().string() + " -i " + kept.string()) << name;
            EXPECT_EQ(testing::read_text(kept), testing::read_text(update.file)) << name;
            // The cause fixed, the administrator runs what the text says.
            fs::remove(root() / "broken");
            const auto repaired = dpkg({"-i", kept.string()});
            EXPECT_EQ(repaired.status, 0) << name << ": " << repaired.output;
        }
        const std::string version = row.after.substr(0, row.after.find(' '));
        EXPECT_EQ(version_and_state(), row.after) << name;
        EXPECT_EQ(dpkg({"--verify", "tarnwick-hq"}).output, "") << name;
        EXPECT_EQ(
            testing::run_command({(bundle() / "bin/tarnwick-hq").string(), "--version"}).output,
            version + "\n")
            << name;

        fs::remove(root() / "broken");
        if (disk) {
            ASSERT_TRUE(disk->make_room()) << name;
        }
        const auto next = run_helper("1.0.2", sign(build_deb("tarnwick-hq", "1.0.2"), "1.0.2"));
        EXPECT_EQ(next.status, 0) << name << ": " << next.output;
        EXPECT_EQ(version_and_state(), "1.0.2 ii ") << name;
        // The kept package went with the successful install.
        EXPECT_EQ(listing(root() / "opt"), std::vector<std::string>{"tarnwick-hq"}) << name;
    }
}

}  // namespace
}  // namespace tarnwick::update
