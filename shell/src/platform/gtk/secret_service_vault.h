// The credential vault on the desktop's Secret Service (gnome-keyring, KWallet, KeePassXC …)
// through libsecret: one item whose attributes are `service` = the application identifier and
// `account` = "refresh-token", in the default collection. Calls are synchronous, on the UI thread.
#pragma once

#include <string>

#include "commands/credential_vault.h"

namespace tarnwick::gtk {

class SecretServiceVault final : public CredentialVault {
  public:
    explicit SecretServiceVault(std::string service);

    VaultStatus store(const std::string& secret) override;
    VaultRead read() override;
    VaultStatus remove() override;

  private:
    std::string service_;
};

}  // namespace tarnwick::gtk
