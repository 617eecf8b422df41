// The GTK clipboard read back by another X client (xclip) inside the private desktop session,
// as a paste into another program would read it.
#include "platform/gtk/gtk_clipboard.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace tarnwick::gtk {
namespace {

// xclip asks this process for the selection, so the main loop must run while it reads.
std::optional<std::string> paste(const char* target) {
    GError* error = nullptr;
    GSubprocess* xclip =
        g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                       G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                         &error, "xclip", "-selection", "clipboard", "-o", "-t", target, nullptr);
    if (xclip == nullptr) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return std::nullopt;
    }
    // Passed to the callback by address and kept on this stack frame, so the function must not
    // return before done is set.
    struct Pending {
        bool done = false;
        GBytes* out = nullptr;
    } pending;
    g_subprocess_communicate_async(
        xclip, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            // The error is not collected: on failure out stays null, and the caller gets nullopt.
            g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &pending->out, nullptr,
                                            nullptr);
            pending->done = true;
        },
        &pending);
    while (!pending.done) g_main_context_iteration(nullptr, TRUE);
    std::optional<std::string> text;
    // xclip exits with an error when the target cannot be delivered. That becomes nullopt, which
    // stays distinct from an empty selection.
    if (g_subprocess_get_if_exited(xclip) && g_subprocess_get_exit_status(xclip) == 0 &&
        pending.out != nullptr) {
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(pending.out, &size));
        text = std::string(bytes, size);
    }
    if (pending.out != nullptr) g_bytes_unref(pending.out);
    g_object_unref(xclip);
    return text;
}

// Matches a whole line of the listing. The added newlines let the first and last entries match and
// keep "TEXT" from matching inside a longer name such as "COMPOUND_TEXT". A failed listing counts
// as not offered.
bool offers(const char* target) {
    const auto targets = paste("TARGETS");
    return targets &&
           ("\n" + *targets + "\n").find("\n" + std::string(target) + "\n") != std::string::npos;
}

class SelectionClipboard : public testing::Test {
  protected:
    // GTK needs its display connection before the clipboard is used. gtk_init_check returns false
    // without a display, where gtk_init would end the process.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
    // Each test gets a new object, but the X selection is shared by the session, so each test
    // copies before it pastes.
    SystemClipboard clipboard;
};

// The Korean text makes a lossy charset conversion show up in the byte comparison.
const std::string kDocument =
    "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>"
    "<body><p>김하늘 · <b>Tarnwick</b></p></body></html>";

TEST_F(SelectionClipboard, FormattedCopyOffersHtmlAndPlainText) {
    ASSERT_TRUE(clipboard.available());
    ASSERT_TRUE(clipboard.write_html(kDocument, "김하늘 · Tarnwick"));
    EXPECT_EQ(paste("text/html"), kDocument);
    for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8"}) {
        EXPECT_EQ(paste(target), "김하늘 · Tarnwick") << target;
    }
    // STRING is Latin-1 by X convention and cannot carry the Korean text, so only the offer is
    // checked, not the bytes.
    for (const char* target : {"TEXT", "STRING"}) EXPECT_TRUE(offers(target)) << target;
}

TEST_F(SelectionClipboard, SourceCopyReplacesEverythingWithPlainText) {
    // Puts text/html on the clipboard first, so that the source copy has a format to withdraw.
    ASSERT_TRUE(clipboard.write_html(kDocument, "earlier"));
    const std::string markup = "<p>김하늘 · <b>Tarnwick</b></p>";
    ASSERT_TRUE(clipboard.write_text(markup));
    EXPECT_FALSE(offers("text/html"));
    EXPECT_EQ(paste("UTF8_STRING"), markup);
    EXPECT_EQ(paste("text/plain;charset=utf-8"), markup);
}

TEST_F(SelectionClipboard, SignaturesAtTheSizeLimitArriveWhole) {
    // Each piece is 8 bytes and 131072 is a multiple of 8, so the loop stops at exactly 131072
    // bytes.
    std::string body;
    while (body.size() < 131072) body += "<i>x</i>";
    const std::string plain(32768, 'p');
    ASSERT_TRUE(clipboard.write_html(body, plain));
    EXPECT_EQ(paste("text/html"), body);
    EXPECT_EQ(paste("UTF8_STRING"), plain);
}

// A copy must not wait for a clipboard manager in a nested main loop: bridge calls, tray
// actions and update answers would run inside it, and a second copy would stack another wait.
TEST_F(SelectionClipboard, QuickCopiesNeverWaitForAClipboardManager) {
    GError* error = nullptr;
    GSubprocess* manager = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error,
                                            TARNWICK_STALLED_CLIPBOARD_MANAGER, nullptr);
    ASSERT_NE(manager, nullptr) << error->message;
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(manager));
    // Blocks until the helper reports in, so the copies below run with it in place. If it exits
    // early the line is null and the comparison fails.
    char* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    ASSERT_STREQ(line, "ready");
    g_free(line);

    bool other_work_ran = false;
    // An idle source runs only when the main context is iterated, so the flag turns true only if a
    // copy spins the loop itself. It must be checked before paste, which iterates the same
    // context.
    g_idle_add(
        [](gpointer ran) {
            *static_cast<bool*>(ran) = true;
            return G_SOURCE_REMOVE;
        },
        &other_work_ran);
    EXPECT_TRUE(clipboard.write_html(kDocument, "first"));
    EXPECT_TRUE(clipboard.write_html("<p>second</p>", "second"));
    EXPECT_FALSE(other_work_ran) << "a copy ran the main loop";
    EXPECT_EQ(paste("UTF8_STRING"), "second");
    EXPECT_EQ(paste("text/html"), "<p>second</p>");

    g_subprocess_force_exit(manager);
    // g_subprocess_force_exit does not wait, so this makes sure the helper is gone before the test
    // ends.
    g_subprocess_wait(manager, nullptr, nullptr);
    g_object_unref(out);
    g_object_unref(manager);
}

}  // namespace
}  // namespace tarnwick::gtk
