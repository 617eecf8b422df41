// Where the refresh token is kept: the desktop's secret store. The Secret Service backend lives
// under platform/; tests use an in-memory vault. Called on the UI thread only.
#pragma once

#include <optional>
#include <string>

namespace tarnwick {

enum class VaultStatus { Ok, NotFound, Unavailable, Failed };

struct VaultRead {
    VaultStatus status;
    std::string secret;  // set when status is Ok
};

class CredentialVault {
  public:
    virtual ~CredentialVault() = default;
    // Coordinates: service = the application identifier, account = "refresh-token".
    virtual VaultStatus store(const std::string& secret) = 0;  // replaces any existing item
    virtual VaultRead read() = 0;
    virtual VaultStatus remove() = 0;  // NotFound when there was nothing to remove
};

}  // namespace tarnwick
