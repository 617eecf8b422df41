// The process entry: the build-time configuration, the backend this program is linked with, and
// the portable assembly. Compiled once per program, since test programs change the configuration.
#include "app/backend.h"
#include "app/program.h"
#include "assets/asset_table.h"
#include "config/shell_config.h"

int main(int argc, char** argv) {
    using namespace tarnwick;
#ifdef TARNWICK_TEST_AUTOMATION
    // Test programs only: WebKitWebDriver drives this build.
    ShellConfig test_config = shell_config();
    test_config.automation = true;
    test_config.developer_tools = true;
#ifdef TARNWICK_TEST_VERSION
    // The update test installs one test program over another; each must report its own version.
    test_config.product.version = TARNWICK_TEST_VERSION;
#endif
    const ShellConfig& config = test_config;
#else
    const ShellConfig& config = shell_config();
#endif
    const auto backend = make_native_backend();
    return run_program(*backend, config, embedded_assets(), argc, argv);
}
