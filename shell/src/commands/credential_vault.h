// Where the refresh token is kept: the desktop's secret store. The Secret Service backend lives
// under platform/; tests use an in-memory vault. Called on the UI thread only.
#pragma once

#include <functional>
#include <string>

namespace tarnwick {

enum class VaultStatus { Ok, NotFound, Unavailable, Failed };

struct VaultRead {
    VaultStatus status;
    std::string secret;  // set when status is Ok
};

// A secret store may have to ask the user to unlock it, which takes as long as the user takes,
// or forever where nobody can answer. Each call therefore answers through its callback: exactly
// once, on the UI thread, perhaps before the call returns, and within a bounded time of the
// backend's choosing (a wait that runs out answers Failed).
class CredentialVault {
  public:
    using Done = std::function<void(VaultStatus)>;
    using ReadDone = std::function<void(VaultRead)>;

    virtual ~CredentialVault() = default;
    // Coordinates: service = the application identifier, account = "refresh-token".
    virtual void store(const std::string& secret, Done done) = 0;  // replaces any existing item
    virtual void read(ReadDone done) = 0;
    virtual void remove(Done done) = 0;  // NotFound when there was nothing to remove
};

}  // namespace tarnwick
