// The credential vault on the desktop's Secret Service (gnome-keyring, KWallet, KeePassXC …)
// through libsecret: one item whose attributes are `service` = the application identifier and
// `account` = "refresh-token", in the default collection. Every call is libsecret's asynchronous
// form on the UI thread's main loop, so an unlock prompt never stops the window; a call the
// service has not finished within the wait is answered Failed and goes no further, even if its
// prompt is answered afterwards.
#pragma once

#include <chrono>
#include <string>

#include "commands/credential_vault.h"

namespace tarnwick::gtk {

// Long enough for a person to notice an unlock prompt and type a password.
inline constexpr std::chrono::milliseconds kVaultWait{60000};

class SecretServiceVault final : public CredentialVault {
  public:
    explicit SecretServiceVault(std::string service, std::chrono::milliseconds wait = kVaultWait);

    void store(const std::string& secret, Done done) override;
    void read(ReadDone done) override;
    void remove(Done done) override;

  private:
    std::string service_;
    std::chrono::milliseconds wait_;
};

}  // namespace tarnwick::gtk
