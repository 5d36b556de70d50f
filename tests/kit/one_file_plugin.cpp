// A plugin in one file, built with nothing but the compiler and
// `pkg-config ostrevin-sdk` (tests/kit/kit_test.sh).
#include <ostrevin/sdk.h>

#include <string>
#include <vector>

namespace {

class OneFile : public Ostrevin::Plugin::OstrevinPlugin {
public:
    void onLoad() override
    {
        cvars->registerNotifier(
            "one_file", [this](std::vector<std::string>) { cvars->log("built with pkg-config"); }, "", 0);
    }
};

} // namespace

OSTREVIN_PLUGIN(OneFile, "Built with pkg-config", "0.0.0.1", Ostrevin::PLUGINKIND_DEFAULT);
