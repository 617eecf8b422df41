// The system clipboard as the signature copy needs it. The GTK backend lives under platform/;
// tests use an in-memory clipboard. Called on the UI thread only.
#pragma once

#include <string>

namespace tarnwick {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual bool available() = 0;
    // Replaces the clipboard's content with plain text only.
    virtual bool write_text(const std::string& text) = 0;
    // Replaces the clipboard's content with an HTML flavour and a plain-text flavour.
    virtual bool write_html(const std::string& html_document, const std::string& plain) = 0;
};

}  // namespace tarnwick
