// The clipboard on GTK's CLIPBOARD selection (what Ctrl+V pastes). The offered content stays
// owned by the selection until another program takes it; a clipboard manager, where one runs, is
// asked at exit to keep a copy so the content outlives the program. UI thread only.
#pragma once

#include <string>

#include "commands/clipboard.h"

namespace tarnwick::gtk {

// Not named GtkClipboard: GTK's own type of that name is visible everywhere in this backend.
class SystemClipboard final : public Clipboard {
  public:
    bool available() override;
    // Offered as the plain-text targets only (UTF8_STRING, text/plain;charset=utf-8, TEXT, …).
    bool write_text(const std::string& text) override;
    // Offered as text/html (UTF-8) plus the plain-text targets.
    bool write_html(const std::string& html_document, const std::string& plain) override;
};

}  // namespace tarnwick::gtk
