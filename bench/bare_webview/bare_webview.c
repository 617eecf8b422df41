/* The baseline the benchmarks compare the shell with: the least a WebKitGTK program can do to show
 * a page. By default it shows the client's entry document from a custom scheme, reading the client
 * build from disk, hidden as the shell's smoke test is, and exits once the page has loaded.
 *
 *   bare_webview [--sandbox] [--never-composite] [DIST]
 *       start-up: load bench://localhost/index.html, exit
 *   bare_webview --stay [--dist DIST] [--script JS] URL
 *       memory: show URL in a visible window until killed, running JS in the page once it has
 * loaded
 *
 *   bare_webview --drive [--never-composite] [--dist DIST] URL
 *       benchmarks that act on the page: shows URL in a visible window and runs scripts sent on
 *       standard input, one a line in Base64; a script reports by calling
 *       window.webkit.messageHandlers.bench.postMessage(text), and each text is written to
 *       standard output as one line.
 *
 * --sandbox runs the web process in WebKit's bubblewrap sandbox, as the shell does wherever it can,
 * so that a comparison counts the shell's own work and not the sandbox's.
 *
 * bench://localhost/empty.html is an empty document, for the cost of the program without a page. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char* dist_dir = "dist";
static gboolean stay = FALSE;
static char* script = NULL;
static const char* trusted_cert = NULL;
static gboolean drive = FALSE;
static WebKitWebView* driven_view = NULL;
static GPtrArray* features = NULL;
static gboolean never_composite = FALSE;
static gboolean sandbox = FALSE;

static const char EMPTY_PAGE[] = "<!doctype html><title></title>";

static const char* content_type(const char* path) {
    if (g_str_has_suffix(path, ".html")) return "text/html";
    if (g_str_has_suffix(path, ".js")) return "text/javascript";
    if (g_str_has_suffix(path, ".css")) return "text/css";
    if (g_str_has_suffix(path, ".png")) return "image/png";
    if (g_str_has_suffix(path, ".webp")) return "image/webp";
    if (g_str_has_suffix(path, ".woff2")) return "font/woff2";
    if (g_str_has_suffix(path, ".ttf")) return "font/ttf";
    return "application/octet-stream";
}

static void serve(WebKitURISchemeRequest* request, gpointer unused) {
    (void)unused;
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (strcmp(path, "/empty.html") == 0) {
        GInputStream* stream =
            g_memory_input_stream_new_from_data(EMPTY_PAGE, sizeof EMPTY_PAGE - 1, NULL);
        webkit_uri_scheme_request_finish(request, stream, sizeof EMPTY_PAGE - 1, "text/html");
        g_object_unref(stream);
        return;
    }
    char* file = g_build_filename(dist_dir, path, NULL);
    gchar* bytes = NULL;
    gsize length = 0;
    if (strstr(path, "..") == NULL && g_file_get_contents(file, &bytes, &length, NULL)) {
        GInputStream* stream = g_memory_input_stream_new_from_data(bytes, (gssize)length, g_free);
        webkit_uri_scheme_request_finish(request, stream, (gint64)length, content_type(path));
        g_object_unref(stream);
    } else {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
    g_free(file);
}

static void loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer unused) {
    (void)unused;
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (!stay) exit(0);
    if (script != NULL) {
        webkit_web_view_evaluate_javascript(view, script, -1, NULL, NULL, NULL, NULL, NULL);
        g_clear_pointer(&script, g_free);
    }
}

static gboolean report(WebKitUserContentManager* manager, JSCValue* value,
                       WebKitScriptMessageReply* reply, gpointer unused) {
    (void)manager;
    (void)unused;
    char* text = jsc_value_to_string(value);
    for (char* c = text; *c != '\0'; c++)
        if (*c == '\n') *c = ' ';
    printf("%s\n", text);
    fflush(stdout);
    g_free(text);
    webkit_script_message_reply_return_value(reply,
                                             jsc_value_new_null(jsc_value_get_context(value)));
    return TRUE;
}

/* One script a line, in Base64 so a script may span lines; the page reports on its own. */
static gboolean command(GIOChannel* input, GIOCondition condition, gpointer unused) {
    (void)condition;
    (void)unused;
    char* line = NULL;
    gsize length = 0;
    GIOStatus status = g_io_channel_read_line(input, &line, &length, NULL, NULL);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) exit(0);
    if (line == NULL) return G_SOURCE_CONTINUE;
    g_strstrip(line);
    gsize size = 0;
    guchar* source = g_base64_decode(line, &size);
    char* text = g_strndup((const char*)source, size);
    webkit_web_view_evaluate_javascript(driven_view, text, -1, NULL, NULL, NULL, NULL, NULL);
    g_free(text);
    g_free(source);
    g_free(line);
    return G_SOURCE_CONTINUE;
}

/* The demo server's own certificate, for the page's host only, as the shell trusts it. */
static void trust(WebKitWebContext* context, const char* path, const char* url) {
    GError* error = NULL;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(path, &error);
    GUri* uri = g_uri_parse(url, G_URI_FLAGS_NONE, NULL);
    if (certificate == NULL || uri == NULL || g_uri_get_host(uri) == NULL) {
        g_printerr("bare_webview: cannot trust %s for %s\n", path, url);
        exit(2);
    }
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, g_uri_get_host(uri));
    g_uri_unref(uri);
    g_object_unref(certificate);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const char* url = "bench://localhost/index.html";
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--stay") == 0) {
            stay = TRUE;
        } else if (strcmp(argv[i], "--feature") == 0 && i + 1 < argc) {
            if (features == NULL) features = g_ptr_array_new();
            g_ptr_array_add(features, argv[++i]);
        } else if (strcmp(argv[i], "--list-features") == 0) {
            WebKitFeatureList* all = webkit_settings_get_all_features();
            for (gsize f = 0; f < webkit_feature_list_get_length(all); f++) {
                WebKitFeature* feature = webkit_feature_list_get(all, f);
                printf("%s %d\n", webkit_feature_get_identifier(feature),
                       webkit_feature_get_default_value(feature));
            }
            return 0;
        } else if (strcmp(argv[i], "--sandbox") == 0) {
            sandbox = TRUE;
        } else if (strcmp(argv[i], "--never-composite") == 0) {
            never_composite = TRUE;
        } else if (strcmp(argv[i], "--drive") == 0) {
            stay = drive = TRUE;
        } else if (strcmp(argv[i], "--dist") == 0 && i + 1 < argc) {
            dist_dir = argv[++i];
        } else if (strcmp(argv[i], "--trust") == 0 && i + 1 < argc) {
            trusted_cert = argv[++i];
        } else if (strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
            if (!g_file_get_contents(argv[++i], &script, NULL, NULL)) {
                g_printerr("bare_webview: cannot read %s\n", argv[i]);
                return 2;
            }
        } else if (stay) {
            url = argv[i];
        } else {
            dist_dir = argv[i];
        }
    }
    WebKitWebContext* context = webkit_web_context_new();
    if (sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_register_uri_scheme(context, "bench", serve, NULL, NULL);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), "bench");
    if (trusted_cert != NULL) trust(context, trusted_cert, url);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 940);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitSettings* settings = webkit_settings_new();
    /* --never-composite: WebKit paints what changed straight into the window's backing store,
     * with no GL compositor, as the shell does where no GPU can be opened. */
    if (never_composite)
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    /* --feature NAME: one of WebKit's feature switches on, to compare painting setups. */
    if (features != NULL) {
        WebKitFeatureList* all = webkit_settings_get_all_features();
        for (guint n = 0; n < features->len; n++) {
            gboolean found = FALSE;
            for (gsize f = 0; f < webkit_feature_list_get_length(all); f++) {
                WebKitFeature* feature = webkit_feature_list_get(all, f);
                if (strcmp(webkit_feature_get_identifier(feature), features->pdata[n]) != 0)
                    continue;
                webkit_settings_set_feature_enabled(settings, feature, TRUE);
                found = TRUE;
            }
            if (!found) {
                g_printerr("bare_webview: no feature %s\n", (char*)features->pdata[n]);
                return 2;
            }
        }
    }
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                "user-content-manager", content, "settings", settings, NULL));
    if (drive) {
        g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(report),
                         NULL);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench",
                                                                               NULL);
        driven_view = WEBKIT_WEB_VIEW(view);
        GIOChannel* input = g_io_channel_unix_new(0);
        g_io_add_watch(input, G_IO_IN | G_IO_HUP, command, NULL);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(loaded), NULL);
    gtk_widget_show_all(window);
    if (!stay) gtk_widget_hide(window); /* as the shell's smoke test does */
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
    gtk_main();
    return 1;
}
