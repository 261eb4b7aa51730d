// Every test of this program that imports a logo starts the logo decode
// helper, which is built among the tools rather than beside this program.
#include "Velloc/settings/LogoSandbox.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace {

class LogoDecodeHelperEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        velloc::settings::Branding::setLogoDecodeHelperForTesting(
            velloc::test::toolPath("velloc-logo-decode"));
    }
};

[[maybe_unused]] const auto *const registered =
    ::testing::AddGlobalTestEnvironment(new LogoDecodeHelperEnvironment);

} // namespace
