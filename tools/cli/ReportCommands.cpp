#include "CliCommand.h"

namespace cli {

std::vector<Command> reportCommands() {
    return {};
}

}  // namespace cli
