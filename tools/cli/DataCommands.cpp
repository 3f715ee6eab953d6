#include "CliCommand.h"

namespace cli {

std::vector<Command> dataCommands() {
    return {};
}

}  // namespace cli
