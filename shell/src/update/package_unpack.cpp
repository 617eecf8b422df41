#include "update/package_unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;  // the kernel's own limit on nested symbolic links

std::vector<std::string> components_of(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    return parts;
}

fs::path join(const std::vector<std::string>& parts, std::size_t from = 0) {
    fs::path out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        out /= parts[i];
    }
    return out;
}

// Archive names are refused outright when absolute or holding ".."; no normalisation is tried.
// Answers the name's components, "." elements dropped.
Result<std::vector<std::string>> entry_components(const char* raw, const char* what) {
    if (raw == nullptr) {
        return fail(std::string("The update package has an unreadable ") + what);
    }
    const std::string_view name(raw);
    if (!name.empty() && name[0] == '/') {
        return fail("The update package holds an absolute path: " + std::string(name));
    }
    auto parts = components_of(name);
    for (const std::string& part : parts) {
        if (part == "..") {
            return fail("The update package holds a path with \"..\": " + std::string(name));
        }
    }
    return parts;
}

// Where entries go inside the bundle folder. Archives come in two layouts: one top-level folder
// holding the bundle ("tarnwick-hq/bin/..."), or the bundle's contents at the archive's root,
// announced by a first entry naming the root itself ("./", as `tar -C bundle .` writes it).
class BundleLayout {
  public:
    // The entry's path relative to the bundle folder; empty for the bundle folder itself.
    Result<fs::path> place(const std::vector<std::string>& parts, bool is_folder,
                           const char* what) {
        if (!top_) {
            if (parts.empty() && !is_folder) {
                return fail(std::string("The update package has an empty ") + what);
            }
            top_ = parts.empty() ? std::string() : parts[0];
        }
        if (top_->empty()) {
            return join(parts);
        }
        if (parts.empty()) {
            return fail(std::string("The update package has an empty ") + what);
        }
        if (parts[0] != *top_) {
            return fail("The update package holds more than one top-level folder: " + *top_ + ", " +
                        parts[0]);
        }
        return join(parts, 1);
    }

  private:
    std::optional<std::string> top_;  // empty text: the archive's root is the bundle folder
};

// The installed tree is run by every user and changed by its owner only, whatever the package
// or the installing process's umask says: group and others never write, and no set-id bits.
constexpr mode_t kInstalledModeMask = 0755;
constexpr mode_t kDefaultFolderMode = 0755;

// Every link in the finished tree, resolved against the tree as it finally is: a link that was
// harmless when written can be turned outward by a later entry.
Result<void> check_links(const fs::path& root) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_symlink(ec)) {
            continue;
        }
        const fs::path relative = it->path().lexically_relative(root);
        const fs::path target = fs::read_symlink(it->path(), ec);
        if (ec || !link_stays_inside(root, relative.parent_path(), target.string())) {
            return fail("The update package holds a link pointing outside: " + relative.string());
        }
    }
    if (ec) {
        return fail("Could not read the unpacked update: " + ec.message());
    }
    return {};
}

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

// libarchive's text for a failed write, with the system's reason when it has one.
std::string unpack_failure(archive* writer) {
    std::string text = std::string("Could not unpack the update: ") + archive_error_string(writer);
    if (const int error = archive_errno(writer); error > 0) {
        text += ": " + std::generic_category().message(error);
    }
    return text;
}

}  // namespace

bool link_stays_inside(const fs::path& root, const fs::path& from, std::string_view target) {
    if (target.empty() || target[0] == '/') {
        return false;
    }
    std::vector<std::string> at = components_of(from.string());
    std::deque<std::string> pending;
    for (auto& part : components_of(target)) {
        pending.push_back(std::move(part));
    }
    int hops = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == "..") {
            if (at.empty()) {
                return false;
            }
            at.pop_back();
            continue;
        }
        at.push_back(part);
        std::error_code ec;
        const fs::path here = root / join(at);
        if (!fs::is_symlink(fs::symlink_status(here, ec))) {
            continue;
        }
        if (++hops > kMaxLinkHops) {
            return false;
        }
        const std::string next = fs::read_symlink(here, ec).string();
        if (ec || next.empty() || next[0] == '/') {
            return false;
        }
        at.pop_back();
        auto parts = components_of(next);
        pending.insert(pending.begin(), parts.begin(), parts.end());
    }
    return true;
}

Result<void> unpack_bundle(std::span<const std::uint8_t> package, const fs::path& destination) {
    std::error_code ec;
    // libarchive refuses to write through any link on the way, so the destination is named
    // without links: a bundle under a linked folder (say /opt -> /srv/opt) still installs.
    const fs::path root = fs::canonical(destination, ec);
    if (ec) {
        return fail("Could not open the folder for the update: " + ec.message());
    }

    ReadArchive reader(archive_read_new(), archive_read_free);
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) {
        return fail(std::string("The update package is not a gzip tar archive: ") +
                    archive_error_string(reader.get()));
    }
    WriteArchive writer(archive_write_disk_new(), archive_write_free);
    // The package's own (masked) modes, not the installing process's umask: a root helper run
    // from a session with umask 077 must still install a tree every user can run.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    BundleLayout layout;
    mode_t bundle_mode = kDefaultFolderMode;
    bool wrote_any = false;
    while (true) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status < ARCHIVE_WARN) {
            return fail(std::string("The update package is not a gzip tar archive: ") +
                        archive_error_string(reader.get()));
        }
        auto parts = entry_components(archive_entry_pathname(entry), "entry name");
        if (!parts) {
            return parts.failure();
        }
        const mode_t type = archive_entry_filetype(entry);
        const char* hardlink = archive_entry_hardlink(entry);
        const bool allowed_type = type == AE_IFREG || type == AE_IFDIR || type == AE_IFLNK ||
                                  (hardlink != nullptr && type == 0);
        if (!allowed_type) {
            return fail("The update package holds a device, FIFO or socket: " +
                        std::string(archive_entry_pathname(entry)));
        }
        auto inside = layout.place(*parts, type == AE_IFDIR, "entry name");
        if (!inside) {
            return inside.failure();
        }
        archive_entry_set_perm(entry, archive_entry_perm(entry) & kInstalledModeMask);
        if (inside->empty()) {
            if (type != AE_IFDIR) {
                return fail("The update package does not hold a bundle folder");
            }
            // The destination itself stands for the bundle folder; its mode is applied last, so
            // a folder the package makes read-only is still written into first.
            bundle_mode = archive_entry_perm(entry);
            continue;
        }
        if (hardlink != nullptr) {
            auto target_parts = entry_components(hardlink, "link target");
            if (!target_parts) {
                return target_parts.failure();
            }
            // A hard link may only join files of this same bundle, reached without passing any
            // link.
            auto target = layout.place(*target_parts, false, "link target");
            if (!target || target->empty() || !link_stays_inside(root, {}, target->string()) ||
                fs::is_symlink(fs::symlink_status(root / *target, ec))) {
                return fail("The update package holds a hard link pointing outside: " +
                            std::string(archive_entry_pathname(entry)));
            }
            archive_entry_set_hardlink(entry, (root / *target).c_str());
        } else if (type == AE_IFLNK) {
            const char* link = archive_entry_symlink(entry);
            if (link == nullptr || !link_stays_inside(root, inside->parent_path(), link)) {
                return fail("The update package holds a link pointing outside: " +
                            std::string(archive_entry_pathname(entry)));
            }
        }
        archive_entry_set_pathname(entry, (root / *inside).c_str());

        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
            return fail(std::string("Could not unpack the update: ") +
                        archive_error_string(writer.get()));
        }
        if (archive_entry_size(entry) > 0) {
            const void* block = nullptr;
            std::size_t size = 0;
            la_int64_t offset = 0;
            int read = ARCHIVE_OK;
            while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) ==
                   ARCHIVE_OK) {
                // A failed write (a full disk) is only a warning to libarchive, which would
                // leave the file short and go on.
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                    return fail(unpack_failure(writer.get()));
                }
            }
            if (read != ARCHIVE_EOF) {
                return fail(std::string("The update package is damaged: ") +
                            archive_error_string(reader.get()));
            }
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            return fail(std::string("Could not unpack the update: ") +
                        archive_error_string(writer.get()));
        }
        wrote_any = true;
    }
    if (archive_write_close(writer.get()) < ARCHIVE_WARN) {
        return fail(std::string("Could not unpack the update: ") +
                    archive_error_string(writer.get()));
    }
    if (!wrote_any) {
        return fail("The update package holds no bundle");
    }
    fs::permissions(root, static_cast<fs::perms>(bundle_mode), ec);
    if (ec) {
        return fail("Could not unpack the update: " + ec.message());
    }
    return check_links(root);
}

}  // namespace tarnwick::update
